#include "felhasznalo.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "jelszo.h"
#include "lista_vector.h"

namespace {

// Owns the records that the reader makes.
class Felhasznalok {
 public:
  Felhasznalok() = default;
  explicit Felhasznalok(std::string_view text) { ParseFelhasznaloData(text, lista); }
  ~Felhasznalok() {
    for (Felhasznalo* f : ToVector(lista)) delete f;
  }
  Felhasznalok(const Felhasznalok&) = delete;
  Felhasznalok& operator=(const Felhasznalok&) = delete;

  Felhasznalo& At(size_t i) const { return *ToVector(lista).at(i); }

  Lista<Felhasznalo*> lista;
};

// The five members of a record, through its accessors and its written line.
std::string Describe(const Felhasznalo& f) {
  std::ostringstream line;
  line << f;
  return f.GetName() + "|" + f.GetEmail() + "|" + f.GetAddress() + "|" + f.GetPhone() + "|" +
         line.str();
}

struct UsersFileCase {
  const char* about;
  std::string in;
  std::string out;  // FormatFelhasznaloData of what was read
  int records;
};

void PrintTo(const UsersFileCase& c, std::ostream* os) { *os << c.about; }

class UsersFileTest : public ::testing::TestWithParam<UsersFileCase> {};

TEST_P(UsersFileTest, ReadThenWritten) {
  const UsersFileCase& c = GetParam();
  Felhasznalok users(c.in);
  EXPECT_EQ(users.lista.Size(), c.records);
  EXPECT_EQ(FormatFelhasznaloData(users.lista), c.out);
}

// A yescrypt hash of "titok", made once by libxcrypt.
const char kHash[] = "$y$j9T$hKqJjgmbyLenq5LzOB0dW.$JbTlmtEz3ZUCByVCkh2AzGf.3e9ZPpw21IRaf8kQtY8";

INSTANTIATE_TEST_SUITE_P(
    Cases, UsersFileTest,
    ::testing::Values(
        UsersFileCase{"five fields, hashed password, round trip",
                      std::string("anna;") + kHash + ";a@x.hu;Budapest;0612;\n",
                      std::string("anna;") + kHash + ";a@x.hu;Budapest;0612;\n", 1},
        UsersFileCase{"fifth field without ';': empty phone, written as an empty field",
                      "anna;pw;a@x.hu;Budapest;0612\n", "anna;pw;a@x.hu;Budapest;;\n", 1},
        UsersFileCase{"fewer fields: the rest empty", "anna;pw;\n", "anna;pw;;;;\n", 1},
        UsersFileCase{"seven fields: the first five", "anna;pw;e;c;t;x;y;\n", "anna;pw;e;c;t;\n",
                      1},
        UsersFileCase{"empty line between two records: a record of five empty members",
                      "anna;pw;e;c;t;\n\nbela;pw2;e2;c2;t2;\n",
                      "anna;pw;e;c;t;\n;;;;;\nbela;pw2;e2;c2;t2;\n", 3},
        UsersFileCase{"a line without ';' is a record of five empty members", "garbage\n",
                      ";;;;;\n", 1},
        UsersFileCase{"CRLF loads like LF", "anna;pw;e;c;t;\r\nbela;pw2;e2;c2;t2;\r\n",
                      "anna;pw;e;c;t;\nbela;pw2;e2;c2;t2;\n", 2},
        UsersFileCase{"CRLF after a missing fifth ';': the CR is no part of the phone",
                      "anna;pw;e;c;t\r\n", "anna;pw;e;c;;\n", 1},
        UsersFileCase{"empty file: no record", "", "", 0},
        UsersFileCase{"one line end only: one empty record", "\n", ";;;;;\n", 1},
        UsersFileCase{"duplicates both load", "anna;pw;e;c;t;\nanna;pw2;e2;c2;t2;\n",
                      "anna;pw;e;c;t;\nanna;pw2;e2;c2;t2;\n", 2},
        UsersFileCase{"last line without line end", "anna;pw;e;c;t;\nbela;pw2;e2;c2;t2;",
                      "anna;pw;e;c;t;\nbela;pw2;e2;c2;t2;\n", 2},
        UsersFileCase{"blanks inside fields are kept, nothing is trimmed",
                      " anna ; pw ;e;Fo utca 1;t;\n", " anna ; pw ;e;Fo utca 1;t;\n", 1}),
    [](const ::testing::TestParamInfo<UsersFileCase>& info) {
      return "Case" + std::to_string(info.index);
    });

TEST(UsersFile, RecordsGetTheirFieldsInOrder) {
  Felhasznalok users("anna;pw;a@x.hu;Budapest;0612\n\n");
  ASSERT_EQ(users.lista.Size(), 2);
  EXPECT_EQ(Describe(users.At(0)), "anna|a@x.hu|Budapest||anna;pw;a@x.hu;Budapest;;\n");
  EXPECT_EQ(Describe(users.At(1)), "||||;;;;;\n");
}

TEST(UsersFile, TheReaderAppends) {
  Felhasznalok users("anna;pw;e;c;t;\n");
  ParseFelhasznaloData("bela;pw;e;c;t;\n", users.lista);
  EXPECT_EQ(FormatFelhasznaloData(users.lista), "anna;pw;e;c;t;\nbela;pw;e;c;t;\n");
}

TEST(UsersFile, FindFelhasznaloReturnsTheFirstOfTheName) {
  Felhasznalok users("anna;pw1;first;c;t;\nAnna;pw3;upper;c;t;\nanna;pw2;second;c;t;\n");
  Felhasznalo* found = FindFelhasznalo(users.lista, "anna");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found, &users.At(0));
  EXPECT_EQ(found->GetEmail(), "first");
  EXPECT_EQ(FindFelhasznalo(users.lista, "Anna"), &users.At(1));
  EXPECT_EQ(FindFelhasznalo(users.lista, "ann"), nullptr);
  EXPECT_EQ(FindFelhasznalo(users.lista, "ANNA"), nullptr);
}

TEST(UsersFile, OutputOperatorWritesOneLine) {
  std::ostringstream out;
  out << Felhasznalo("n", "p", "e", "a", "t") << Felhasznalo();
  EXPECT_EQ(out.str(), "n;p;e;a;t;\n;;;;;\n");
}

TEST(UsersFile, DefaultRecordIsEmpty) {
  Felhasznalo f;
  EXPECT_EQ(Describe(f), "||||;;;;;\n");
  EXPECT_FALSE(f.TryPassword(""));
}

TEST(UsersFile, CopiesAreValues) {
  Felhasznalo f("n", "p", "e", "a", "t");
  Felhasznalo copy(f);
  Felhasznalo assigned;
  assigned = f;
  EXPECT_EQ(Describe(copy), Describe(f));
  EXPECT_EQ(Describe(assigned), Describe(f));
  EXPECT_TRUE(copy.TryPassword("p"));
}

// Every order keeps a copy of its customer's record, and those copies must stay whole after
// the records read from the file are gone, and after one of them has its password hashed.
TEST(UsersFile, CopiesOfReadRecordsOutliveTheRecords) {
  std::vector<Felhasznalo> copies;
  {
    Felhasznalok users("anna;alma;a@x;A utca;1;\nbela;korte;b@x;B utca;2;\n");
    copies.push_back(users.At(0));
    users.At(1).HashPlainPassword();
    copies.push_back(users.At(1));
    copies.push_back(users.At(0));
  }
  EXPECT_EQ(Describe(copies[0]), "anna|a@x|A utca|1|anna;alma;a@x;A utca;1;\n");
  EXPECT_EQ(copies[1].GetName(), "bela");
  EXPECT_TRUE(copies[1].TryPassword("korte"));
  EXPECT_EQ(Describe(copies[2]), Describe(copies[0]));
}

struct PasswordCase {
  std::string stored;
  std::string typed;
  bool matches;
};

void PrintTo(const PasswordCase& c, std::ostream* os) {
  *os << "stored '" << c.stored << "' typed '" << c.typed << "'";
}

class PlainPasswordTest : public ::testing::TestWithParam<PasswordCase> {};

TEST_P(PlainPasswordTest, TryPassword) {
  const PasswordCase& c = GetParam();
  Felhasznalo f("n", c.stored, "", "", "");
  EXPECT_EQ(f.TryPassword(c.typed), c.matches)
      << "stored '" << c.stored << "' typed '" << c.typed << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlainPasswordTest,
    ::testing::Values(PasswordCase{"titok", "titok", true}, PasswordCase{"titok", "Titok", false},
                      PasswordCase{"Titok", "titok", false}, PasswordCase{"titok", "tito", false},
                      PasswordCase{"titok", "titokk", false}, PasswordCase{"titok", "", false},
                      PasswordCase{"", "", false}, PasswordCase{"", "x", false},
                      // Only "$y$" marks a hash: another scheme's mark is a plain value.
                      PasswordCase{"$2b$05$abc", "$2b$05$abc", true},
                      PasswordCase{"a;b", "a;b", true}));

TEST(HashedPassword, RightPasswordVerifiesWrongOneDoesNot) {
  Felhasznalo f("n", HashPassword("titok"), "", "", "");
  EXPECT_TRUE(f.TryPassword("titok"));
  EXPECT_FALSE(f.TryPassword("Titok"));
  EXPECT_FALSE(f.TryPassword("titok "));
  EXPECT_FALSE(f.TryPassword(""));
}

TEST(HashedPassword, TheHashTextItselfIsNoPassword) {
  std::string hash = HashPassword("titok");
  Felhasznalo f("n", hash, "", "", "");
  EXPECT_FALSE(f.TryPassword(hash));
}

TEST(HashedPassword, FixedHashFromAFileVerifies) {
  // A value from an existing users file keeps verifying with the setting it carries.
  Felhasznalo f("n", kHash, "", "", "");
  EXPECT_TRUE(f.TryPassword("titok"));
  EXPECT_FALSE(f.TryPassword("titoK"));
}

TEST(HashedPassword, AChangedHashMatchesNothing) {
  std::string changed = kHash;
  changed.back() = changed.back() == 'A' ? 'B' : 'A';
  EXPECT_FALSE(Felhasznalo("n", changed, "", "", "").TryPassword("titok"));
  // Cut short: the comparison must not accept a prefix.
  std::string cut(kHash, sizeof kHash - 2);
  EXPECT_FALSE(Felhasznalo("n", cut, "", "", "").TryPassword("titok"));
  // Lengthened: the library recomputes the same hash from the setting, which must not
  // match a longer stored value either.
  EXPECT_FALSE(Felhasznalo("n", kHash + std::string("x"), "", "", "").TryPassword("titok"));
}

TEST(HashedPassword, CorruptHashMatchesNothing) {
  for (const char* stored : {"$y$garbage", "$y$", "$y$j9T$", "$y$j9T$salt$"}) {
    Felhasznalo f("n", stored, "", "", "");
    EXPECT_FALSE(f.TryPassword("garbage")) << stored;
    EXPECT_FALSE(f.TryPassword(stored)) << stored;
    EXPECT_FALSE(f.TryPassword("")) << stored;
  }
}

TEST(HashPlainPassword, PlainBecomesAHashThatStillVerifies) {
  Felhasznalo f("anna", "titok", "e", "c", "t");
  f.HashPlainPassword();
  std::ostringstream line;
  line << f;
  std::string text = line.str();
  ASSERT_TRUE(text.starts_with("anna;$y$")) << text;
  EXPECT_EQ(text.find("titok"), std::string::npos) << text;
  EXPECT_TRUE(f.TryPassword("titok"));
  EXPECT_FALSE(f.TryPassword("Titok"));
  // The written line reads back into a record whose password still verifies.
  Felhasznalok again(text);
  ASSERT_EQ(again.lista.Size(), 1);
  EXPECT_TRUE(again.At(0).TryPassword("titok"));
  EXPECT_EQ(FormatFelhasznaloData(again.lista), text);
}

TEST(HashPlainPassword, EmptyStaysEmpty) {
  Felhasznalo f("anna", "", "e", "c", "t");
  f.HashPlainPassword();
  std::ostringstream line;
  line << f;
  EXPECT_EQ(line.str(), "anna;;e;c;t;\n");
  EXPECT_FALSE(f.TryPassword(""));
}

TEST(HashPlainPassword, AHashStaysTheSameText) {
  for (const std::string& stored : {std::string(kHash), std::string("$y$garbage")}) {
    Felhasznalo f("anna", stored, "e", "c", "t");
    f.HashPlainPassword();
    std::ostringstream line;
    line << f;
    EXPECT_EQ(line.str(), "anna;" + stored + ";e;c;t;\n");
  }
}

TEST(HashPlainPassword, PasswordWithSemicolonGivesAStorableHash) {
  // The password may contain ';' because only its hash is stored.
  Felhasznalo f("anna", "a;b", "e", "c", "t");
  f.HashPlainPassword();
  std::ostringstream line;
  line << f;
  Felhasznalok again(line.str());
  ASSERT_EQ(again.lista.Size(), 1);
  EXPECT_EQ(again.At(0).GetEmail(), "e");
  EXPECT_TRUE(again.At(0).TryPassword("a;b"));
}

}  // namespace
