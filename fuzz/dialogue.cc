// Fuzz target of the whole dialogue: the input is the standard input of one run against a
// small shop in a scratch directory, run in-process the way the entry point runs it, after
// which the shop's files must still hold everything the customer could not change.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "adattar.h"
#include "bejelentkezes.h"
#include "dialogue_shop.h"
#include "felhasznalo.h"
#include "felhasznalofajl.h"
#include "fuzz_support.h"
#include "lista.h"
#include "menu.h"
#include "rendelestar.h"

namespace {

// A directory of its own for the shop's files: made on first use, the working directory from
// then on, and removed with its files at exit.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "drumbelek-fuzz-XXXXXX").string();
    Require(mkdtemp(pattern.data()) != nullptr, "a scratch directory can be made");
    _path = pattern;
    std::filesystem::current_path(_path);
    KeepTerminalOut();
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

 private:
  // Password reading switches echo off when descriptor 0 is a terminal; a run here must read
  // the fuzz input only and never touch the terminal of whoever started the fuzzer.
  static void KeepTerminalOut() {
    int null_input = open("/dev/null", O_RDONLY);
    Require(null_input >= 0 && dup2(null_input, STDIN_FILENO) >= 0, "input can be detached");
    if (null_input != STDIN_FILENO) close(null_input);
  }

  std::filesystem::path _path;
};

// For its lifetime standard input reads `input` and what goes to standard output is kept.
class RedirectedConsole {
 public:
  explicit RedirectedConsole(std::string input)
      : _input(std::move(input), std::ios::in),
        _saved_input(std::cin.rdbuf(&_input)),
        _saved_output(std::cout.rdbuf(&_output)) {
    std::cin.clear();
    std::cout.clear();
  }
  ~RedirectedConsole() {
    std::cin.rdbuf(_saved_input);
    std::cout.rdbuf(_saved_output);
    std::cin.clear();
    std::cout.clear();
  }
  RedirectedConsole(const RedirectedConsole&) = delete;
  RedirectedConsole& operator=(const RedirectedConsole&) = delete;

  std::string Output() const { return _output.str(); }

 private:
  std::stringbuf _input;
  std::stringbuf _output;
  std::streambuf* _saved_input;
  std::streambuf* _saved_output;
};

// What the entry point does. The name of the customer who got past the dialogue, or "".
std::string RunShop() {
  FelhasznaloFajl felhasznalok;
  Eloolvasas elore;
  Bejelentkezes b(felhasznalok, [&elore](const std::string& name) { elore.Start(name); });
  Felhasznalo* felhasznalo = b.CurrentFelhasznalo();
  if (felhasznalo == nullptr) return "";
  std::string customer = felhasznalo->GetName();
  b.SaveFelhasznaloData();
  RendelesTar rendelesek;
  Adattar adattar(felhasznalok, rendelesek, &elore);
  Menu menu(adattar, felhasznalo);
  return customer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ScratchDirectory scratch;
  WriteShop();
  std::string_view input = AsText(data, size);
  std::string customer;
  std::string output;
  {
    RedirectedConsole console{std::string(input)};
    customer = RunShop();
    output = console.Output();
  }
  CheckShopAfterRun(input, customer, output);
  return 0;
}
