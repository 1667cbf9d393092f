#include "jelszo.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HashPassword, FreshSaltEachTime) {
  std::string first = HashPassword("titok");
  std::string second = HashPassword("titok");
  EXPECT_NE(first, second);
  EXPECT_TRUE(VerifyPassword("titok", first));
  EXPECT_TRUE(VerifyPassword("titok", second));
  EXPECT_FALSE(VerifyPassword("titkos", first));
}

TEST(HashPassword, IsAYescryptHashThatFitsADataField) {
  for (const std::string& password : {std::string("a"), std::string("a;b"), std::string(200, 'x'),
                                      std::string("\xc3\xa1rv\xc3\xadzt\xc5\xb1r\xc5\x91")}) {
    std::string hash = HashPassword(password);
    EXPECT_TRUE(hash.starts_with("$y$")) << hash;
    EXPECT_TRUE(IsPasswordHash(hash));
    EXPECT_EQ(hash.find(';'), std::string::npos) << hash;
    EXPECT_EQ(hash.find('\n'), std::string::npos) << hash;
    EXPECT_TRUE(VerifyPassword(password, hash));
  }
}

// Hashes of "titok" in each method the library knows, as other password stores hold them.
struct Modszer {
  const char* _name;
  const char* _hash;
  bool _outdated;  // to be hashed anew as yescrypt once the password is known
};

void PrintTo(const Modszer& m, std::ostream* os) { *os << m._name; }

constexpr Modszer kModszerek[] = {
    {"yescrypt", "$y$j9T$1NISjzDLw2z4iLp0QTfkD/$4vzLpsFPKbBLEJfm61yfJlgmo97cF4W4TYsfjg2zMo2",
     false},
    // Another cost than the library's default, cheaper or dearer.
    {"yescrypt_cheap", "$y$j75$yi8/XhCLSeeMKyuywQ4e51$kIdxtYDo32koydkjvDTH72wvA8lw/5lwDlOou1PFXt0",
     true},
    {"yescrypt_dear", "$y$jBT$dyHMIwWWVsYrZjhDC9zX20$3gl3BTL1XxaR0M8T4ikX9aANwGNUYVdTMqUKqnAWlH.",
     true},
    {"sha512crypt",
     "$6$l2S45oHQvuC7tY4X$t9UZw9jk1qL.AaY4WpQbg9S6ByPVh7ji7UuKOtjenb5TAc4s."
     "d850TPGxTiJ2yK3IN3pWVs8Bx"
     "K68sT9LK01A1",
     true},
    {"sha256crypt", "$5$olDyJhpVLvDYwyrG$mGUkIGs8FAHUs4EyQ2oIrKBR7JuVMqfNlNHV74eFaW3", true},
    {"bcrypt", "$2b$05$sT7XClrL2kc2eN2PvIhSROPK5gm7rpOAvhyhp3dRc7os1bjJ5cMwe", true},
    {"md5crypt", "$1$MDsbrNSn$dmvCIyHj6ozUzdMoQJbTy.", true},
    {"gost_yescrypt", "$gy$j9T$KCubLSegbOa1xDVa9lF/c/$I6VLcK4GtmvQln.CEc2yJuKds9p0evZmW1jwpUKezw0",
     true},
    {"scrypt", "$7$CU..../....HIUKM5uth7AadWYQ8NoYp1$FTpaKqImcqUUA6uyBEkoOQ76MhkR6/RCoE.oQNz9P6D",
     true},
    {"sha1crypt", "$sha1$197530$p9qOQRntI8TXqJaBIrsR$lrlx8njudZB5rBGlVb17wjPMr9O.", true},
};

class EveryMethod : public ::testing::TestWithParam<Modszer> {};

TEST_P(EveryMethod, IsAHashThatChecksWithItsOwnMethod) {
  const Modszer& m = GetParam();
  EXPECT_TRUE(IsPasswordHash(m._hash));
  EXPECT_EQ(IsOutdatedPasswordHash(m._hash), m._outdated);
  EXPECT_TRUE(VerifyPassword("titok", m._hash));
  EXPECT_FALSE(VerifyPassword("Titok", m._hash));
  EXPECT_FALSE(VerifyPassword(m._hash, m._hash));
}

INSTANTIATE_TEST_SUITE_P(Methods, EveryMethod, ::testing::ValuesIn(kModszerek),
                         [](const ::testing::TestParamInfo<Modszer>& info) {
                           return std::string(info.param._name);
                         });

TEST(IsPasswordHash, ADollarAndAMethodTheLibraryKnows) {
  // Broken hashes of a known method are hashes still: they match nothing.
  for (const char* stored : {"$y$", "$y$garbage", "$2b$05$abc", "$6$", "$1$"}) {
    EXPECT_TRUE(IsPasswordHash(stored)) << stored;
    EXPECT_FALSE(IsPlainPassword(stored)) << stored;
  }
  // Plain values: no '$' first (the library would take some for old DES hashes).
  for (const std::string& stored :
       {std::string(""), std::string("titok"), std::string("ab01234567890"),
        std::string("_J9..salt"), std::string(" $y$abc"), std::string("ti\0tok", 6)}) {
    EXPECT_FALSE(IsPasswordHash(stored)) << stored;
    EXPECT_TRUE(IsPlainPassword(stored)) << stored;
  }
  // A '$' first with no method of the library's, or with a NUL byte, before which alone the
  // library would read: hashes that cannot be checked here, and no plain values either.
  for (const std::string& stored :
       {std::string("$Y$j9T$abc"), std::string("$x$abc"), std::string("$"), std::string("$$"),
        std::string("$argon2id$v=19$m=65536,t=3,p=4$c2FsdA$aGFzaA"), std::string("$6$ab\0cd", 8)}) {
    EXPECT_FALSE(IsPasswordHash(stored)) << stored;
    EXPECT_FALSE(IsPlainPassword(stored)) << stored;
  }
  // A '!' or '*' first: a locked account, neither a hash nor a plain value.
  for (const char* stored : {"!", "*", "!!", "*LK*", "!$6$ab$cd", "!titok"}) {
    EXPECT_TRUE(IsLockedPassword(stored)) << stored;
    EXPECT_FALSE(IsPasswordHash(stored)) << stored;
    EXPECT_FALSE(IsPlainPassword(stored)) << stored;
  }
  for (const char* stored : {"", "titok!", " !", "$6$ab$cd", "x*"})
    EXPECT_FALSE(IsLockedPassword(stored)) << stored;
}

TEST(VerifyPassword, ValuesTheLibraryRejectsMatchNothing) {
  for (const char* hash : {"", "*", "*0", "$y$garbage", "$y$", "x"}) {
    EXPECT_FALSE(VerifyPassword("", hash)) << hash;
    EXPECT_FALSE(VerifyPassword(hash, hash)) << hash;
    EXPECT_FALSE(VerifyPassword("garbage", hash)) << hash;
  }
}

TEST(VerifyPassword, APasswordHoldingANulByteMatchesNothing) {
  const std::string typed("a\0b", 3);
  EXPECT_FALSE(IsHashablePassword(typed));
  EXPECT_TRUE(IsHashablePassword("a;b"));
  // The library would read only "a": the longer password must not pass for it.
  EXPECT_FALSE(VerifyPassword(typed, HashPassword("a")));
}

}  // namespace
