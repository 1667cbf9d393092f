#include "folyamat.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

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

Futas RunCommand(const std::vector<std::string>& argv) {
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
  pid_t child = fork();
  if (child == 0) {
    varakozas.ResetInChild();
    close(report[0]);
    BecomeCommand(argv, report[1]);
  }
  if (child < 0) futas._exec_hiba = errno;
  close(report[1]);
  if (child > 0) {
    int err = 0;
    ssize_t got;
    while ((got = read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
    }
    if (got == sizeof err) futas._exec_hiba = err;
    while (waitpid(child, &futas._wait_status, 0) < 0 && errno == EINTR) {
    }
  }
  close(report[0]);
  return futas;
}
