#ifndef DRUMBELEK_FOLYAMAT_H_
#define DRUMBELEK_FOLYAMAT_H_

// Running another program and waiting for it: the owner's editor, or a command under the
// shop's lock. As system() does, the waiting program ignores SIGINT and SIGQUIT meanwhile, so
// that Ctrl-C reaches the program that runs (an editor makes its own use of it) and the
// waiting one goes on to clean up; the program run gets those signals' default actions,
// unless they were ignored from the start.

#include <string>
#include <vector>

// How a run of another program ended.
struct Futas {
  int _exec_hiba = 0;    // why the program could not be started (an errno value); 0 if it ran
  int _wait_status = 0;  // as waitpid reports it

  // The exit status a shell gives for it: the program's own, 128 plus the number of the signal
  // that ended it; 127 for a program not found, 126 for one that could not be started.
  int ShellStatus() const;
};

// Runs `argv`, the program found as execvp finds it, without a shell, and waits for its end.
Futas RunCommand(const std::vector<std::string>& argv);

#endif  // DRUMBELEK_FOLYAMAT_H_
