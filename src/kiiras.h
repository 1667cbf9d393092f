#ifndef DRUMBELEK_KIIRAS_H_
#define DRUMBELEK_KIIRAS_H_

// Text of the data files as the owner's program puts it out. Customers write some of it at the
// desk, and a file edited by hand may hold any byte: put out as it is, a control character could
// move the cursor, rename the window or hide a line on the owner's terminal, and a tab or a line
// end would split a field of a tab-separated listing.

#include <string>
#include <string_view>

// `text` for a human reader: every control character shown as \xHH, each of its bytes so: a byte
// below 32, 127, a C1 control as UTF-8 writes it (U+0080-U+009F, \xc2\x80 to \xc2\x9f), and a
// byte 0x80-0x9f that is not part of a UTF-8 character, which a terminal may take for a C1
// control. Every other byte, the letters of UTF-8 among them, stays as it is.
std::string ForTerminal(std::string_view text);
// The same for text of several lines: each line so, its line end kept.
std::string LinesForTerminal(std::string_view text);

// `text` as one field of a tab-separated line: a tab, a line end and a backslash written as
// \t, \n and \\, so that a field is never split and its text can be read back.
std::string ForTsv(std::string_view text);

#endif  // DRUMBELEK_KIIRAS_H_
