#include "kiiras.h"

#include <algorithm>

namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xc0) == 0x80; }

// How many bytes the UTF-8 character at the start of `text` takes, when one of two bytes or more
// is there; 0 when none is (a byte of ASCII, or one that starts no well-formed character).
size_t CharacterLength(std::string_view text) {
  auto at = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char first = at(0);
  size_t length = first >= 0xc2 && first <= 0xdf   ? 2
                  : first >= 0xe0 && first <= 0xef ? 3
                  : first >= 0xf0 && first <= 0xf4 ? 4
                                                   : 0;
  if (length == 0 || text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i)
    if (!IsContinuation(at(i))) return 0;
  // No overlong form, no surrogate, nothing beyond U+10FFFF.
  unsigned char second = at(1);
  if ((first == 0xe0 && second < 0xa0) || (first == 0xed && second > 0x9f) ||
      (first == 0xf0 && second < 0x90) || (first == 0xf4 && second > 0x8f))
    return 0;
  return length;
}

// Whether `character`, one ASCII byte or one well-formed UTF-8 character, is a control.
bool IsControl(std::string_view character) {
  auto byte = [&character](size_t i) { return static_cast<unsigned char>(character[i]); };
  if (character.size() == 1) return byte(0) < 0x20 || byte(0) == 0x7f;
  return byte(0) == 0xc2 && byte(1) <= 0x9f;
}

void AppendEscaped(std::string& out, std::string_view bytes) {
  constexpr char kDigits[] = "0123456789abcdef";
  for (char c : bytes) {
    unsigned char byte = static_cast<unsigned char>(c);
    out += "\\x";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xf];
  }
}

}  // namespace

std::string ForTerminal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    unsigned char first = static_cast<unsigned char>(text[0]);
    size_t length = first < 0x80 ? 1 : CharacterLength(text);
    // A byte that starts no character is a control when a terminal may read it as a C1 one.
    bool control = length == 0 ? first <= 0x9f : IsControl(text.substr(0, length));
    length = std::max<size_t>(length, 1);
    if (control)
      AppendEscaped(out, text.substr(0, length));
    else
      out.append(text.substr(0, length));
    text.remove_prefix(length);
  }
  return out;
}

std::string LinesForTerminal(std::string_view text) {
  std::string out;
  for (size_t end; (end = text.find('\n')) != std::string_view::npos; text.remove_prefix(end + 1))
    out += ForTerminal(text.substr(0, end)) + '\n';
  return out + ForTerminal(text);
}

std::string ForTsv(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\t')
      out += "\\t";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\\')
      out += "\\\\";
    else
      out += c;
  }
  return out;
}
