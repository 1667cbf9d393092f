#ifndef DRUMBELEK_PARANCSSOR_H_
#define DRUMBELEK_PARANCSSOR_H_

// The words of a command line after the command's name: options (`--mind`, `--vevo NEV`) and
// the other words in their order. A word of one dash (`-5`) is no option, so that a stock
// change can be written as one; after `--` no word is an option.

#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The options one command takes.
struct OpcioLeiras {
  std::vector<std::string> _kapcsolok;  // options alone: "--mind"
  std::vector<std::string> _ertekesek;  // options with a value: "--vevo NEV" or "--vevo=NEV"
};

// One command's words, sorted.
struct Argumentumok {
  std::vector<std::string> _szavak;  // the words that are no option, in order
  std::set<std::string> _kapcsolok;
  std::map<std::string, std::string> _ertekek;

  bool Has(const std::string& kapcsolo) const { return _kapcsolok.contains(kapcsolo); }
  const std::string* Value(const std::string& opcio) const;
};

// Sorts `words` by `options`. False, with `error` saying why in a sentence, at an option the
// command does not take or one that lacks its value.
bool ParseArgumentumok(std::span<const std::string> words, const OpcioLeiras& options,
                       Argumentumok& args, std::string& error);

// Whether `--help` stands among `words` before any `--`.
bool AsksForHelp(std::span<const std::string> words);

// The options both programs take before anything else.
struct ProgramKapcsolok {
  std::vector<std::string> _mappak;  // -C MAPPA, in order: each one from the one before
  bool _help = false;
  bool _version = false;
  size_t _tobbi = 0;  // where the words that are no such option begin (after --help: none)
};

// Reads the options at the start of `words`, up to the first word that does not begin with a
// dash; `--help` and `--version` end them, as what follows does not matter then. False, with
// `error` saying why in a sentence, at an option neither program takes or a -C without its
// directory.
bool ParseProgramKapcsolok(std::span<const std::string> words, ProgramKapcsolok& kapcsolok,
                           std::string& error);

// What --help says of those options, under its heading.
extern const char kProgramKapcsolokSugo[];

// Enters the directories of -C one after the other. False at one that cannot be entered,
// with a line on standard error that names it.
bool EnterMappak(std::span<const std::string> mappak);

// The version of both programs, as the build gives it.
extern const char kVerzio[];

// A whole number written as an optional sign and decimal digits, nothing else; nothing when
// `text` is no such number or lies beyond the range of long long.
std::optional<long long> ParseWholeNumber(std::string_view text);

#endif  // DRUMBELEK_PARANCSSOR_H_
