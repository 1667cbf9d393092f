#ifndef DRUMBELEK_FOLYAMAT_H_
#define DRUMBELEK_FOLYAMAT_H_

// Running another program and waiting for it: the owner's editor, or a command under the
// shop's lock. Meanwhile the waiting program ignores SIGQUIT, and SIGINT too as system() does,
// unless it passes that on; the signals it passes on it catches, so that what it holds (the
// shop's lock, a private copy) lasts as long as the program. The program run gets those
// signals' default actions, unless they were ignored from the start.

#include <initializer_list>
#include <string>
#include <vector>

// How a run of another program ended.
struct Futas {
  int _exec_hiba = 0;    // why the program could not be started (an errno value); 0 if it ran
  int _wait_status = 0;  // as waitpid reports it
  int _atadott_jel = 0;  // a signal passed on to it while it ran (the last one), or 0

  // The exit status a shell gives for it: the program's own, 128 plus the number of the signal
  // that ended it; 127 for a program not found, 126 for one that could not be started.
  int ShellStatus() const;
};

// Runs `argv`, the program found as execvp finds it, without a shell, and waits for its end.
// Each signal of `passed_on` that comes meanwhile (unless it was ignored, as under nohup) is
// passed on to the program instead of acting here, and the wait goes on until the program has
// ended; what the signal means then is the caller's to do. One that the terminal sent is not
// sent again: the terminal sends it to the program too, which shares its process group.
Futas RunCommand(const std::vector<std::string>& argv, std::initializer_list<int> passed_on = {});

#endif  // DRUMBELEK_FOLYAMAT_H_
