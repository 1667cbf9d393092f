/*
 * Splits a command line into options, their values and plain words, and reads whole numbers from
 * text. ParseProgramKapcsolok takes the leading program options and leaves in _tobbi the index
 * where the rest begins; ParseArgumentumok sorts a command's words by the options it is given.
 * Both stop at the first fault with a sentence in `error` and keep what they had stored by then,
 * while EnterMappak writes to standard error itself.
 */
#include "parancssor.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <iostream>

namespace {

bool Contains(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// The pointer leads into _ertekek, so it lasts no longer than that entry. Null means the option
// was not given; `--vevo=` gives an empty string instead.
const std::string* Argumentumok::Value(const std::string& opcio) const {
  auto found = _ertekek.find(opcio);
  return found != _ertekek.end() ? &found->second : nullptr;
}

bool ParseArgumentumok(std::span<const std::string> words, const OpcioLeiras& options,
                       Argumentumok& args, std::string& error) {
  bool options_ended = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (options_ended || !word.starts_with("--")) {
      args._szavak.push_back(word);
      continue;
    }
    if (word == "--") {
      options_ended = true;
      continue;
    }
    // Without a '=' this is npos, and substr(0, npos) then takes the whole word as the name.
    size_t equals = word.find('=');
    std::string name = word.substr(0, equals);
    if (Contains(options._kapcsolok, name) && equals == std::string::npos) {
      args._kapcsolok.insert(name);
    } else if (Contains(options._ertekesek, name)) {
      if (equals != std::string::npos) {
        args._ertekek[name] = word.substr(equals + 1);
      } else if (i + 1 < words.size()) {
        // The next word is the value whatever it looks like, even `--`; moving i onto it keeps it
        // from being sorted again.
        args._ertekek[name] = words[++i];
      } else {
        error = "A(z) " + name + " kapcsolo utan hianyzik az erteke.";
        return false;
      }
    } else {
      error = "Ismeretlen kapcsolo: " + word;
      return false;
    }
  }
  return true;
}

bool AsksForHelp(std::span<const std::string> words) {
  for (const std::string& word : words) {
    if (word == "--") return false;
    if (word == "--help") return true;
  }
  return false;
}

bool ParseProgramKapcsolok(std::span<const std::string> words, ProgramKapcsolok& kapcsolok,
                           std::string& error) {
  size_t i = 0;
  for (; i < words.size() && words[i].starts_with('-'); ++i) {
    if (words[i] == "--help" || words[i] == "--version") {
      (words[i] == "--help" ? kapcsolok._help : kapcsolok._version) = true;
      kapcsolok._tobbi = words.size();
      return true;
    }
    if (words[i] != "-C") {
      error = "Ismeretlen kapcsolo: " + words[i];
      return false;
    }
    // Steps onto the directory, and the loop's own ++i then leaves it: for `-C bolt lista` i goes
    // 0, 1, 2 and _tobbi becomes 2.
    if (++i == words.size()) {
      error = "A -C kapcsolo utan hianyzik a mappa.";
      return false;
    }
    kapcsolok._mappak.push_back(words[i]);
  }
  kapcsolok._tobbi = i;
  return true;
}

const char kProgramKapcsolokSugo[] =
    "Kapcsolok:\n"
    "  -C MAPPA   a bolt mappaja; enelkul az aktualis mappa\n"
    "  --help     ez a leiras\n"
    "  --version  a program valtozata\n";

bool EnterMappak(std::span<const std::string> mappak) {
  for (const std::string& mappa : mappak) {
    if (chdir(mappa.c_str()) == 0) continue;
    // Kept before the output below, which may change errno.
    int why = errno;
    std::cerr << "A bolt mappaja nem erheto el: " << mappa << " (" << std::strerror(why) << ")\n";
    return false;
  }
  return true;
}

const char kVerzio[] = DRUMBELEK_VERSION;

std::optional<long long> ParseWholeNumber(std::string_view text) {
  std::string_view digits = text;
  if (digits.starts_with('+') || digits.starts_with('-')) digits.remove_prefix(1);
  // from_chars would accept a minus here, so a second sign, as in `+-5`, has to be turned away
  // first.
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  long long value = 0;
  // from_chars takes a minus sign but no plus: give it the digits and put the sign on after.
  std::from_chars_result end = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (end.ec != std::errc() || end.ptr != digits.data() + digits.size()) return std::nullopt;
  return text.starts_with('-') ? -value : value;
}
