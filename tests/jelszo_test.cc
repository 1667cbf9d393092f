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

TEST(IsPasswordHash, OnlyTheYescryptMark) {
  EXPECT_TRUE(IsPasswordHash("$y$"));
  EXPECT_TRUE(IsPasswordHash("$y$garbage"));
  EXPECT_FALSE(IsPasswordHash(""));
  EXPECT_FALSE(IsPasswordHash("$y"));
  EXPECT_FALSE(IsPasswordHash("$Y$j9T$abc"));
  EXPECT_FALSE(IsPasswordHash("$2b$05$abc"));
  EXPECT_FALSE(IsPasswordHash(" $y$abc"));
  EXPECT_FALSE(IsPasswordHash("titok"));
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
