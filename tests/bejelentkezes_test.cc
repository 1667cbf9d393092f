// Whole runs of the opening dialogue where the users file changes under it or cannot be written:
// a registration whose write fails makes no account, a users file that cannot be read at that
// moment is left as it is, and an account added on disk while the run waits logs in.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "fajlnevek.h"
#include "futtatas.h"
#include "jelszo.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kChoice = "\nValasszon bejelentkezest vagy regisztraciot (b/r): ";
constexpr std::string_view kPhonePrompt = "- Telefonszam: ";
// A registration of cili, up to the telephone number, which is typed last.
constexpr std::string_view kRegistrationUntilPhone = "r\ncili\njelszo\ncili@pelda.hu\nTer_3\n";
// The same name and password at the login that follows a registration that failed.
constexpr std::string_view kLoginAsCili = "b\ncili\njelszo\n";
constexpr std::string_view kLoginFailed = "Ilyen felhasznalonev jelszo paros nem letezik!\n";

std::string FailureLine(int err) {
  return std::string("Nem sikerult menteni: ") + kUsersFile + " (" + std::strerror(err) + ")\n";
}

class BejelentkezesFutasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(ProgramPath().empty()) << "give the program's path as the argument";
    WriteSmallShop(_dir);
  }

  // The dialogue after a registration that made no account: the choice again, and the login
  // with its name and password failing.
  static void ExpectNoAccountAfterTheRegistration(const std::string& out) {
    std::string after_phone = out.substr(out.rfind(kPhonePrompt) + kPhonePrompt.size());
    EXPECT_EQ(after_phone, std::string(kChoice) +
                               "\n=== Bejelentkezes === \n- Felhasznalonev: - Jelszo: " +
                               std::string(kLoginFailed) + std::string(kChoice) + "\n")
        << out;
  }

  Munkakonyvtar _dir;
};

// A file size limit below the users file: its write fails whatever it holds.
TEST_F(BejelentkezesFutasTest, ARegistrationThatCannotBeWrittenMakesNoAccount) {
  auto before = _dir.Files();
  Inditas how{_dir.Path()};
  how._file_size_limit = 100;
  Eredmeny run = RunProgram(
      how, std::string(kRegistrationUntilPhone) + "0611111111\n" + std::string(kLoginAsCili));

  EXPECT_EQ(DescribeWaitStatus(run._wait_status), "exited with 0") << run._stderr;
  EXPECT_EQ(run._stderr, FailureLine(EFBIG));
  ExpectNoAccountAfterTheRegistration(run._stdout);
  EXPECT_EQ(_dir.Files(), before);
}

// The owner makes the users file unreadable for a moment while a customer registers: the file
// is left as it is, not replaced by the copy this run read with the new account added.
TEST_F(BejelentkezesFutasTest, AUsersFileUnreadableAtTheWriteIsLeftAsItIs) {
  // Root reads any file, so the program must run as another user.
  if (RunningAsRoot()) {
    if (std::string why = WhyNobodyCannotRunTheProgram(); !why.empty()) GTEST_SKIP() << why;
    LetProgramWrite(_dir.Path());
  }
  const fs::path users = _dir / kUsersFile;
  struct stat before_info;
  ASSERT_EQ(stat(users.c_str(), &before_info), 0);
  auto before = _dir.Files();
  FutoProgram program = FutoProgram::WithPipes({_dir.Path(), RunningAsRoot()});
  ASSERT_TRUE(program.Send(kRegistrationUntilPhone));
  ASSERT_TRUE(program.WaitFor(kPhonePrompt)) << program.Output();
  fs::permissions(users, fs::perms::none);
  ASSERT_TRUE(program.Send("0611111111\n"));
  ASSERT_TRUE(program.WaitFor(kChoice)) << program.Output();
  ASSERT_TRUE(program.Send(kLoginAsCili));
  Eredmeny run = program.Finish();

  EXPECT_EQ(DescribeWaitStatus(run._wait_status), "exited with 0") << run._stderr;
  EXPECT_EQ(run._stderr, FailureLine(EACCES));
  ExpectNoAccountAfterTheRegistration(run._stdout);
  struct stat after_info;
  ASSERT_EQ(stat(users.c_str(), &after_info), 0);
  EXPECT_EQ(after_info.st_ino, before_info.st_ino) << "the users file was replaced";
  EXPECT_EQ(after_info.st_mode & 07777, 0u);
  fs::permissions(users, fs::perms(0644));
  EXPECT_EQ(_dir.Files(), before);
}

// An account that another terminal registers, or the owner adds with a plain password, while
// this run waits at the choice: it logs in, and a plain password is stored hashed at the end.
struct UjFiok {
  const char* _name;
  bool _plain;
};

void PrintTo(const UjFiok& c, std::ostream* os) { *os << c._name; }

class AccountAddedMeanwhile : public BejelentkezesFutasTest,
                              public ::testing::WithParamInterface<UjFiok> {};

TEST_P(AccountAddedMeanwhile, LogsIn) {
  const UjFiok& c = GetParam();
  FutoProgram program = FutoProgram::WithPipes({_dir.Path()});
  ASSERT_TRUE(program.WaitFor(kChoice)) << program.Output();
  const std::string password_value = c._plain ? std::string("szilva") : HashPassword("szilva");
  const std::string line = "dora;" + password_value + ";dora@pelda.hu;Ut_4;0644444444;\n";
  std::ofstream(_dir / kUsersFile, std::ios::binary | std::ios::app) << line;
  ASSERT_TRUE(program.Send("b\ndora\nszilva\n"));
  ASSERT_TRUE(program.WaitFor("Udv dora!")) << program.Output();
  ASSERT_TRUE(program.Send("0\n"));
  Eredmeny run = program.Finish();

  EXPECT_EQ(DescribeWaitStatus(run._wait_status), "exited with 0") << run._stderr;
  EXPECT_EQ(run._stderr, "");
  std::string users = _dir.Files()[kUsersFile];
  size_t dora = users.find("dora;");
  ASSERT_NE(dora, std::string::npos) << users;
  std::vector<std::string_view> fields = Split(std::string_view(users).substr(dora), ';');
  ASSERT_GE(fields.size(), 5u) << users;
  EXPECT_TRUE(VerifyPassword("szilva", std::string(fields[1]))) << users;
  if (!c._plain) {
    EXPECT_TRUE(users.ends_with(line)) << users;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AccountAddedMeanwhile,
                         ::testing::Values(UjFiok{"Hashed", false}, UjFiok{"Plain", true}),
                         [](const ::testing::TestParamInfo<UjFiok>& info) {
                           return std::string(info.param._name);
                         });

}  // namespace
