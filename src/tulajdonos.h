#ifndef DRUMBELEK_TULAJDONOS_H_
#define DRUMBELEK_TULAJDONOS_H_

// The shop owner's program, drumbelek-bolt: the command line that chooses a command, and the
// commands over the shop's files that the desk shares. Results go to standard output, errors
// to standard error; the exit status says how it went (see Kilepes).

#include <string>
#include <vector>

// Runs the program with the words of its command line after its own name; returns the exit
// status.
int RunTulajdonos(const std::vector<std::string>& args);

#endif  // DRUMBELEK_TULAJDONOS_H_
