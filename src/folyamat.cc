#include "folyamat.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <utility>
#include <vector>

namespace {

constexpr int kNotFound = 127;
constexpr int kNotRunnable = 126;

// SIGINT and SIGQUIT ignored for its lifetime.
class Varakozas {
 public:
  Varakozas() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &_old_int);
    sigaction(SIGQUIT, &ignore, &_old_quit);
  }
  ~Varakozas() {
    sigaction(SIGINT, &_old_int, nullptr);
    sigaction(SIGQUIT, &_old_quit, nullptr);
  }
  Varakozas(const Varakozas&) = delete;
  Varakozas& operator=(const Varakozas&) = delete;

  // In the child: what this program catches or ignores for itself is none of the other
  // program's business; what was ignored when this one started stays ignored.
  void ResetInChild() const {
    Reset(SIGINT, _old_int);
    Reset(SIGQUIT, _old_quit);
    for (int caught : {SIGHUP, SIGTERM}) {
      struct sigaction now;
      sigaction(caught, nullptr, &now);
      Reset(caught, now);
    }
  }

 private:
  static void Reset(int signal_number, const struct sigaction& before) {
    if (before.sa_handler != SIG_IGN) signal(signal_number, SIG_DFL);
  }

  struct sigaction _old_int;
  struct sigaction _old_quit;
};

// The program that the signals passed on go to, and the last signal passed on.
volatile sig_atomic_t running_program = 0;
volatile sig_atomic_t passed_signal = 0;

extern "C" void PassOn(int signal_number) {
  passed_signal = signal_number;
  if (running_program > 0) kill(running_program, signal_number);
}

// The signals to pass on caught for its lifetime; blocked until the program to pass them on to
// is known, so that none comes between the fork and then and acts here.
class Atadas {
 public:
  explicit Atadas(std::initializer_list<int> signals) {
    sigemptyset(&_caught);
    struct sigaction pass = {};
    pass.sa_handler = PassOn;
    sigemptyset(&pass.sa_mask);
    pass.sa_flags = SA_RESTART;
    for (int signal_number : signals) {
      struct sigaction old;
      sigaction(signal_number, nullptr, &old);
      if (old.sa_handler == SIG_IGN) continue;
      sigaddset(&_caught, signal_number);
      _old.push_back({signal_number, old});
    }
    passed_signal = 0;
    sigprocmask(SIG_BLOCK, &_caught, &_old_mask);
    for (const auto& [signal_number, old] : _old) sigaction(signal_number, &pass, nullptr);
  }
  ~Atadas() {
    running_program = 0;
    for (const auto& [signal_number, old] : _old) sigaction(signal_number, &old, nullptr);
    sigprocmask(SIG_SETMASK, &_old_mask, nullptr);
  }
  Atadas(const Atadas&) = delete;
  Atadas& operator=(const Atadas&) = delete;

  // In the parent, once the program runs: from now on the signals go on to it.
  void Started(pid_t program) {
    running_program = program;
    sigprocmask(SIG_SETMASK, &_old_mask, nullptr);
  }
  // Once the program has ended and before it is reaped, so that no signal goes to a process
  // that takes its number later.
  void Ended() { running_program = 0; }
  // In the child: the mask it had (what it catches the child's reset makes default).
  void ResetInChild() const { sigprocmask(SIG_SETMASK, &_old_mask, nullptr); }
  int Passed() const { return passed_signal; }

 private:
  sigset_t _caught;
  sigset_t _old_mask;
  std::vector<std::pair<int, struct sigaction>> _old;
};

// The child's side: the program, or its errno value through `report` when exec fails.
[[noreturn]] void BecomeCommand(const std::vector<std::string>& argv, int report) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  int err = errno;
  [[maybe_unused]] ssize_t ignored = write(report, &err, sizeof err);
  _exit(err == ENOENT ? kNotFound : kNotRunnable);
}

}  // namespace

int Futas::ShellStatus() const {
  if (_exec_hiba != 0) return _exec_hiba == ENOENT ? kNotFound : kNotRunnable;
  if (WIFSIGNALED(_wait_status)) return 128 + WTERMSIG(_wait_status);
  return WEXITSTATUS(_wait_status);
}

Futas RunCommand(const std::vector<std::string>& argv, std::initializer_list<int> passed_on) {
  Futas futas;
  if (argv.empty()) {
    futas._exec_hiba = ENOENT;
    return futas;
  }
  // Closed by a successful exec; carries its errno value otherwise.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    futas._exec_hiba = errno;
    return futas;
  }
  std::cout.flush();
  std::cerr.flush();
  Varakozas varakozas;
  Atadas atadas(passed_on);
  pid_t child = fork();
  if (child == 0) {
    varakozas.ResetInChild();
    atadas.ResetInChild();
    close(report[0]);
    BecomeCommand(argv, report[1]);
  }
  if (child < 0) futas._exec_hiba = errno;
  close(report[1]);
  if (child > 0) {
    atadas.Started(child);
    int err = 0;
    ssize_t got;
    while ((got = read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
    }
    if (got == sizeof err) futas._exec_hiba = err;
    siginfo_t ended;
    while (waitid(P_PID, child, &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    atadas.Ended();
    while (waitpid(child, &futas._wait_status, 0) < 0 && errno == EINTR) {
    }
  }
  close(report[0]);
  futas._atadott_jel = atadas.Passed();
  return futas;
}
