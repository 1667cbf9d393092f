#ifndef DRUMBELEK_KONZOL_H_
#define DRUMBELEK_KONZOL_H_

// Reading the customer's answers. Answers are words or numbers separated by white space;
// what is left on a line answers the next question. Every reader reports the end of input
// instead of waiting for an answer that cannot come; after that, InputEnded is true.

#include <cstddef>
#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

// Whether a read has found standard input at its end (or broken).
bool InputEnded(const std::istream& in);

// The longest answer that a data field takes.
constexpr size_t kMaxFieldLength = 1024;

// The most of one word that a read keeps: one byte over the longest field, so that an answer
// too long for a field still shows as such, while a huge one costs no memory.
constexpr size_t kMaxKeptWordLength = kMaxFieldLength + 1;

// Reads one whitespace-delimited word; nothing when input has ended. Of a longer word only
// its first kMaxKeptWordLength bytes are kept; the rest of it is read and thrown away.
std::optional<std::string> ReadWord(std::istream& in);

// Reads one line, without its line end; nothing when input has ended. Of a longer line only its
// first kMaxKeptWordLength bytes are kept, as of a word; the rest of it is read and thrown away.
std::optional<std::string> ReadLine(std::istream& in);

// Prints `prompt` and reads a word until `admissible` accepts one; nothing when input ends.
std::optional<std::string> AskWord(std::istream& in, std::ostream& out, std::string_view prompt,
                                   const std::function<bool(const std::string&)>& admissible);

// Prints `prompt` and reads a whole number until one lies in [lo, hi]. An answer without
// digits is thrown away up to the end of its word; one beyond the int range is refused.
// Nothing when input ends.
std::optional<int> AskNumber(std::istream& in, std::ostream& out, std::string_view prompt, int lo,
                             int hi);

// Prints `prompt` and reads one non-blank character until `admissible` accepts one.
std::optional<char> AskChar(std::istream& in, std::ostream& out, std::string_view prompt,
                            const std::function<bool(char)>& admissible);

// Makes std::cin read standard input, when it is a terminal, through a buffer of the program's
// own, which ReadSecretWord needs to take Ctrl-Z and `fg` while it waits. Call it before the
// first read.
void UseTerminalInput();

// Like ReadWord, but when `in` reads the terminal (see UseTerminalInput) the word is not
// echoed, a line end is printed after it, and the terminal is put back as it was, even if
// interrupted or suspended.
std::optional<std::string> ReadSecretWord(std::istream& in, std::ostream& out);

// When `in` reads the terminal (see UseTerminalInput): throws away what was typed and not read
// yet, so that the next read waits for what is typed after it. Otherwise nothing.
void DiscardTypeAhead(std::istream& in);

// Whether `text` can be stored in a data field: a ';' would split it into two fields, a
// control character (a byte below 32, 127, or a C1 control as UTF-8 writes it: U+0080-U+009F,
// \xc2\x80 to \xc2\x9f) could hide what it says on a terminal or break the line, and a field
// holds at most kMaxFieldLength bytes. Any other byte above 127 may be there.
bool FitsDataField(const std::string& text);

#endif  // DRUMBELEK_KONZOL_H_
