/*
 * Cuts data file text into lines and fields, reads their numbers, and aborts the process when a
 * check fails. The splitters return views into the caller's text, which must outlive them.
 * AtoiValue is lenient and gives a number for any text, while WrittenNumber accepts only a whole,
 * exact one. RequireEqual prints both texts through Escaped, then ends in Require.
 */
#include "fuzz_support.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

// Texts in a report are shown with their control bytes visible, line ends included.
std::string Escaped(std::string_view text) {
  std::string shown;
  // Unsigned, so that bytes from 0x80 up don't turn negative and print as more than two hex
  // digits.
  for (unsigned char c : text) {
    if (c == '\n') {
      shown += "\\n\n";
    } else if (c == '\\') {
      shown += "\\\\";
    } else if (c < 0x20 || c >= 0x7f) {
      char code[5];
      std::snprintf(code, sizeof code, "\\x%02x", c);
      shown += code;
    } else {
      shown.push_back(static_cast<char>(c));
    }
  }
  return shown;
}

}  // namespace

std::string_view AsText(const uint8_t* data, size_t size) {
  return size == 0 ? std::string_view()
                   : std::string_view(reinterpret_cast<const char*>(data), size);
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  // "a\n\nb" gives "a", "" and "b"; "a\n" gives just "a", and empty text no line.
  while (!text.empty()) {
    size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (size_t semicolon; (semicolon = line.find(';')) != std::string_view::npos;) {
    fields.push_back(line.substr(0, semicolon));
    line.remove_prefix(semicolon + 1);
  }
  return fields;
}

bool IsWrittenLine(std::string_view line, size_t fields) {
  // Fields drops what follows the last ';', so "a;b;c" would otherwise pass as two fields.
  return line.ends_with(';') && Fields(line).size() == fields;
}

int AtoiValue(std::string_view text) {
  std::string_view blanks = " \t\n\v\f\r";
  size_t start = text.find_first_not_of(blanks);
  text.remove_prefix(start == std::string_view::npos ? text.size() : start);
  bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  long long value = 0;
  for (size_t i = 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = std::min(value * 10 + (text[i] - '0'), 1LL << 32);  // past either limit stays past
  }
  if (negative) value = -value;
  // "-99999999999" stops at 4294967296, is negated and comes out as INT_MIN.
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

long long WrittenNumber(std::string_view text, long long fallback) {
  long long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Empty text, "12x", "+5" and numbers too big for long long all give the fallback.
  return error == std::errc() && end == text.data() + text.size() ? value : fallback;
}

void Require(bool holds, std::string_view what) {
  if (holds) return;
  std::fprintf(stderr, "Property broken: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

void RequireEqual(std::string_view expected, std::string_view actual, std::string_view what) {
  if (expected == actual) return;
  std::fprintf(stderr, "--- expected:\n%s\n--- actual:\n%s\n---\n", Escaped(expected).c_str(),
               Escaped(actual).c_str());
  Require(false, what);
}
