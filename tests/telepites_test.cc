// The programs as a shop's machine gets them: `make install` into a prefix, the Debian
// package unpacked into a scratch root and run from there, the bash completion of
// drumbelek-bolt over a shop, and the manual pages as man shows them: groff and man format
// each without a warning, each program's synopsis and each command of drumbelek-bolt(1) is
// headed by the whole usage line that the program itself prints, and a message the pages
// quote is one the program prints.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "futtatas.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSource = DRUMBELEK_SOURCE_DIR;
const fs::path kBuild = DRUMBELEK_BUILD_DIR;

std::string Exited(int status) { return "exited with " + std::to_string(status); }

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Why a tool that CMake looked for cannot be run; empty when it can.
std::string WhyMissing(const fs::path& tool) {
  return access(tool.c_str(), X_OK) == 0 ? "" : tool.filename().string() + " not found";
}

// A tool run in `dir` with `args`, read to its end.
Eredmeny RunTool(const fs::path& dir, const fs::path& tool, std::vector<std::string> args,
                 std::vector<std::string> env = {}) {
  Inditas how{dir};
  how._program = tool;
  how._args = std::move(args);
  how._env = std::move(env);
  return RunProgram(how, "");
}

// The demo shop in `shop`, and a customer of it logging in there with the desk `desk`, who
// leaves at once.
void ExpectDeskRunsOnTheDemoShop(const fs::path& desk, const Munkakonyvtar& shop) {
  for (const char* name : {"felhasznalok.dat", "tetelek.dat", "rendelesek.dat"})
    fs::copy_file(kSource / "demo" / name, shop / name);
  Inditas how{shop.Path()};
  how._program = desk;
  Eredmeny eredmeny = RunProgram(how, "b anna anna123 0\n");
  EXPECT_EQ(DescribeWaitStatus(eredmeny._wait_status), Exited(0)) << eredmeny._stderr;
  EXPECT_NE(eredmeny._stdout.find("Udv anna!"), std::string::npos) << eredmeny._stdout;
}

// What both kinds of installation must put where: the programs, the pages, the completion.
void ExpectInstalled(const fs::path& prefix) {
  for (const auto& [installed, built] : {std::pair{"bin/drumbelek", ProgramPath()},
                                         std::pair{"bin/drumbelek-bolt", OwnerProgramPath()}}) {
    SCOPED_TRACE(installed);
    ASSERT_TRUE(fs::is_regular_file(prefix / installed));
    EXPECT_EQ(access((prefix / installed).c_str(), X_OK), 0);
    // Stripped of the symbols and debugging sections that the build keeps.
    EXPECT_LT(fs::file_size(prefix / installed), fs::file_size(built));
  }
  for (const char* page : {"drumbelek.1", "drumbelek-bolt.1"})
    EXPECT_EQ(Read(prefix / "share/man/man1" / page), Read(kSource / "doc" / page)) << page;
  EXPECT_EQ(Read(prefix / "share/bash-completion/completions/drumbelek-bolt"),
            Read(kSource / "completion/drumbelek-bolt.bash"));
}

TEST(TelepitesTest, MakeInstallPutsBothProgramsStrippedWithTheirPagesAndCompletion) {
  if (std::string why = WhyMissing(DRUMBELEK_MAKE); !why.empty()) GTEST_SKIP() << why;
  Munkakonyvtar dir;
  fs::path prefix = dir / "prefix";
  // As a user runs it, not as a part of the make that may run this test.
  Eredmeny make = RunTool(
      dir.Path(), DRUMBELEK_MAKE,
      {"-C", kSource, "install", "PREFIX=" + prefix.string(), "BUILD_DIR=" + kBuild.string()},
      {"MAKEFLAGS=", "MAKELEVEL=", "MFLAGS="});
  ASSERT_EQ(DescribeWaitStatus(make._wait_status), Exited(0)) << make._stdout << make._stderr;
  ExpectInstalled(prefix);
  Munkakonyvtar shop;
  ExpectDeskRunsOnTheDemoShop(prefix / "bin/drumbelek", shop);
}

TEST(TelepitesTest, ThePackageUnpackedIntoAScratchRootRuns) {
  if (std::string why = WhyMissing(DRUMBELEK_DPKG_DEB); !why.empty()) GTEST_SKIP() << why;
  Munkakonyvtar dir;
  Eredmeny cpack = RunTool(dir.Path(), DRUMBELEK_CPACK,
                           {"-G", "DEB", "--config", (kBuild / "CPackConfig.cmake").string(), "-B",
                            (dir / "out").string()});
  ASSERT_EQ(DescribeWaitStatus(cpack._wait_status), Exited(0)) << cpack._stdout << cpack._stderr;
  std::vector<fs::path> packages;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir / "out"))
    if (entry.path().extension() == ".deb") packages.push_back(entry.path());
  ASSERT_EQ(packages.size(), 1u);
  const std::string deb = packages[0].string();

  Eredmeny fields = RunTool(dir.Path(), DRUMBELEK_DPKG_DEB, {"-f", deb, "Package", "Version"});
  EXPECT_EQ(fields._stdout,
            std::string("Package: drumbelek\nVersion: ") + DRUMBELEK_VERSION + "\n");
  // Every file belongs to root, as a package's files must.
  Eredmeny contents = RunTool(dir.Path(), DRUMBELEK_DPKG_DEB, {"-c", deb});
  ASSERT_EQ(DescribeWaitStatus(contents._wait_status), Exited(0)) << contents._stderr;
  for (const std::string& line : Lines(contents._stdout))
    EXPECT_NE(line.find(" root/root "), std::string::npos) << line;

  fs::path root = dir / "root";
  Eredmeny unpacked = RunTool(dir.Path(), DRUMBELEK_DPKG_DEB, {"-x", deb, root.string()});
  ASSERT_EQ(DescribeWaitStatus(unpacked._wait_status), Exited(0)) << unpacked._stderr;
  ExpectInstalled(root / "usr");
  Eredmeny help = RunTool(dir.Path(), root / "usr/bin/drumbelek-bolt", {"--help"});
  EXPECT_EQ(DescribeWaitStatus(help._wait_status), Exited(0));
  EXPECT_TRUE(help._stdout.starts_with("drumbelek-bolt: a DRUMBELEK bolt")) << help._stdout;
  Munkakonyvtar shop;
  ExpectDeskRunsOnTheDemoShop(root / "usr/bin/drumbelek", shop);
}

// What the completion offers for the words typed so far, the last being the one under the
// cursor, on the command line of drumbelek-bolt run in `dir`; sorted.
std::vector<std::string> Completions(const fs::path& dir, std::vector<std::string> words,
                                     std::vector<std::string> env = {}) {
  std::vector<std::string> args = {
      "-c",
      "source \"$0\" && COMP_WORDS=(\"$@\") && COMP_CWORD=$(($# - 1)) && _drumbelek_bolt && "
      "printf '%s\\n' \"${COMPREPLY[@]}\"",
      (kSource / "completion/drumbelek-bolt.bash").string(), OwnerProgramPath()};
  args.insert(args.end(), words.begin(), words.end());
  Eredmeny eredmeny = RunTool(dir, DRUMBELEK_BASH, args, std::move(env));
  EXPECT_EQ(DescribeWaitStatus(eredmeny._wait_status), Exited(0)) << eredmeny._stderr;
  EXPECT_EQ(eredmeny._stderr, "");
  std::vector<std::string> offered;
  for (const std::string& line : Lines(eredmeny._stdout))
    if (!line.empty()) offered.push_back(line);
  // A command found in two directories of PATH is offered twice; the shell shows it once.
  std::sort(offered.begin(), offered.end());
  offered.erase(std::unique(offered.begin(), offered.end()), offered.end());
  return offered;
}

// The usage lines of a program's --help: "Hasznalat: X" and, for the owner's program, the
// commands under "Parancsok:", each with what follows its name.
struct Hasznalat {
  std::string _program;
  std::vector<std::string> _commands;
};

Hasznalat UsageOf(const std::string& program) {
  Munkakonyvtar dir;
  Eredmeny help = RunTool(dir.Path(), program, {"--help"});
  Hasznalat usage;
  bool listing = false;
  for (const std::string& line : Lines(help._stdout)) {
    if (line.starts_with("Hasznalat: ")) usage._program = line.substr(11);
    if (line == "Parancsok:")
      listing = true;
    else if (line.empty())
      listing = false;
    else if (listing)
      usage._commands.push_back(line.substr(2));
  }
  return usage;
}

// The names of the commands that `drumbelek-bolt --help` lists, sorted.
std::vector<std::string> CommandsOfTheProgram() {
  std::vector<std::string> commands;
  for (const std::string& command : UsageOf(OwnerProgramPath())._commands)
    commands.push_back(command.substr(0, command.find(' ')));
  std::sort(commands.begin(), commands.end());
  return commands;
}

TEST(BashCompletionTest, OffersEveryCommandOfTheProgram) {
  if (std::string why = WhyMissing(DRUMBELEK_BASH); !why.empty()) GTEST_SKIP() << why;
  std::vector<std::string> commands = CommandsOfTheProgram();
  ASSERT_GE(commands.size(), 10u);
  Munkakonyvtar dir;
  EXPECT_EQ(Completions(dir.Path(), {""}), commands);
}

TEST(BashCompletionTest, OffersWhatEachPlaceTakes) {
  if (std::string why = WhyMissing(DRUMBELEK_BASH); !why.empty()) GTEST_SKIP() << why;
  using Szavak = std::vector<std::string>;
  struct Eset {
    Szavak _words;
    Szavak _offered;
  };
  const Eset cases[] = {
      {{"-"}, {"--help", "--version", "-C"}},
      {{"-C", ""}, {"bolt"}},
      {{"-C", "bolt", "jel"}, {"jelszo"}},
      {{"-C", "bolt", "rendelesek", "--"}, {"--help", "--mind", "--tsv", "--vevo"}},
      {{"-C", "bolt", "forgalom", "--"}, {"--help", "--tsv"}},
      // The shop's own names, read through the program or from the users file.
      {{"-C", "bolt", "rendelesek", "--vevo", ""}, {"anna", "bela"}},
      {{"-C", "bolt", "jelszo", "b"}, {"bela"}},
      {{"-C", "bolt", "jelszo", "anna", ""}, {}},
      {{"-C", "bolt", "teljesit", ""}, {"1", "2"}},
      {{"-C", "bolt", "rendeles", ""}, {"1", "2", "3"}},
      {{"-C", "bolt", "keszlet", "K"}, {"Kave\\ 250g"}},
      {{"-C", "bolt", "ar", "Kave\\ 2"}, {"Kave\\ 250g"}},
      {{"-C", "bolt", "ar", "Bogre", ""}, {}},
      {{"-C", "bolt", "uj-tetel", ""}, {"sz", "t"}},
      {{"-C", "bolt", "szerkeszt", "t"}, {"tetelek.dat"}},
      {{"-C", "bolt", "zar", ""}, {"--"}},
      {{"-C", "bolt", "zar", "--", "drumbelek-bol"}, {"drumbelek-bolt"}},
      {{"-C", "bolt", "uj-bolt", "bo"}, {"bolt"}},
  };
  Munkakonyvtar dir;
  WriteSmallShop(dir);
  dir.Write("rendelesek.dat", Read(dir / "rendelesek.dat") + "3;anna;1;t;\nBogre;1;\n");
  // `zar --` completes commands from PATH.
  Munkakonyvtar bin;
  fs::create_symlink(OwnerProgramPath(), bin / "drumbelek-bolt");
  std::string path = "PATH=" + bin.Path().string() + ":" + std::getenv("PATH");
  for (const Eset& c : cases) {
    std::string typed;
    for (const std::string& word : c._words) typed += " " + word;
    SCOPED_TRACE("drumbelek-bolt" + typed);
    EXPECT_EQ(Completions(dir.Path().parent_path(), c._words, {path}), c._offered);
  }
}

const fs::path kPages = kSource / "doc";
const char* const kPageNames[] = {"drumbelek.1", "drumbelek-bolt.1"};

// groff or man on a page, in a directory of its own.
Eredmeny RunPageTool(const fs::path& tool, std::vector<std::string> args,
                     std::vector<std::string> env = {}) {
  Munkakonyvtar dir;
  return RunTool(dir.Path(), tool, std::move(args), std::move(env));
}

TEST(KezikonyvTest, EveryPageFormatsWithoutAWarning) {
  for (const char* tool : {DRUMBELEK_GROFF, DRUMBELEK_MAN})
    if (std::string why = WhyMissing(tool); !why.empty()) GTEST_SKIP() << why;
  for (const char* name : kPageNames) {
    SCOPED_TRACE(name);
    std::string page = (kPages / name).string();
    Eredmeny groff = RunPageTool(DRUMBELEK_GROFF, {"-man", "-Tascii", "-ww", "-z", page});
    EXPECT_EQ(DescribeWaitStatus(groff._wait_status), Exited(0));
    EXPECT_EQ(groff._stderr, "");
    Eredmeny man =
        RunPageTool(DRUMBELEK_MAN, {"--warnings=w", "-l", page}, {"MANPAGER=cat", "MANWIDTH=80"});
    EXPECT_EQ(DescribeWaitStatus(man._wait_status), Exited(0));
    EXPECT_EQ(man._stderr, "");
    EXPECT_NE(man._stdout.find("SYNOPSIS"), std::string::npos);
  }
}

// A line of groff's terminal output with its overstrikes read: bold text plain, and every
// run of letters in italics (a placeholder, as "name") as X.
std::string Shape(const std::string& line) {
  std::string shape;
  bool in_placeholder = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    bool italic = false;
    if (i + 2 < line.size() && line[i + 1] == '\b') {
      italic = c == '_' && line[i + 2] != '_';
      c = line[i + 2];
      i += 2;
    }
    bool letter = std::isalpha(static_cast<unsigned char>(c)) != 0;
    if (italic && letter) {
      if (!in_placeholder) shape += 'X';
    } else {
      shape += c;
    }
    in_placeholder = italic && letter;
  }
  return shape;
}

// A usage line of a program in the same form: each placeholder (a word in capitals, as NEV
// or the N of -N) as X; but the letter of an option (-C) is its name.
std::string UsageShape(const std::string& usage) {
  std::string shape;
  for (size_t i = 0; i < usage.size(); ++i) {
    bool option =
        i >= 1 && usage[i - 1] == '-' && (i == 1 || usage[i - 2] == ' ' || usage[i - 2] == '[');
    if (std::isupper(static_cast<unsigned char>(usage[i])) && !option) {
      shape += 'X';
      while (i + 1 < usage.size() && std::isupper(static_cast<unsigned char>(usage[i + 1]))) ++i;
    } else {
      shape += usage[i];
    }
  }
  return shape;
}

std::string CloseEllipses(std::string text) {
  for (size_t at; (at = text.find(" ...")) != std::string::npos;) text.erase(at, 1);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The page formatted for a terminal, with overstrikes for bold and italics, and lines so long
// that no sentence is broken.
std::vector<std::string> Formatted(const char* name) {
  Eredmeny groff = RunPageTool(DRUMBELEK_GROFF,
                               {"-man", "-Tascii", "-P-c", "-rLL=1000n", (kPages / name).string()});
  EXPECT_EQ(DescribeWaitStatus(groff._wait_status), Exited(0)) << groff._stderr;
  std::vector<std::string> lines;
  for (const std::string& line : Lines(groff._stdout)) lines.push_back(Shape(line));
  return lines;
}

// The lines of section `title`, their indentation kept.
std::vector<std::string> Section(const std::vector<std::string>& page, const std::string& title) {
  std::vector<std::string> lines;
  bool inside = false;
  for (const std::string& line : page) {
    bool heading = !line.empty() && line[0] != ' ';
    if (heading)
      inside = line == title;
    else if (inside && !line.empty())
      lines.push_back(line);
  }
  return lines;
}

std::string Trimmed(const std::string& line) {
  size_t begin = line.find_first_not_of(' ');
  return begin == std::string::npos ? "" : CloseEllipses(line.substr(begin));
}

TEST(KezikonyvTest, EachSynopsisIsTheProgramsWholeUsageLine) {
  if (std::string why = WhyMissing(DRUMBELEK_GROFF); !why.empty()) GTEST_SKIP() << why;
  const std::map<std::string, std::string> programs = {{"drumbelek.1", ProgramPath()},
                                                       {"drumbelek-bolt.1", OwnerProgramPath()}};
  for (const auto& [page, program] : programs) {
    SCOPED_TRACE(page);
    std::vector<std::string> synopsis = Section(Formatted(page.c_str()), "SYNOPSIS");
    ASSERT_FALSE(synopsis.empty());
    std::string usage = UsageOf(program)._program;
    ASSERT_FALSE(usage.empty());
    EXPECT_EQ(Trimmed(synopsis[0]), CloseEllipses(UsageShape(usage)));
  }
}

TEST(KezikonyvTest, EachCommandIsHeadedByItsWholeUsageLine) {
  if (std::string why = WhyMissing(DRUMBELEK_GROFF); !why.empty()) GTEST_SKIP() << why;
  std::vector<std::string> commands = UsageOf(OwnerProgramPath())._commands;
  ASSERT_GE(commands.size(), 10u);
  // A heading stands at the indentation of a tag, its text below it, further in.
  std::map<std::string, std::string> headings;
  for (const std::string& line : Section(Formatted("drumbelek-bolt.1"), "COMMANDS")) {
    if (line.starts_with("       ") && line[7] != ' ') {
      std::string heading = Trimmed(line);
      headings[heading.substr(0, heading.find(' '))] = heading;
    }
  }
  for (const std::string& command : commands) {
    std::string name = command.substr(0, command.find(' '));
    SCOPED_TRACE(name);
    ASSERT_TRUE(headings.contains(name));
    EXPECT_EQ(headings[name], CloseEllipses(UsageShape(command)));
  }
}

// "Hianyzik a ...!" as the desk prints it when each data file in turn is missing.
std::set<std::string> MissingFileMessages() {
  std::set<std::string> messages;
  for (const char* name : {"felhasznalok.dat", "tetelek.dat", "rendelesek.dat"}) {
    Munkakonyvtar dir;
    WriteSmallShop(dir);
    fs::remove(dir / name);
    Eredmeny eredmeny = RunProgram({dir.Path()}, "b anna titok 0\n");
    size_t at = eredmeny._stdout.find("Hianyzik a ");
    if (at != std::string::npos)
      messages.insert(eredmeny._stdout.substr(at, eredmeny._stdout.find('!', at) + 1 - at));
  }
  return messages;
}

TEST(KezikonyvTest, EveryMissingFileMessageThePagesQuoteIsOneTheDeskPrints) {
  if (std::string why = WhyMissing(DRUMBELEK_GROFF); !why.empty()) GTEST_SKIP() << why;
  std::set<std::string> printed = MissingFileMessages();
  ASSERT_EQ(printed.size(), 3u);
  std::set<std::string> quoted;
  for (const char* page : kPageNames) {
    for (const std::string& line : Formatted(page)) {
      for (size_t at = 0; (at = line.find("Hianyzik a ", at)) != std::string::npos; ++at)
        quoted.insert(line.substr(at, line.find('!', at) + 1 - at));
    }
  }
  EXPECT_FALSE(quoted.empty());
  for (const std::string& message : quoted) EXPECT_TRUE(printed.contains(message)) << message;
}

}  // namespace
