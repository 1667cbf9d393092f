#include "folyamat.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <iterator>

namespace {

constexpr int kNotFound = 127;
constexpr int kNotRunnable = 126;

// The signals that would end the waiting program, which it ignores or passes on meanwhile.
constexpr int kEnding[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// The program that signals are passed on to while it runs (0 when there is none), and the last
// signal passed on.
volatile sig_atomic_t passed_to = 0;
volatile sig_atomic_t passed_signal = 0;
static_assert(sizeof(pid_t) <= sizeof(sig_atomic_t));

extern "C" void PassOn(int signal_number, siginfo_t* info, void*) {
  passed_signal = signal_number;
  // The terminal sends its signals to its whole foreground process group, the program's too.
  if (info->si_code == SI_KERNEL) return;
  int saved = errno;
  pid_t to = passed_to;
  if (to > 0) kill(to, signal_number);
  errno = saved;
}

// For its lifetime: SIGQUIT ignored, SIGINT too unless passed on, and the signals of `passed_on`
// (but those ignored from the start) caught and passed on to the program once it runs.
class Varakozas {
 public:
  explicit Varakozas(std::initializer_list<int> passed_on) {
    sigemptyset(&_passed);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (size_t i = 0; i < std::size(kEnding); ++i) {
      sigaction(kEnding[i], nullptr, &_old[i]);
      bool pass = std::find(passed_on.begin(), passed_on.end(), kEnding[i]) != passed_on.end();
      if (pass && kEnding[i] != SIGQUIT && _old[i].sa_handler != SIG_IGN)
        sigaddset(&_passed, kEnding[i]);
      else if (kEnding[i] == SIGINT || kEnding[i] == SIGQUIT)
        sigaction(kEnding[i], &ignore, nullptr);
    }
    passed_signal = 0;
    // Held back until the program's id is known, so that none that comes before is lost.
    sigprocmask(SIG_BLOCK, &_passed, &_old_mask);
    struct sigaction pass = {};
    pass.sa_sigaction = PassOn;
    pass.sa_flags = SA_SIGINFO | SA_RESTART;
    pass.sa_mask = _passed;
    for (int signal_number : kEnding)
      if (sigismember(&_passed, signal_number) == 1) sigaction(signal_number, &pass, nullptr);
  }
  ~Varakozas() {
    passed_to = 0;
    for (size_t i = 0; i < std::size(kEnding); ++i) sigaction(kEnding[i], &_old[i], nullptr);
    sigprocmask(SIG_SETMASK, &_old_mask, nullptr);
  }
  Varakozas(const Varakozas&) = delete;
  Varakozas& operator=(const Varakozas&) = delete;

  // The program `child` runs: what is passed on goes to it from now on.
  void Started(pid_t child) {
    passed_to = child;
    sigprocmask(SIG_SETMASK, &_old_mask, nullptr);
  }
  // The program has ended and is not reaped yet, so that its id cannot belong to another
  // process while anything may still be passed on to it.
  void Ended() { passed_to = 0; }
  int Passed() const { return passed_signal; }

  // In the child: what this program catches or ignores for itself is none of the other
  // program's business; what was ignored when this one started stays ignored.
  void ResetInChild() const {
    for (size_t i = 0; i < std::size(kEnding); ++i)
      if (_old[i].sa_handler != SIG_IGN) signal(kEnding[i], SIG_DFL);
    sigprocmask(SIG_SETMASK, &_old_mask, nullptr);
  }

 private:
  struct sigaction _old[std::size(kEnding)];
  sigset_t _passed;
  sigset_t _old_mask;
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
  Varakozas varakozas(passed_on);
  pid_t child = fork();
  if (child == 0) {
    varakozas.ResetInChild();
    close(report[0]);
    BecomeCommand(argv, report[1]);
  }
  if (child < 0) futas._exec_hiba = errno;
  close(report[1]);
  if (child > 0) {
    varakozas.Started(child);
    int err = 0;
    ssize_t got;
    while ((got = read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
    }
    if (got == sizeof err) futas._exec_hiba = err;
    siginfo_t ended;
    while (waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT) < 0 &&
           errno == EINTR) {
    }
    varakozas.Ended();
    while (waitpid(child, &futas._wait_status, 0) < 0 && errno == EINTR) {
    }
  }
  close(report[0]);
  futas._atadott_jel = varakozas.Passed();
  return futas;
}
