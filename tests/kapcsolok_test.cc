// The desk's command line: --help and --version answer and end the run, -C MAPPA opens the
// shop in that directory, and any other word is a usage error that neither reads nor writes
// anything of the shop.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "futtatas.h"

namespace fs = std::filesystem;

namespace {

std::string Exited(int status) { return "exited with " + std::to_string(status); }

// A shop with what a killed run left: a temporary file that any run's start removes, so
// that a run that began to work on the shop shows.
void WriteShopWithLeftover(const Munkakonyvtar& dir) {
  WriteSmallShop(dir);
  dir.Write("tetelek.dat.tmpAb12Cd", "half a catalogue\n");
}

Inditas Desk(const fs::path& dir, std::vector<std::string> args) {
  Inditas how{dir};
  how._args = std::move(args);
  return how;
}

TEST(KapcsolokTest, HelpAndVersionAnswerWithoutTouchingTheShop) {
  const std::string help = "\nHasznalat: drumbelek [-C MAPPA]\n";
  struct Eset {
    std::vector<std::string> _args;
    std::string _stdout_holds;
  };
  const Eset cases[] = {
      {{"--help"}, help},
      {{"--version"}, std::string("drumbelek ") + DRUMBELEK_VERSION + "\n"},
      // What follows them does not matter, nor does a directory that is not there.
      {{"-C", "nincs", "--help", "x"}, help},
  };
  for (const Eset& c : cases) {
    SCOPED_TRACE(c._args[0] + " ...");
    Munkakonyvtar dir;
    WriteShopWithLeftover(dir);
    auto before = dir.Files();
    Eredmeny eredmeny = RunProgram(Desk(dir.Path(), c._args), "b anna titok 0\n");
    EXPECT_EQ(DescribeWaitStatus(eredmeny._wait_status), Exited(0));
    EXPECT_NE(eredmeny._stdout.find(c._stdout_holds), std::string::npos) << eredmeny._stdout;
    EXPECT_EQ(eredmeny._stderr, "");
    EXPECT_EQ(dir.Files(), before);
    EXPECT_FALSE(fs::exists(dir / "mentes.zar"));
  }
}

TEST(KapcsolokTest, AnyOtherWordIsAUsageErrorThatTouchesNothing) {
  struct Eset {
    std::vector<std::string> _args;
    std::string _why;
  };
  const Eset cases[] = {
      {{"bolt"}, "Ismeretlen argumentum: bolt"},
      {{"-C", ".", "bolt"}, "Ismeretlen argumentum: bolt"},
      {{"-x"}, "Ismeretlen kapcsolo: -x"},
      {{"--"}, "Ismeretlen kapcsolo: --"},
      {{"--help=1"}, "Ismeretlen kapcsolo: --help=1"},
      {{"-C"}, "A -C kapcsolo utan hianyzik a mappa."},
  };
  for (const Eset& c : cases) {
    SCOPED_TRACE(c._why);
    Munkakonyvtar dir;
    WriteShopWithLeftover(dir);
    auto before = dir.Files();
    Eredmeny eredmeny = RunProgram(Desk(dir.Path(), c._args), "b anna titok 0\n");
    EXPECT_EQ(DescribeWaitStatus(eredmeny._wait_status), Exited(64));
    EXPECT_EQ(eredmeny._stdout, "");
    EXPECT_EQ(eredmeny._stderr, c._why + "\nHasznalat: drumbelek [-C MAPPA]\n");
    EXPECT_EQ(dir.Files(), before);
    EXPECT_FALSE(fs::exists(dir / "mentes.zar"));
  }
}

TEST(KapcsolokTest, MinusCOpensTheShopInThatDirectory) {
  Munkakonyvtar dir;
  WriteSmallShop(dir);
  fs::path above = dir.Path().parent_path();
  Eredmeny eredmeny = RunProgram(Desk(above, {"-C", dir.Path().filename().string()}),
                                 "r cili titok c@pelda.hu Ut_1 06 0\n");
  EXPECT_EQ(DescribeWaitStatus(eredmeny._wait_status), Exited(0)) << eredmeny._stderr;
  EXPECT_NE(eredmeny._stdout.find("Udv cili!"), std::string::npos) << eredmeny._stdout;
  EXPECT_NE(dir.Files()["felhasznalok.dat"].find("\ncili;"), std::string::npos);
  // Nothing beside the shop directory.
  EXPECT_EQ(std::distance(fs::directory_iterator(above), fs::directory_iterator()), 1);
}

TEST(KapcsolokTest, MinusCOfADirectoryThatCannotBeEnteredEndsAtOnce) {
  Munkakonyvtar dir;
  Eredmeny eredmeny = RunProgram(Desk(dir.Path(), {"-C", "nincs"}), "b anna titok 0\n");
  EXPECT_EQ(DescribeWaitStatus(eredmeny._wait_status), Exited(1));
  EXPECT_EQ(eredmeny._stdout, "");
  EXPECT_EQ(eredmeny._stderr, "A bolt mappaja nem erheto el: nincs (No such file or directory)\n");
}

}  // namespace
