#ifndef DRUMBELEK_SZERKESZTES_H_
#define DRUMBELEK_SZERKESZTES_H_

// Editing a data file by hand while customers work, as a system's password file is edited, but
// without holding the lock while the owner types: a private copy, the owner's editor on it, a
// check of every line, and the install under the lock, the edit merged onto the file when
// another run changed it meanwhile. The copy is removed however the edit ends.

#include <string>
#include <vector>

// The editor to run: $VISUAL, else $EDITOR, else vi (an empty or blank value counts as none),
// cut at blanks into the program and its arguments, as a shell would run it unquoted.
std::vector<std::string> EditorCommand();

// Edits the data file `name`, one of the three, with the owner's answers (i/n) read from
// standard input. Returns the exit status: 0 installed or left unchanged; 3 when the owner
// declined, another run's change met the edit and no fresh copy was taken, or a step failed;
// 4 for the file missing.
int EditDataFile(const std::string& name);

#endif  // DRUMBELEK_SZERKESZTES_H_
