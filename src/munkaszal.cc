#include "munkaszal.h"

#include <pthread.h>
#include <sched.h>

#include <csignal>
#include <system_error>
#include <utility>

std::thread StartMunkaszal(std::function<void()> work) {
  sigset_t held;
  sigfillset(&held);
  for (int fault : {SIGBUS, SIGSEGV, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigdelset(&held, fault);
  // A thread starts with the signal mask of the one that makes it.
  sigset_t old;
  pthread_sigmask(SIG_SETMASK, &held, &old);
  std::thread thread;
  try {
    thread = std::thread(std::move(work));
  } catch (const std::system_error&) {
    // Left not joinable: the caller does the work itself.
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return thread;
}

size_t UsableProcessors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<size_t>(count) : 1;
}
