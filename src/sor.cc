/*
 * Cuts text in memory into lines and fields ended by ';', and converts numbers both ways. Next and
 * Skip advance one shared position. Lines and fields are views into the caller's text, which must
 * outlive them. ParseInt takes loose input, while IsPlainNumber accepts just the spelling
 * AppendField would give back.
 */
#include "sor.h"

#include <charconv>
#include <climits>

namespace {

bool IsAtoiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool SorOlvaso::Next(std::string_view& line) {
  // A final '\n' leaves nothing behind it, so "a\n" gives one line, with no empty second one.
  if (_rest.empty()) return false;
  size_t end = _rest.find('\n');
  if (end == std::string_view::npos) {
    line = _rest;
    _rest.remove_prefix(_rest.size());
  } else {
    line = _rest.substr(0, end);
    _rest.remove_prefix(end + 1);
  }
  return true;
}

int SorOlvaso::Skip(int count) {
  int skipped = 0;
  std::string_view line;
  while (skipped < count && Next(line)) ++skipped;
  return skipped;
}

size_t SplitFields(std::string_view line, std::span<std::string_view> fields) {
  size_t count = 0;
  while (count < fields.size()) {
    size_t semicolon = line.find(';');
    // A tail without ';' is no field: "12;ab" sets one entry, "12".
    if (semicolon == std::string_view::npos) break;
    fields[count++] = line.substr(0, semicolon);
    line.remove_prefix(semicolon + 1);
  }
  return count;
}

int ParseInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsAtoiSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Accumulate towards the sign's side so that INT_MIN itself is reachable.
  long long value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    int digit = text[i] - '0';
    value = negative ? value * 10 - digit : value * 10 + digit;
    // Testing after each digit keeps the value within int before the next multiplication, so long
    // long cannot overflow.
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
  }
  return static_cast<int>(value);
}

bool IsPlainNumber(std::string_view text) {
  std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
  if (digits.empty() || digits.size() > 10) return false;
  for (char c : digits)
    if (!IsDigit(c)) return false;
  if (digits[0] == '0') return text == "0";  // no leading zero, and no "-0"
  // Ten digits may lie beyond the int range, where ParseInt would give the limit instead.
  if (digits.size() < 10) return true;
  // Both sides have ten digits, so text order is numeric order: "-2147483648" passes, "2147483648"
  // does not.
  return digits <= (text[0] == '-' ? "2147483648" : "2147483647");
}

void AppendField(std::string& line, std::string_view text) {
  line.append(text);
  line.push_back(';');
}

void AppendField(std::string& line, long long number) {
  // A 64-bit number takes at most 20 characters with its sign, so to_chars has room.
  char digits[24];
  std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, number);
  AppendField(line, std::string_view(digits, static_cast<size_t>(end.ptr - digits)));
}
