#include "felhasznalo.h"

#include <crypt.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bejelentkezes.h"
#include "fajl.h"
#include "felhasznalofajl.h"
#include "jelszo.h"
#include "lista_vector.h"
#include "mappa.h"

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
  // Told without the text made: what the writer writes, and nothing else, is the records' text.
  EXPECT_TRUE(AreFelhasznaloLines(users.lista, c.out));
  EXPECT_EQ(AreFelhasznaloLines(users.lista, c.in), c.in == c.out);
  EXPECT_FALSE(AreFelhasznaloLines(users.lista, c.out + "x"));
  if (!c.out.empty()) {
    EXPECT_FALSE(AreFelhasznaloLines(users.lista, c.out.substr(0, c.out.size() - 1)));
  }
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

// The fields are views of the text read, which the records hold: a copy of a record keeps them
// after the text, the list and the other records have gone, and so does a record whose
// password was hashed since.
TEST(UsersFile, ARecordKeepsItsFieldsAfterTheTextAndTheOtherRecordsHaveGone) {
  Felhasznalo copy;
  Felhasznalo hashed;
  {
    Felhasznalok users(std::string("anna;pw;a@x.hu;Budapest;0612;\nbela;jelszo;b@x.hu;Pecs;;\n"));
    copy = users.At(0);
    hashed = users.At(1);
  }
  hashed.HashPlainPassword();
  EXPECT_EQ(Describe(copy), "anna|a@x.hu|Budapest|0612|anna;pw;a@x.hu;Budapest;0612;\n");
  EXPECT_EQ(hashed.GetName() + "|" + hashed.GetEmail() + "|" + hashed.GetAddress() + "|" +
                hashed.GetPhone(),
            "bela|b@x.hu|Pecs|");
  EXPECT_FALSE(hashed.HoldsPlainPassword());
  EXPECT_TRUE(hashed.TryPassword("jelszo"));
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
                      // A method the library knows marks a hash, even a broken one.
                      PasswordCase{"$2b$05$abc", "$2b$05$abc", false},
                      PasswordCase{"$6$abc", "$6$abc", false},
                      // A '$' first marks a hash also in a method the library does not know, or
                      // with a NUL byte: one that nothing here can check, so its text is no
                      // password either.
                      PasswordCase{"$x$abc", "$x$abc", false}, PasswordCase{"$", "$", false},
                      PasswordCase{std::string("$6$a\0b", 6), std::string("$6$a\0b", 6), false},
                      // A '!' or '*' first marks a locked account: its text is no password.
                      PasswordCase{"!", "!", false}, PasswordCase{"*", "*", false},
                      PasswordCase{"!titok", "!titok", false},
                      PasswordCase{"!titok", "titok", false}, PasswordCase{"a;b", "a;b", true}));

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

// A sha512crypt hash of "titok", as `openssl passwd -6` makes them.
const char kSha512Hash[] =
    "$6$l2S45oHQvuC7tY4X$t9UZw9jk1qL.AaY4WpQbg9S6ByPVh7ji7UuKOtjenb5TAc4s.d850TPGxTiJ2yK3IN3pWVs8Bx"
    "K68sT9LK01A1";

TEST(HashPlainPassword, AHashStaysTheSameText) {
  for (const std::string& stored : {std::string(kHash), std::string("$y$garbage"),
                                    std::string(kSha512Hash), std::string("$2b$05$abc")}) {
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

// A value of an old users file that holds a NUL byte: hashing it would hash the part before the
// NUL, a weaker password that nobody chose. It stays as it is, and only the whole value, byte
// for byte, logs in.
TEST(HashPlainPassword, AValueHoldingANulStaysAsItIs) {
  const std::string stored("ti\0tok", 6);
  Felhasznalo f("anna", stored, "e", "c", "t");
  f.HashPlainPassword();
  std::ostringstream line;
  line << f;
  EXPECT_EQ(line.str(), "anna;" + stored + ";e;c;t;\n");
  EXPECT_TRUE(f.TryPassword(stored));
  for (const std::string& typed :
       {std::string("ti"), std::string("titok"), std::string("ti\0to", 5)})
    EXPECT_FALSE(f.TryPassword(typed)) << typed;
}

// A hash of `password` in the method that `prefix` names, made by the library itself; empty
// when the library here cannot make one.
std::string HashWithMethod(const char* prefix, const std::string& password) {
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  if (crypt_gensalt_rn(prefix, 0, nullptr, 0, setting, sizeof setting) == nullptr) return "";
  auto data = std::make_unique<crypt_data>();
  const char* hash = crypt_rn(password.c_str(), setting, data.get(), sizeof(crypt_data));
  return hash != nullptr && hash[0] != '*' ? hash : "";
}

// A login manager that has read `users` as its users file, in a scratch directory that is the
// working directory during the test. Its dialogue finds no input and so logs nobody in.
class BejelentkezesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::path(::testing::TempDir()) / "felhasznalo_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    _dir = pattern;
    _old_dir = std::filesystem::current_path();
    std::filesystem::current_path(_dir);
  }
  void TearDown() override {
    _b.reset();
    _felhasznalok.reset();
    std::filesystem::current_path(_old_dir);
    std::filesystem::remove_all(_dir);
  }

  void Load(const std::string& users) {
    ASSERT_NO_FATAL_FAILURE(Start(users, ""));
    ASSERT_EQ(_b->CurrentFelhasznalo(), nullptr);
  }

  // The dialogue on `input`.
  void Start(const std::string& users, const std::string& input) {
    std::ofstream("felhasznalok.dat", std::ios::binary) << users;
    std::istringstream no_input(input);
    std::ostringstream dialogue;
    std::streambuf* old_in = std::cin.rdbuf(no_input.rdbuf());
    std::streambuf* old_out = std::cout.rdbuf(dialogue.rdbuf());
    _b.reset();
    _felhasznalok = std::make_unique<FelhasznaloFajl>();
    _b = std::make_unique<Bejelentkezes>(*_felhasznalok);
    std::cin.rdbuf(old_in);
    std::cout.rdbuf(old_out);
    std::cin.clear();
    _dialogue = dialogue.str();
  }

  // What another run adds to the users file meanwhile.
  static void AppendLine(const std::string& line) {
    std::ofstream("felhasznalok.dat", std::ios::binary | std::ios::app) << line;
  }

  // The users file after the manager has written it.
  std::string Saved() {
    _b->SaveFelhasznaloData();
    return OnDisk();
  }

  // The names in the scratch directory.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(_dir))
      if (entry.path().filename() != kZarFile)  // made by the first lock, and stays
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The users file as it is now.
  static std::string OnDisk() {
    std::ifstream in("felhasznalok.dat", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path _dir;
  std::filesystem::path _old_dir;
  std::unique_ptr<FelhasznaloFajl> _felhasznalok;
  std::unique_ptr<Bejelentkezes> _b;
  std::string _dialogue;  // what the last Start printed
};

// The password field of the first line of a users file.
std::string PasswordField(const std::string& users) {
  size_t start = users.find(';') + 1;
  return users.substr(start, users.find(';', start) - start);
}

// Accounts brought over from another password store: their hashes check with their own
// method, the hash text is no password, and once the password is known it is stored anew as a
// yescrypt hash in the users file written after the dialogue.
class ForeignHashTest : public BejelentkezesTest,
                        public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(BejelentkezesTest::SetUp());
    _hash = HashWithMethod(GetParam(), "titok");
    if (_hash.empty()) GTEST_SKIP() << "the library here makes no " << GetParam() << " hash";
    ASSERT_NO_FATAL_FAILURE(Load("anna;" + _hash + ";a@x.hu;Budapest;0612;\n"));
  }

  std::string _hash;
};

TEST_P(ForeignHashTest, LogsInWithThePasswordAndNotWithTheHashText) {
  EXPECT_EQ(_b->Login("anna", _hash), nullptr);
  EXPECT_EQ(_b->Login("anna", "Titok"), nullptr);
  Felhasznalo* anna = _b->Login("anna", "titok");
  ASSERT_NE(anna, nullptr);
  EXPECT_EQ(anna->GetName(), "anna");
}

TEST_P(ForeignHashTest, WrittenBackAsItIsUntilThePasswordIsKnown) {
  ASSERT_EQ(_b->Login("anna", "wrong"), nullptr);
  EXPECT_EQ(Saved(), "anna;" + _hash + ";a@x.hu;Budapest;0612;\n");
}

TEST_P(ForeignHashTest, ALoginStoresTheSamePasswordAsAYescryptHash) {
  ASSERT_NE(_b->Login("anna", "titok"), nullptr);
  std::string users = Saved();
  std::string saved = PasswordField(users);
  EXPECT_EQ(users, "anna;" + saved + ";a@x.hu;Budapest;0612;\n");
  EXPECT_TRUE(saved.starts_with("$y$")) << saved;
  EXPECT_TRUE(VerifyPassword("titok", saved)) << saved;
  EXPECT_NE(_b->Login("anna", "titok"), nullptr);
  EXPECT_EQ(Saved(), users);
}

INSTANTIATE_TEST_SUITE_P(EachMethod, ForeignHashTest,
                         ::testing::Values("$6$", "$5$", "$2b$", "$1$", "$gy$", "$7$"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name;
                           for (const char* c = info.param; *c != '\0'; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return "Method" + name;
                         });

TEST_F(BejelentkezesTest, AYescryptHashIsKeptAfterALogin) {
  ASSERT_NO_FATAL_FAILURE(Load(std::string("anna;") + kHash + ";e;c;t;\n"));
  ASSERT_NE(_b->Login("anna", "titok"), nullptr);
  EXPECT_EQ(Saved(), std::string("anna;") + kHash + ";e;c;t;\n");
}

// CPU time of the calling thread, which other load on the machine does not stretch.
double ThreadSeconds() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A name without an account must not be answered sooner than a wrong password, or one try
// tells which names exist: both must do the work of a password check. (A check costs tens of
// milliseconds; answering an unknown name without one costs microseconds.)
TEST_F(BejelentkezesTest, AnUnknownNameCostsAPasswordCheck) {
  ASSERT_NO_FATAL_FAILURE(Load(std::string("anna;") + kHash + ";e;c;t;\n"));
  std::vector<double> unknown_name, wrong_password;
  for (int i = 0; i < 5; ++i) {
    double start = ThreadSeconds();
    EXPECT_EQ(_b->Login("nobody", "titok"), nullptr);
    double middle = ThreadSeconds();
    EXPECT_EQ(_b->Login("anna", "wrong"), nullptr);
    unknown_name.push_back(middle - start);
    wrong_password.push_back(ThreadSeconds() - middle);
  }
  EXPECT_GE(Median(unknown_name), Median(wrong_password) / 4)
      << "unknown name " << Median(unknown_name) << " s, wrong password " << Median(wrong_password)
      << " s";
}

// The names of the accounts of a users file, in file order.
std::vector<std::string> Names(const std::string& users) {
  std::vector<std::string> names;
  std::istringstream lines(users);
  for (std::string line; std::getline(lines, line);)
    names.push_back(line.substr(0, line.find(';')));
  return names;
}

// The users file changes on disk after this run read it (a login) or wrote it (a
// registration): the write after the dialogue keeps the other run's account.
TEST_F(BejelentkezesTest, AnAccountAddedMeanwhileStaysAfterALogin) {
  ASSERT_NO_FATAL_FAILURE(Start("anna;titok;a@x;cim;1;\n", "b\nanna\ntitok\n"));
  ASSERT_NE(_b->CurrentFelhasznalo(), nullptr);
  AppendLine("bela;korte;b@x;cim;2;\n");
  std::string saved = Saved();
  EXPECT_EQ(Names(saved), (std::vector<std::string>{"anna", "bela"})) << saved;
  EXPECT_TRUE(IsPasswordHash(PasswordField(saved))) << saved;
}

TEST_F(BejelentkezesTest, AnAccountAddedMeanwhileStaysAfterARegistration) {
  ASSERT_NO_FATAL_FAILURE(Start("anna;titok;a@x;cim;1;\n", "r\ncili\njelszo\nc@x\ncim\n3\n"));
  ASSERT_NE(_b->CurrentFelhasznalo(), nullptr);
  AppendLine("dora;x;d@x;cim;4;\n");
  std::string saved = Saved();
  EXPECT_EQ(Names(saved), (std::vector<std::string>{"anna", "cili", "dora"})) << saved;
}

// Stored values that no password matches, kept as they are and never taken for plain passwords:
// hashes in methods that the library here does not know, as other password stores write them,
// whose text is no password either; and accounts locked as the system's own password store
// locks them, the mark alone or before the hash the account had ("titok" is the password of
// the last one's). A try costs a password check all the same, as a wrong password does.
constexpr const char* kUncheckableHashes[] = {
    "$argon2id$v=19$m=65536,t=3,p=4$c2FsdHNhbHRzYWx0$Xx4xv5hL2aF1GxRK3ylU6IK7yYpW6aq1X3tRmB0ivtE",
    "$pbkdf2-sha256$29000$N2bMOSdkjNG6V0qJ0RqD8A$7Uk7mJ2dXQ8c8KqkLnIBc5c1d7WHuS0YXgk5PaZqI0I",
    "$argon2i$v=19$m=4096,t=3,p=1$c29tZXNhbHQ$iWh06vD8Fy27wf9npn6FXWiCX4K6pW6Ue1Bnzz07Z8A",
};
constexpr const char* kLockedAccounts[] = {
    "!",
    "*",
    "*LK*",
    "!!",
    "!$6$saltsalt$MP0EsXxulrFJ5XxisBjZPZgCKkgOe4Y2msUcGwtVSz2gtQirparY6Lul17jWMXwagaXhXek9NyJ6Zoly"
    "uIwP01",
};

class NoPasswordMatchesTest : public BejelentkezesTest,
                              public ::testing::WithParamInterface<const char*> {};

TEST_P(NoPasswordMatchesTest, MatchesNothingIsKeptAsItIsAndCostsACheck) {
  const std::string stored = GetParam();
  const std::string users = "anna;" + stored + ";a@x.hu;Budapest;0612;\n";
  ASSERT_NO_FATAL_FAILURE(Start(users, "b\nanna\n" + stored + "\n"));
  EXPECT_EQ(_b->CurrentFelhasznalo(), nullptr);
  EXPECT_NE(_dialogue.find("Ilyen felhasznalonev jelszo paros nem letezik!"), std::string::npos)
      << _dialogue;
  for (const std::string& typed : {stored, std::string("titok"), stored.substr(1)}) {
    if (typed.empty()) continue;
    unsigned long hashes = PasswordHashCount();
    EXPECT_EQ(_b->Login("anna", typed), nullptr) << typed;
    EXPECT_EQ(PasswordHashCount() - hashes, 1u) << typed;
  }
  EXPECT_EQ(Saved(), users);
}

INSTANTIATE_TEST_SUITE_P(EachMethod, NoPasswordMatchesTest, ::testing::ValuesIn(kUncheckableHashes),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string_view method(info.param + 1);
                           method = method.substr(0, method.find('$'));
                           std::string name;
                           for (char c : method)
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           return name;
                         });
INSTANTIATE_TEST_SUITE_P(EachLock, NoPasswordMatchesTest, ::testing::ValuesIn(kLockedAccounts),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return "Lock" + std::to_string(info.index);
                         });

// The cost field of a yescrypt hash or setting: "j9T" of "$y$j9T$salt$hash".
std::string YescryptCost(const std::string& hash) { return hash.substr(3, hash.find('$', 3) - 3); }

// A yescrypt hash of "titok" at a lower cost than the library's default: such an account
// answers a wrong password many times sooner.
const char kCheapHash[] =
    "$y$j75$yi8/XhCLSeeMKyuywQ4e51$kIdxtYDo32koydkjvDTH72wvA8lw/5lwDlOou1PFXt0";

TEST_F(BejelentkezesTest, ACheapYescryptHashIsMadeAnewAtTheDefaultCostAfterALogin) {
  ASSERT_NO_FATAL_FAILURE(Load(std::string("anna;") + kCheapHash + ";e;c;t;\n"));
  ASSERT_EQ(_b->Login("anna", "wrong"), nullptr);
  ASSERT_NE(_b->Login("anna", "titok"), nullptr);
  std::string renewed = PasswordField(Saved());
  EXPECT_EQ(YescryptCost(renewed), YescryptCost(HashPassword("x"))) << renewed;
  EXPECT_NE(YescryptCost(renewed), YescryptCost(kCheapHash));
  EXPECT_TRUE(VerifyPassword("titok", renewed)) << renewed;
}

// An account that another terminal registers, or the owner adds, while this run waits at the
// login prompt logs in; one with a plain password is stored hashed at the write that follows.
TEST_F(BejelentkezesTest, AnAccountAddedOnDiskAfterTheReadLogsIn) {
  ASSERT_NO_FATAL_FAILURE(Load(std::string("anna;") + kHash + ";a@x;cim;1;\n"));
  const std::string bela = "bela;" + HashPassword("korte") + ";b@x;cim;2;\n";
  AppendLine(bela);
  ASSERT_NE(_b->Login("bela", "korte"), nullptr);
  AppendLine("cili;alma;c@x;cim;3;\n");
  Felhasznalo* cili = _b->Login("cili", "alma");
  ASSERT_NE(cili, nullptr);
  EXPECT_EQ(cili->GetEmail(), "c@x");
  EXPECT_EQ(_b->Login("cili", "korte"), nullptr);
  std::string saved = Saved();
  EXPECT_EQ(Names(saved), (std::vector<std::string>{"anna", "bela", "cili"})) << saved;
  EXPECT_TRUE(saved.starts_with(std::string("anna;") + kHash + ";a@x;cim;1;\n" + bela)) << saved;
  std::string cili_line = saved.substr(saved.rfind("cili;"));
  EXPECT_TRUE(VerifyPassword("alma", PasswordField(cili_line))) << saved;
}

// The login finds its account in the users file's text and tells in the same pass whether the
// write after it has anything to do: the file a login leaves is the one the records would give,
// whichever line holds the account and whatever form the other lines are in.
struct LoginUtaniFajl {
  const char* _name;
  std::string _users;  // "H" stands for a hash of "titok", "K" for one of "korte"
  std::string _user;
  std::string _password;
  std::string _saved;  // with the same stand-ins; "?" is a fresh hash of `_fresh`
  const char* _fresh = "";
};

void PrintTo(const LoginUtaniFajl& c, std::ostream* os) { *os << c._name; }

const LoginUtaniFajl kLoginUtaniFajlok[] = {
    {"AccountOnALaterLine", "bela;K;b;c;2;\nanna;H;a;c;1;\n", "anna", "titok",
     "bela;K;b;c;2;\nanna;H;a;c;1;\n"},
    // Only the first line of a name is its account: the second one's password logs nobody in.
    {"SecondLineOfTheNameIsNoAccount", "anna;H;a;c;1;\nanna;K;x;y;9;\n", "anna", "korte", ""},
    {"FirstLineOfTheName", "bela;K;b;c;2;\nanna;H;a;c;1;\nanna;K;x;y;9;\n", "anna", "titok",
     "bela;K;b;c;2;\nanna;H;a;c;1;\nanna;K;x;y;9;\n"},
    {"CrLfLines", "anna;H;a;c;1;\r\nbela;K;b;c;2;\r\n", "anna", "titok",
     "anna;H;a;c;1;\nbela;K;b;c;2;\n"},
    {"CrLfOnAnotherLineOnly", "anna;H;a;c;1;\nbela;K;b;c;2;\r\n", "anna", "titok",
     "anna;H;a;c;1;\nbela;K;b;c;2;\n"},
    {"LastLineWithoutItsEnd", "anna;H;a;c;1;\nbela;K;b;c;2;", "anna", "titok",
     "anna;H;a;c;1;\nbela;K;b;c;2;\n"},
    {"ALineWithAFieldMore", "anna;H;a;c;1;\nbela;K;b;c;2;x;\n", "anna", "titok",
     "anna;H;a;c;1;\nbela;K;b;c;2;\n"},
    {"ALineWithAFieldLess", "anna;H;a;c;1;\nbela;K;b;c;\n", "anna", "titok",
     "anna;H;a;c;1;\nbela;K;b;c;;\n"},
    {"AnEmptyLine", "anna;H;a;c;1;\n\nbela;K;b;c;2;\n", "anna", "titok",
     "anna;H;a;c;1;\n;;;;;\nbela;K;b;c;2;\n"},
    {"PlainPasswordOfAnother", "anna;H;a;c;1;\nbela;korte;b;c;2;\n", "anna", "titok",
     "anna;H;a;c;1;\nbela;?;b;c;2;\n", "korte"},
    {"PlainPasswordOfTheAccount", "bela;K;b;c;2;\nanna;titok;a;c;1;\n", "anna", "titok",
     "bela;K;b;c;2;\nanna;?;a;c;1;\n", "titok"},
    // Neither a locked account nor a plain value holding a NUL is hashed: nothing to write.
    {"LockedAndNulValuesOfOthers",
     "anna;H;a;c;1;\nbela;!;b;c;2;\ncili;x" + std::string(1, '\0') + "y;c;c;3;\n", "anna", "titok",
     "anna;H;a;c;1;\nbela;!;b;c;2;\ncili;x" + std::string(1, '\0') + "y;c;c;3;\n"},
};

class LoginThenSave : public BejelentkezesTest,
                      public ::testing::WithParamInterface<LoginUtaniFajl> {
 protected:
  // `text` with the stand-ins of the hashes put back.
  std::string WithHashes(std::string text) const {
    for (auto [mark, hash] : {std::pair{";H;", kHash}, std::pair{";K;", _korte.c_str()}})
      for (size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at + 1, 1, hash);
    return text;
  }

  const std::string _korte = HashPassword("korte");
};

TEST_P(LoginThenSave, WritesWhatTheRecordsGive) {
  const LoginUtaniFajl& c = GetParam();
  const std::string users = WithHashes(c._users);
  ASSERT_NO_FATAL_FAILURE(Load(users));
  Felhasznalo* f = _b->Login(c._user, c._password);
  if (c._saved.empty()) {
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(Saved(), users);
    return;
  }
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GetName(), c._user);
  EXPECT_TRUE(f->TryPassword(c._password));
  std::string saved = Saved();
  const std::string expected = WithHashes(c._saved);
  const size_t fresh = expected.find(";?;");
  if (fresh == std::string::npos) {
    EXPECT_EQ(saved, expected);
  } else {
    const size_t end = saved.find(';', fresh + 1);
    ASSERT_NE(end, std::string::npos) << saved;
    EXPECT_TRUE(VerifyPassword(c._fresh, saved.substr(fresh + 1, end - fresh - 1))) << saved;
    EXPECT_EQ(saved.substr(0, fresh + 1) + "?" + saved.substr(end), expected);
  }
  // A second save finds nothing more to write.
  EXPECT_EQ(Saved(), saved);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoginThenSave, ::testing::ValuesIn(kLoginUtaniFajlok),
                         [](const ::testing::TestParamInfo<LoginUtaniFajl>& info) {
                           return std::string(info.param._name);
                         });

// Another run replaces the users file between this run's login, which left nothing to write,
// and its save: the owner's new password of the account and a plain one of another account
// stay as the other run wrote them, and the run's own account is the one on disk from then on.
TEST_F(BejelentkezesTest, AFileReplacedAfterALoginThatLeftNothingToWriteIsKeptAsItIs) {
  ASSERT_NO_FATAL_FAILURE(Load(std::string("anna;") + kHash + ";a@x;cim;1;\n"));
  ASSERT_NE(_b->Login("anna", "titok"), nullptr);
  const std::string other = "anna;" + HashPassword("uj") + ";a@x;cim;1;\nbela;korte;b@x;cim;2;\n";
  std::ofstream("felhasznalok.dat.uj", std::ios::binary) << other;
  std::filesystem::rename("felhasznalok.dat.uj", "felhasznalok.dat");
  EXPECT_EQ(Saved(), other);
  EXPECT_EQ(_b->Login("anna", "titok"), nullptr);
  EXPECT_NE(_b->Login("anna", "uj"), nullptr);
}

// The real disk, watched while the shop directory is locked: whether a password was hashed or
// anything went to standard error meanwhile; and, where a case says so, one step that fails.
class FigyeltLemez : public RendszerLemez {
 public:
  enum class Lepes { kNone, kLock, kCreateTemp, kWrite, kRename };

  FigyeltLemez(Lepes failing = Lepes::kNone, int err = 0) : _failing(failing), _err(err) {}

  int Lock(const std::string& file, int& fd, std::chrono::milliseconds wait) override {
    if (_failing == Lepes::kLock) {
      fd = -1;
      return _err;
    }
    int err = RendszerLemez::Lock(file, fd, wait);
    _hashes_at_lock = PasswordHashCount();
    _said_at_lock = StandardErrorSize();
    return err;
  }
  void Unlock(int fd) override {
    _hashed_while_locked |= PasswordHashCount() != _hashes_at_lock;
    _said_while_locked |= StandardErrorSize() != _said_at_lock;
    RendszerLemez::Unlock(fd);
  }
  int CreateTemp(const std::string& prefix, std::string& path, int& fd) override {
    return _failing == Lepes::kCreateTemp ? _err : RendszerLemez::CreateTemp(prefix, path, fd);
  }
  int Write(int fd, std::string_view data) override {
    return _failing == Lepes::kWrite ? _err : RendszerLemez::Write(fd, data);
  }
  int Rename(const std::string& from, const std::string& to) override {
    return _failing == Lepes::kRename ? _err : RendszerLemez::Rename(from, to);
  }

  bool HashedWhileLocked() const { return _hashed_while_locked; }
  bool SaidWhileLocked() const { return _said_while_locked; }

 private:
  static off_t StandardErrorSize() {
    struct stat info;
    return fstat(STDERR_FILENO, &info) == 0 ? info.st_size : -1;
  }

  Lepes _failing;
  int _err;
  unsigned long _hashes_at_lock = 0;
  off_t _said_at_lock = 0;
  bool _hashed_while_locked = false;
  bool _said_while_locked = false;
};

// Writes of the users file on a watched disk, with standard error going to a file of its own.
class UsersFileWriteTest : public BejelentkezesTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(BejelentkezesTest::SetUp());
    std::fflush(stderr);
    _stderr_file = std::tmpfile();
    ASSERT_NE(_stderr_file, nullptr);
    _saved_stderr = dup(STDERR_FILENO);
    dup2(fileno(_stderr_file), STDERR_FILENO);
  }
  void TearDown() override {
    SetProgramLemez(nullptr);
    if (_saved_stderr >= 0) {
      dup2(_saved_stderr, STDERR_FILENO);
      close(_saved_stderr);
    }
    if (_stderr_file != nullptr) std::fclose(_stderr_file);
    BejelentkezesTest::TearDown();
  }

  // What went to standard error so far.
  std::string Said() const {
    std::string said;
    std::rewind(_stderr_file);
    for (int c; (c = std::fgetc(_stderr_file)) != EOF;) said.push_back(static_cast<char>(c));
    return said;
  }

  std::FILE* _stderr_file = nullptr;
  int _saved_stderr = -1;
};

const std::string kBela = "bela;" + std::string(kHash) + ";b@x;cim;2;\n";

// A registration whose write fails makes no account: one line on standard error once the lock
// is released, the choice again with nobody logged in, and no later write carries the account.
struct HibasMentes {
  const char* _name;
  FigyeltLemez::Lepes _step;
  int _err;
};

void PrintTo(const HibasMentes& c, std::ostream* os) { *os << c._name; }

constexpr HibasMentes kHibasMentesek[] = {
    {"FileTooLarge", FigyeltLemez::Lepes::kWrite, EFBIG},
    {"DiskFull", FigyeltLemez::Lepes::kWrite, ENOSPC},
    {"NoTemporaryFile", FigyeltLemez::Lepes::kCreateTemp, EROFS},
    {"RenameFails", FigyeltLemez::Lepes::kRename, EIO},
    {"NoLock", FigyeltLemez::Lepes::kLock, EACCES},
};

class FailedRegistration : public UsersFileWriteTest,
                           public ::testing::WithParamInterface<HibasMentes> {};

TEST_P(FailedRegistration, MakesNoAccount) {
  const HibasMentes& c = GetParam();
  const bool lock_fails = c._step == FigyeltLemez::Lepes::kLock;
  if (lock_fails) {
    std::ofstream("felhasznalok.dat") << kBela;  // a shop, whose lock is tried
    FigyeltLemez no_lock(c._step, c._err);
    if (MappaZar(no_lock).Error() == 0)
      GTEST_SKIP() << "this build goes on without a lock that cannot be taken";
  }
  FigyeltLemez lemez(c._step, c._err);
  SetProgramLemez(&lemez);
  // Registered, then the same name and password at the login that follows.
  ASSERT_NO_FATAL_FAILURE(Start(kBela, "r\ncili\njelszo\nc@x\ncim\n3\nb\ncili\njelszo\n"));
  SetProgramLemez(nullptr);

  EXPECT_EQ(_b->CurrentFelhasznalo(), nullptr);
  EXPECT_EQ(FindFelhasznalo(_felhasznalok->Felhasznalok(), "cili"), nullptr);
  EXPECT_TRUE(
      _dialogue.ends_with("- Telefonszam: "
                          "\nValasszon bejelentkezest vagy regisztraciot (b/r): "
                          "\n=== Bejelentkezes === \n- Felhasznalonev: - Jelszo: "
                          "Ilyen felhasznalonev jelszo paros nem letezik!\n"
                          "\nValasszon bejelentkezest vagy regisztraciot (b/r): \n"))
      << _dialogue;
  // A lock not had names the lock file, not the users file, which is not at fault.
  std::string line = std::string("Nem sikerult menteni: ") +
                     (lock_fails ? kZarFile : "felhasznalok.dat") + " (" + std::strerror(c._err) +
                     ")\n";
  std::string said = Said();
  EXPECT_TRUE(said.ends_with(line)) << said;
  if (!lock_fails) {
    EXPECT_EQ(said, line);
  }
  EXPECT_FALSE(lemez.SaidWhileLocked());
  EXPECT_FALSE(lemez.HashedWhileLocked());
  EXPECT_EQ(OnDisk(), kBela);
  EXPECT_EQ(Saved(), kBela);
  EXPECT_EQ(Entries(), std::vector<std::string>{"felhasznalok.dat"});
}

INSTANTIATE_TEST_SUITE_P(EachWay, FailedRegistration, ::testing::ValuesIn(kHibasMentesek),
                         [](const ::testing::TestParamInfo<HibasMentes>& info) {
                           return std::string(info.param._name);
                         });

// An orders file that is there but cannot be read cannot tell whether an order still names the
// new account: the registration makes none, and says which file failed.
TEST_F(UsersFileWriteTest, ARegistrationWhoseOrdersFileCannotBeReadMakesNoAccount) {
  std::filesystem::create_directory("rendelesek.dat");
  ASSERT_NO_FATAL_FAILURE(Start(kBela, "r\ncili\njelszo\nc@x\ncim\n3\n"));
  EXPECT_EQ(_b->CurrentFelhasznalo(), nullptr);
  EXPECT_TRUE(
      _dialogue.ends_with("- Telefonszam: \nValasszon bejelentkezest vagy regisztraciot (b/r): \n"))
      << _dialogue;
  std::string said = Said();
  EXPECT_TRUE(said.starts_with("Nem sikerult menteni: rendelesek.dat (")) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_EQ(OnDisk(), kBela);
}

// The write after the dialogue fails: the file stays as it was, the line comes after the lock,
// and the next write that works stores what this run changed.
TEST_F(UsersFileWriteTest, AFailedWriteAfterALoginChangesNothingOnDisk) {
  const std::string users = "anna;titok;a@x;cim;1;\n" + kBela;
  ASSERT_NO_FATAL_FAILURE(Start(users, "b\nanna\ntitok\n"));
  ASSERT_NE(_b->CurrentFelhasznalo(), nullptr);
  FigyeltLemez lemez(FigyeltLemez::Lepes::kWrite, ENOSPC);
  SetProgramLemez(&lemez);
  EXPECT_EQ(Saved(), users);
  SetProgramLemez(nullptr);
  EXPECT_EQ(Said(), std::string("Nem sikerult menteni: felhasznalok.dat (") +
                        std::strerror(ENOSPC) + ")\n");
  EXPECT_FALSE(lemez.SaidWhileLocked());
  std::string saved = Saved();
  EXPECT_TRUE(saved.ends_with(kBela)) << saved;
  EXPECT_TRUE(VerifyPassword("titok", PasswordField(saved))) << saved;
}

// Plain passwords are hashed before the lock is taken, not while every other run waits for it.
// A plain value that the file has gained meanwhile is written as it is, for a later run to
// hash before its own lock.
struct HasholasEset {
  const char* _name;
  std::string _added_meanwhile;
};

void PrintTo(const HasholasEset& c, std::ostream* os) { *os << c._name; }

class HashingBeforeTheLock : public UsersFileWriteTest,
                             public ::testing::WithParamInterface<HasholasEset> {};

TEST_P(HashingBeforeTheLock, StoresEveryPasswordHashedAsRead) {
  const HasholasEset& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start(
      "anna;titok;a@x;cim;1;\nbela;korte;b@x;cim;2;\ncili;alma;c@x;cim;3;\n", "b\nbela\nkorte\n"));
  ASSERT_NE(_b->CurrentFelhasznalo(), nullptr);
  AppendLine(c._added_meanwhile);
  FigyeltLemez lemez;
  SetProgramLemez(&lemez);
  std::string saved = Saved();
  SetProgramLemez(nullptr);

  EXPECT_FALSE(lemez.HashedWhileLocked());
  EXPECT_EQ(Said(), "");
  Felhasznalok records(saved);
  ASSERT_EQ(records.lista.Size(), c._added_meanwhile.empty() ? 3 : 4) << saved;
  const char* passwords[] = {"titok", "korte", "alma"};
  for (size_t i = 0; i < 3; ++i) {
    std::ostringstream line;
    line << records.At(i);
    EXPECT_TRUE(IsPasswordHash(PasswordField(line.str()))) << saved;
    EXPECT_TRUE(records.At(i).TryPassword(passwords[i])) << saved;
  }
  EXPECT_TRUE(saved.ends_with(c._added_meanwhile)) << saved;
}

INSTANTIATE_TEST_SUITE_P(Cases, HashingBeforeTheLock,
                         ::testing::Values(HasholasEset{"FileAsRead", ""},
                                           HasholasEset{"PlainAccountAddedMeanwhile",
                                                        "dora;szilva;d@x;cim;4;\n"}),
                         [](const ::testing::TestParamInfo<HasholasEset>& info) {
                           return std::string(info.param._name);
                         });

TEST_F(UsersFileWriteTest, ARegistrationHashesNothingWhileTheLockIsHeld) {
  FigyeltLemez lemez;
  SetProgramLemez(&lemez);
  ASSERT_NO_FATAL_FAILURE(Start("anna;titok;a@x;cim;1;\n", "r\ncili\njelszo\nc@x\ncim\n3\n"));
  ASSERT_NE(_b->CurrentFelhasznalo(), nullptr);
  std::string saved = Saved();
  SetProgramLemez(nullptr);
  EXPECT_FALSE(lemez.HashedWhileLocked());
  EXPECT_EQ(Names(saved), (std::vector<std::string>{"anna", "cili"})) << saved;
  EXPECT_TRUE(VerifyPassword("titok", PasswordField(saved))) << saved;
}

}  // namespace
