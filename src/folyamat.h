#ifndef DRUMBELEK_FOLYAMAT_H_
#define DRUMBELEK_FOLYAMAT_H_

// Running another program and waiting for it: the owner's editor, or a command under the
// shop's lock. Meanwhile the waiting program ignores SIGQUIT, and either ignores SIGINT too, as
// system() does, or passes on the signals that would end it (see Jelzesek); the program run
// gets those signals' default actions, unless they were ignored from the start.

#include <string>
#include <vector>

// What the waiting program does with the signals that would end it while the other one runs.
enum class Jelzesek {
  // SIGINT ignored, as system() does, so that Ctrl-C reaches the program that runs (an editor
  // makes its own use of it) and the waiting one goes on to clean up. SIGTERM and SIGHUP act as
  // they did before.
  kMintSystem,
  // SIGINT, SIGTERM and SIGHUP passed on to the program, and its end waited for, so that what
  // the waiting one holds (the shop's lock) lasts as long as the program. A signal the terminal
  // sent is not passed again: the terminal sends it to the program too, which shares its process
  // group. One that was ignored from the start stays ignored.
  kTovabbadva,
};

// How a run of another program ended.
struct Futas {
  int _exec_hiba = 0;    // why the program could not be started (an errno value); 0 if it ran
  int _wait_status = 0;  // as waitpid reports it

  // The exit status a shell gives for it: the program's own, 128 plus the number of the signal
  // that ended it; 127 for a program not found, 126 for one that could not be started.
  int ShellStatus() const;
};

// Runs `argv`, the program found as execvp finds it, without a shell, and waits for its end.
Futas RunCommand(const std::vector<std::string>& argv, Jelzesek jelzesek = Jelzesek::kMintSystem);

#endif  // DRUMBELEK_FOLYAMAT_H_
