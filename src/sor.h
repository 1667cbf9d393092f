#ifndef DRUMBELEK_SOR_H_
#define DRUMBELEK_SOR_H_

// Reading the lines and fields of the data files. Every field of a line is followed by ';';
// whatever follows the last ';' of a line (a carriage return, say) is ignored.

#include <span>
#include <string>
#include <string_view>

// Walks the lines of a whole file held in memory, as getline would: the line end is not
// part of a line, and a last line without a line end is a line like the others.
class SorOlvaso {
 public:
  explicit SorOlvaso(std::string_view text) : _rest(text) {}

  // Sets `line` to the next line; false when no line is left.
  bool Next(std::string_view& line);
  // Moves past the next `count` lines, or as many as are left; returns how many that was.
  int Skip(int count);
  // The text not read yet; it starts where the next line starts, or at the end.
  std::string_view Rest() const { return _rest; }

 private:
  std::string_view _rest;
};

// Splits `line` at each ';' into `fields`, first field first. Fields beyond fields.size()
// are dropped; entries of `fields` for which the line has no field are left untouched.
// Returns how many entries were set.
size_t SplitFields(std::string_view line, std::span<std::string_view> fields);

// Reads a whole number as atoi does (leading white space, an optional sign, the digits up
// to the first other character; none gives 0), except that a value beyond the int range
// becomes the nearest limit instead of undefined behaviour.
int ParseInt(std::string_view text);

// Whether `text` is a number exactly as AppendField writes the value ParseInt reads from it.
bool IsPlainNumber(std::string_view text);

// Appends `text` and the ';' that ends every field.
void AppendField(std::string& line, std::string_view text);
void AppendField(std::string& line, long long number);

#endif  // DRUMBELEK_SOR_H_
