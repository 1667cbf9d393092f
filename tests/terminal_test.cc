// Runs of the built program on a pseudo-terminal: a password typed at its prompt is not
// shown, and the terminal echoes again afterwards, however the program got past the prompt.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <thread>

#include "futtatas.h"

namespace {

using std::chrono::milliseconds;

constexpr std::string_view kPasswordPrompt = "- Jelszo: ";
constexpr std::string_view kMainMenuPrompt = "Valasztas (1/2/0): ";

bool EchoOn(int terminal_fd) {
  termios settings;
  return tcgetattr(terminal_fd, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
}

// Whether the terminal's echo flag becomes `on` before the timeout.
bool EchoBecomes(int terminal_fd, bool on, milliseconds timeout = FutoProgram::kWait) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (EchoOn(terminal_fd) != on) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
  return true;
}

// Which password prompt a run is brought to.
enum class Jelszokeres { kLogin, kRegistration };

const char* Describe(Jelszokeres prompt) {
  return prompt == Jelszokeres::kLogin ? "Login" : "Registration";
}
void PrintTo(Jelszokeres prompt, std::ostream* os) { *os << Describe(prompt); }

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(ProgramPath().empty()) << "give the program's path as the argument";
    WriteSmallShop(_dir);
    _before = _dir.Files();
  }

  // Starts the program on a terminal, answers up to `prompt`'s password prompt and waits
  // until echo is off there, so that what is typed next could only be shown by the program.
  void StartAtPasswordPrompt(Jelszokeres prompt) {
    _program.emplace(FutoProgram::InTerminal({_dir.Path()}));
    ASSERT_TRUE(_program->WaitFor("(b/r): ")) << _program->Output();
    ASSERT_TRUE(EchoOn(Fd()));
    ASSERT_TRUE(_program->Send(prompt == Jelszokeres::kLogin ? "b\r" : "r\r"));
    ASSERT_TRUE(_program->WaitFor("- Felhasznalonev: ")) << _program->Output();
    ASSERT_TRUE(_program->Send(prompt == Jelszokeres::kLogin ? "anna\r" : "cecil\r"));
    ASSERT_TRUE(_program->WaitFor(kPasswordPrompt)) << _program->Output();
    ASSERT_TRUE(EchoBecomes(Fd(), false)) << "echo is still on at the password prompt";
  }

  int Fd() const { return _program->TerminalFd(); }

  Munkakonyvtar _dir;
  std::map<std::string, std::string> _before;
  std::optional<FutoProgram> _program;
};

class PasswordOnTerminal : public TerminalTest,
                           public ::testing::WithParamInterface<Jelszokeres> {};

TEST_P(PasswordOnTerminal, IsNotShownAndALineEndFollows) {
  Jelszokeres prompt = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartAtPasswordPrompt(prompt));
  const std::string password = prompt == Jelszokeres::kLogin ? "titok" : "Titok;42";
  ASSERT_TRUE(_program->Send(password + "\r"));
  if (prompt == Jelszokeres::kRegistration) {
    ASSERT_TRUE(_program->WaitFor("- Email: ")) << _program->Output();
    EXPECT_TRUE(_program->LastGap().starts_with("\r\n")) << _program->LastGap();
    EXPECT_TRUE(EchoOn(Fd()));
    ASSERT_TRUE(_program->Send("cecil@pelda.hu\rTer_3\r0611111111\r"));
    ASSERT_TRUE(_program->WaitFor(kMainMenuPrompt)) << _program->Output();
  } else {
    ASSERT_TRUE(_program->WaitFor(kMainMenuPrompt)) << _program->Output();
    // The password's own line end, then the greeting's.
    EXPECT_TRUE(_program->LastGap().starts_with("\r\n\r\nUdv anna!")) << _program->LastGap();
  }
  EXPECT_TRUE(EchoOn(Fd())) << "echo is off at the main menu";
  ASSERT_TRUE(_program->Send("0\r"));
  Eredmeny run = _program->Finish();

  EXPECT_EQ(DescribeWaitStatus(run._wait_status), "exited with 0") << run._stdout;
  EXPECT_TRUE(EchoOn(Fd())) << "echo is off after the program ended";
  // The name was echoed, so the password would have been, had echo been on.
  EXPECT_NE(run._stdout.find(prompt == Jelszokeres::kLogin ? "anna" : "cecil"), std::string::npos);
  EXPECT_EQ(run._stdout.find(password), std::string::npos) << run._stdout;
}

INSTANTIATE_TEST_SUITE_P(BothPrompts, PasswordOnTerminal,
                         ::testing::Values(Jelszokeres::kLogin, Jelszokeres::kRegistration),
                         [](const ::testing::TestParamInfo<Jelszokeres>& info) {
                           return std::string(Describe(info.param));
                         });

// How a run is interrupted at the password prompt: a character the terminal turns into a
// signal, or a signal sent from outside.
struct Megszakitas {
  const char* _name;
  Jelszokeres _prompt;
  char _character;  // 0: send the signal with kill
  int _signal;
};

void PrintTo(const Megszakitas& c, std::ostream* os) { *os << c._name; }

constexpr Megszakitas kMegszakitasok[] = {
    {"CtrlCAtLogin", Jelszokeres::kLogin, '\x03', SIGINT},
    {"CtrlCAtRegistration", Jelszokeres::kRegistration, '\x03', SIGINT},
    {"CtrlBackslashAtLogin", Jelszokeres::kLogin, '\x1c', SIGQUIT},
    {"TermAtLogin", Jelszokeres::kLogin, 0, SIGTERM},
    {"HangupAtRegistration", Jelszokeres::kRegistration, 0, SIGHUP},
};

class InterruptedAtPassword : public TerminalTest,
                              public ::testing::WithParamInterface<Megszakitas> {};

TEST_P(InterruptedAtPassword, DiesByTheSignalWithEchoBackOn) {
  const Megszakitas& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartAtPasswordPrompt(c._prompt));
  ASSERT_TRUE(_program->Send("Tit"));  // half a password, not yet ended
  if (c._character != 0) {
    ASSERT_TRUE(_program->Send(std::string(1, c._character)));
  } else {
    std::this_thread::sleep_for(milliseconds(50));  // let the terminal take the keys first
    kill(_program->Pid(), c._signal);
  }
  Eredmeny run = _program->Finish();

  ASSERT_FALSE(run._timed_out);
  EXPECT_TRUE(WIFSIGNALED(run._wait_status) && WTERMSIG(run._wait_status) == c._signal)
      << DescribeWaitStatus(run._wait_status);
  EXPECT_TRUE(EchoOn(Fd())) << "echo is off after the program was interrupted";
  EXPECT_EQ(run._stdout.find("Tit"), std::string::npos) << run._stdout;
  EXPECT_EQ(_dir.Files(), _before);
}

INSTANTIATE_TEST_SUITE_P(EachWay, InterruptedAtPassword, ::testing::ValuesIn(kMegszakitasok),
                         [](const ::testing::TestParamInfo<Megszakitas>& info) {
                           return std::string(info.param._name);
                         });

TEST_F(TerminalTest, InputEndingAtThePasswordPromptEndsTheLineAndTheRun) {
  ASSERT_NO_FATAL_FAILURE(StartAtPasswordPrompt(Jelszokeres::kLogin));
  ASSERT_TRUE(_program->Send("\x04"));  // end of file on an empty line
  Eredmeny run = _program->Finish();

  EXPECT_EQ(DescribeWaitStatus(run._wait_status), "exited with 0") << run._stdout;
  EXPECT_TRUE(EchoOn(Fd()));
  EXPECT_TRUE(run._stdout.ends_with(std::string(kPasswordPrompt) + "\r\n\r\n")) << run._stdout;
  EXPECT_EQ(_dir.Files(), _before);
}

}  // namespace
