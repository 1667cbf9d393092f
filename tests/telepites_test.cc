// The programs as a shop's machine gets them: `make install` into a prefix, the Debian
// package unpacked into a scratch root and run from there, and the bash completion of
// drumbelek-bolt over a shop.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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
  Eredmeny make = RunTool(dir.Path(), DRUMBELEK_MAKE,
                          {"-C", kSource, "install", "PREFIX=" + prefix.string(),
                           "BUILD_DIR=" + kBuild.string()},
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
  EXPECT_EQ(fields._stdout, std::string("Package: drumbelek\nVersion: ") + DRUMBELEK_VERSION + "\n");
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

// The commands that `drumbelek-bolt --help` lists.
std::vector<std::string> CommandsOfTheProgram() {
  Munkakonyvtar dir;
  Eredmeny help = RunTool(dir.Path(), OwnerProgramPath(), {"--help"});
  std::vector<std::string> commands;
  bool listing = false;
  for (const std::string& line : Lines(help._stdout)) {
    if (line == "Parancsok:") listing = true;
    else if (line.empty()) listing = false;
    else if (listing) commands.push_back(line.substr(2, line.find(' ', 2) - 2));
  }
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

}  // namespace
