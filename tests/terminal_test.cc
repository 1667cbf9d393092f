// Runs of the built program on a pseudo-terminal: a password typed at its prompt is not
// shown, and the terminal echoes again afterwards, however the program got past the prompt.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "futtatas.h"

namespace {

using std::chrono::milliseconds;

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

// The state letter of a process, as /proc shows it ('T' when stopped); 0 when it is gone.
char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line) || line.rfind(") ") == std::string::npos) return 0;
  return line[line.rfind(") ") + 2];
}

// Whether the process is stopped, or not, before the timeout.
bool StoppedBecomes(pid_t pid, bool stopped, milliseconds timeout = FutoProgram::kWait) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while ((ProcessState(pid) == 'T') != stopped) {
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
  void StartAtPasswordPrompt(Jelszokeres prompt, Inditas how = {}) {
    how._dir = _dir.Path();
    _program.emplace(FutoProgram::InTerminal(how));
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

// The run logs in as anna and ends at the main menu; what was typed as her password must not
// have been shown.
void FinishLoginAsAnna(FutoProgram& program) {
  ASSERT_TRUE(program.Send("titok\r"));
  ASSERT_TRUE(program.WaitFor(kMainMenuPrompt)) << program.Output();
  ASSERT_TRUE(program.Send("0\r"));
  Eredmeny run = program.Finish();
  EXPECT_EQ(DescribeWaitStatus(run._wait_status), "exited with 0") << run._stdout;
  EXPECT_EQ(run._stdout.find("Tit"), std::string::npos) << run._stdout;
  EXPECT_EQ(run._stdout.find("titok"), std::string::npos) << run._stdout;
}

// Ctrl-Z at the password prompt gives the shell the terminal back as it was, echo on; `fg`
// (SIGCONT) turns echo off again, and the password is still read unseen.
TEST_F(TerminalTest, CtrlZRestoresTheTerminalAndContinuingHidesThePasswordAgain) {
  if (std::getenv("DRUMBELEK_PROGRAM") != nullptr)
    GTEST_SKIP() << "under valgrind a stop that the program lets through never happens";
  Inditas job;
  job._as_job = true;
  ASSERT_NO_FATAL_FAILURE(StartAtPasswordPrompt(Jelszokeres::kLogin, job));
  ASSERT_TRUE(_program->Send("Tit\x1a"));
  ASSERT_TRUE(StoppedBecomes(_program->Pid(), true)) << "Ctrl-Z did not stop the program";
  EXPECT_TRUE(EchoOn(Fd())) << "echo is off while the program is stopped";
  ASSERT_EQ(kill(_program->Pid(), SIGCONT), 0);
  ASSERT_TRUE(StoppedBecomes(_program->Pid(), false));
  EXPECT_TRUE(EchoBecomes(Fd(), false)) << "echo is on again at the password prompt";
  ASSERT_NO_FATAL_FAILURE(FinishLoginAsAnna(*_program));
  EXPECT_TRUE(EchoOn(Fd()));
}

// Ctrl-Z at the password prompt and `fg`, under an interactive shell that takes the terminal
// back, in its own modes, as soon as the job's first process stops, and gives it back at `fg`.
// Under a parent in the job (make, sh -c) that parent stops at once while the program is still
// handling its own stop, so the shell may take the terminal, and continue the job, at any moment
// of that: whenever it does, the program must run on afterwards with echo off. Every other round
// `fg` waits until the program itself has stopped, which it must do under a parent too.
struct Felfuggesztes {
  const char* _name;
  Szulo _parent;
};

void PrintTo(const Felfuggesztes& c, std::ostream* os) { *os << c._name; }

constexpr Felfuggesztes kFelfuggesztesek[] = {
    {"Direct", Szulo::kNincs},
    {"UnderShell", Szulo::kShell},
    {"UnderMake", Szulo::kMake},
};

constexpr int kSuspendRounds = 40;

class SuspendedAtPassword : public TerminalTest,
                            public ::testing::WithParamInterface<Felfuggesztes> {};

TEST_P(SuspendedAtPassword, RunsOnWithEchoOffAfterFgEveryTime) {
  const Felfuggesztes& c = GetParam();
  if (std::getenv("DRUMBELEK_PROGRAM") != nullptr)
    GTEST_SKIP() << "under valgrind a stop that the program lets through never happens";
  if (c._parent == Szulo::kMake && std::system("make --version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no make to run the program under";
  Inditas job;
  job._as_job = true;
  job._job_control = true;
  job._szulo = c._parent;
  for (int round = 1; round <= kSuspendRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_NO_FATAL_FAILURE(StartAtPasswordPrompt(Jelszokeres::kLogin, job));
    ASSERT_TRUE(_program->Send("Tit\x1a"));
    ASSERT_TRUE(_program->WaitUntilJobStopped()) << "Ctrl-Z did not stop the job";
    if (round % 2 == 0) {
      ASSERT_TRUE(StoppedBecomes(_program->Pid(), true)) << "Ctrl-Z did not stop the program";
    }
    ASSERT_TRUE(_program->ContinueJob());
    ASSERT_TRUE(EchoBecomes(Fd(), false, milliseconds(5000)))
        << "echo is on after fg; the program is "
        << (ProcessState(_program->Pid()) == 'T' ? "" : "not ") << "stopped";
    ASSERT_NO_FATAL_FAILURE(FinishLoginAsAnna(*_program));
  }
}

INSTANTIATE_TEST_SUITE_P(EachParent, SuspendedAtPassword, ::testing::ValuesIn(kFelfuggesztesek),
                         [](const ::testing::TestParamInfo<Felfuggesztes>& info) {
                           return std::string(info.param._name);
                         });

// Stopped by a signal that it cannot see, while the shell turns echo back on: once continued,
// the program turns it off again before the password is typed.
TEST_F(TerminalTest, ContinuedAfterAStopItDidNotSeeHidesThePasswordAgain) {
  Inditas job;
  job._as_job = true;
  ASSERT_NO_FATAL_FAILURE(StartAtPasswordPrompt(Jelszokeres::kLogin, job));
  ASSERT_EQ(kill(_program->Pid(), SIGSTOP), 0);
  ASSERT_TRUE(StoppedBecomes(_program->Pid(), true));
  termios shell;
  ASSERT_EQ(tcgetattr(Fd(), &shell), 0);
  shell.c_lflag |= ECHO;
  ASSERT_EQ(tcsetattr(Fd(), TCSANOW, &shell), 0);
  ASSERT_EQ(kill(_program->Pid(), SIGCONT), 0);
  EXPECT_TRUE(EchoBecomes(Fd(), false)) << "echo is on again at the password prompt";
  ASSERT_NO_FATAL_FAILURE(FinishLoginAsAnna(*_program));
}

// Started with SIGHUP ignored, as under nohup: a hangup at the password prompt must not end the
// run, and the password is read as ever.
TEST_F(TerminalTest, AnIgnoredHangupStaysIgnoredAtThePasswordPrompt) {
  Inditas nohup;
  nohup._hangup_ignored = true;
  ASSERT_NO_FATAL_FAILURE(StartAtPasswordPrompt(Jelszokeres::kLogin, nohup));
  ASSERT_EQ(kill(_program->Pid(), SIGHUP), 0);
  std::this_thread::sleep_for(milliseconds(50));  // time to die, were the hangup fatal
  EXPECT_FALSE(EchoOn(Fd()));
  ASSERT_NO_FATAL_FAILURE(FinishLoginAsAnna(*_program));
}

// The value of `limit` ("Max core file size") in a /proc/PID/limits: "soft hard unit".
std::string LimitOf(pid_t pid, const std::string& limit) {
  std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
  for (std::string line; std::getline(limits, line);) {
    if (!line.starts_with(limit)) continue;
    std::istringstream values(line.substr(limit.size()));
    std::string soft, hard, unit;
    values >> soft >> hard >> unit;
    return soft + " " + hard + " " + unit;
  }
  return "";
}

// The program's memory holds what was typed: it must make no core dump, whatever limit it was
// started with, nor leave itself open to being dumped by other means.
TEST(Program, MakesNoCoreDump) {
  ASSERT_FALSE(ProgramPath().empty()) << "give the program's path as the argument";
  rlimit own;
  ASSERT_EQ(getrlimit(RLIMIT_CORE, &own), 0);
  if (own.rlim_max == 0) GTEST_SKIP() << "no core limit above 0 to start the program with";
  Munkakonyvtar dir;
  WriteSmallShop(dir);
  Inditas how{dir.Path()};
  how._core_limit = own.rlim_max;
  // /proc shows the files of a process that may not be dumped as root's: the program must run
  // as another user for that to tell.
  how._as_nobody = RunningAsRoot() && WhyNobodyCannotRunTheProgram().empty();
  FutoProgram program = FutoProgram::WithPipes(how);
  ASSERT_TRUE(program.WaitFor("(b/r): ")) << program.Output();

  EXPECT_EQ(LimitOf(program.Pid(), "Max core file size"), "0 0 bytes");
  struct stat info;
  ASSERT_EQ(stat(("/proc/" + std::to_string(program.Pid()) + "/status").c_str(), &info), 0);
  if (!RunningAsRoot() || how._as_nobody) {
    EXPECT_EQ(info.st_uid, 0u) << "the program is dumpable";
  }
  EXPECT_EQ(DescribeWaitStatus(program.Finish()._wait_status), "exited with 0");
}

}  // namespace
