// The shop owner's program: the commands are in tulajdonos.cc.

#include <sys/prctl.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "konzol.h"
#include "tulajdonos.h"

int main(int argc, char** argv) {
  // A new password passes through memory: none of it may reach a core file.
  rlimit no_core = {0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  UseTerminalInput();  // a password typed at the terminal is read with echo off
  return RunTulajdonos(std::vector<std::string>(argv + 1, argv + argc));
}
