#ifndef DRUMBELEK_FUZZ_FUZZ_SUPPORT_H_
#define DRUMBELEK_FUZZ_FUZZ_SUPPORT_H_

// Helpers of the fuzz targets: the engine's bytes as text, a plain reading of the data files'
// lines and fields (kept apart from the program's own reader, which is what is under test),
// and stopping loudly when a property does not hold.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The fuzz input as text, every byte as it is (NULs included).
std::string_view AsText(const uint8_t* data, size_t size);

// The lines of `text` as getline gives them: without their line end, a last line without a
// line end included.
std::vector<std::string_view> Lines(std::string_view text);

// The fields of one data file line: the text before each ';' (what follows the last is not one).
std::vector<std::string_view> Fields(std::string_view line);

// Whether `line` is one the program's writers make: `fields` fields, the last ';' ending it.
bool IsWrittenLine(std::string_view line, size_t fields);

// A number field as the readers take it: blanks skipped, a sign, the digits up to the first
// other character (none gives 0), held at the int range's limits.
int AtoiValue(std::string_view text);

// A decimal number as the writers put it; `fallback` when `text` is not one.
long long WrittenNumber(std::string_view text, long long fallback);

// Writes `what` to standard error and aborts, so that the fuzzing engine keeps the input as a
// crash and a replay fails; does nothing when `holds`.
void Require(bool holds, std::string_view what);

// Like Require, showing both texts (escaped) when they differ.
void RequireEqual(std::string_view expected, std::string_view actual, std::string_view what);

#endif  // DRUMBELEK_FUZZ_FUZZ_SUPPORT_H_
