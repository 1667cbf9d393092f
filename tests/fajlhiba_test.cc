// Runs of the built program whose data files the system itself refuses to write or read: a
// directory where nothing can be created, a file size limit that cuts a write short, and
// data files that cannot be read.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "futtatas.h"

namespace fs = std::filesystem;

namespace {

using Fajlok = std::map<std::string, std::string>;

constexpr const char* kUsersFile = "felhasznalok.dat";
constexpr const char* kCatalogueFile = "tetelek.dat";
constexpr const char* kOrdersFile = "rendelesek.dat";

const std::string kBanner =
    "======================================\n"
    "========UDVOZLUNK DRUMBELEKEN!========\n"
    "======================================\n";
// What a login as anna shows up to the greeting, when input is not a terminal.
const std::string kLoginUntilGreeting = kBanner +
                                        "\nValasszon bejelentkezest vagy regisztraciot (b/r): "
                                        "\n=== Bejelentkezes === \n- Felhasznalonev: - Jelszo: "
                                        "\nUdv anna!\n";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The inode of every entry: a file that was replaced has a new one.
std::map<std::string, ino_t> Inodes(const Munkakonyvtar& dir) {
  std::map<std::string, ino_t> inodes;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.Path())) {
    struct stat info;
    if (lstat(entry.path().c_str(), &info) == 0)
      inodes[entry.path().filename().string()] = info.st_ino;
  }
  return inodes;
}

// Each line of `err` names the file of the same place in `files`, and there is no other line.
void ExpectOneLinePerFailedWrite(const std::string& err, const std::vector<std::string>& files) {
  std::vector<std::string> lines = Lines(err);
  ASSERT_EQ(lines.size(), files.size()) << err;
  EXPECT_TRUE(err.ends_with('\n')) << err;
  for (size_t i = 0; i < files.size(); ++i)
    EXPECT_NE(lines[i].find(files[i]), std::string::npos) << "line " << i + 1 << ": " << lines[i];
}

class FajlhibaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(ProgramPath().empty()) << "give the program's path as the argument";
  }
};

// Runs whose files permission bits must protect: as root, the program runs as kNobody,
// who has to be able to reach it.
class PermissionTest : public FajlhibaTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(FajlhibaTest::SetUp());
    std::string why = RunningAsRoot() ? WhyNobodyCannotRunTheProgram() : "";
    if (!why.empty()) GTEST_SKIP() << why;
  }
};

// New order submitted (catalogue and orders written), the list of orders visited and left
// with 0 (the orders written again, since the new order is not on disk yet; the catalogue is
// as on disk), then leaving (the orders once more). The users file, already in the form the
// program writes, needs no write.
constexpr std::string_view kEveryWriter = "b anna titok 1 1 1 1 1 4 2 0 0\n";

TEST_F(PermissionTest, DirectoryWhereNothingCanBeCreated) {
  // The same run where writing works shows what standard output must be.
  Munkakonyvtar writable;
  WriteSmallShop(writable);
  LetProgramWrite(writable.Path());
  Eredmeny normal = RunProgram({writable.Path(), RunningAsRoot()}, kEveryWriter);
  ASSERT_EQ(DescribeWaitStatus(normal._wait_status), "exited with 0") << normal._stderr;
  ASSERT_EQ(normal._stderr, "");
  ASSERT_NE(writable.Files()[kOrdersFile].find("3;anna;1;h;\nKave 250g;1;\n"), std::string::npos);

  Munkakonyvtar locked;
  WriteSmallShop(locked);
  Fajlok before = locked.Files();
  // Owned by root when running as root, and the program runs as another user.
  fs::permissions(locked.Path(), fs::perms(0555));
  Eredmeny run = RunProgram({locked.Path(), RunningAsRoot()}, kEveryWriter);

  EXPECT_EQ(DescribeWaitStatus(run._wait_status), "exited with 0");
  EXPECT_EQ(run._stdout, normal._stdout);
  ExpectOneLinePerFailedWrite(run._stderr, {kCatalogueFile, kOrdersFile, kOrdersFile});
  EXPECT_EQ(locked.Files(), before);
}

// A data file larger than the file size limit, and a run that writes it: the write fails
// with EFBIG part of the way through, in its first piece or a later one.
struct TulNagyFajl {
  const char* _name;
  const char* _file;
  rlim_t _limit;
  const char* _input;
};

void PrintTo(const TulNagyFajl& c, std::ostream* os) { *os << c._name; }

constexpr TulNagyFajl kTulNagyFajlok[] = {
    // A new order for the first entry of the only category, submitted.
    {"Catalogue", kCatalogueFile, 64 * 1024, "b anna titok 1 1 1 1 1 4 0\n"},
    {"Orders", kOrdersFile, 3 * 512 * 1024, "b anna titok 0\n"},
};

// Three times the limit: a catalogue of one category, or orders of another user. The orders
// begin with an empty line, which the writer leaves out, so that leaving writes the file.
std::string LargeFile(const TulNagyFajl& c) {
  std::string text = c._file == kOrdersFile ? "\n" : "";
  for (int i = 0; text.size() < 3 * c._limit; ++i) {
    if (c._file == kCatalogueFile)
      text += "t;Termek " + std::to_string(i) + ";Sok;100;50;\n";
    else
      text += std::to_string(i + 10) + ";bela;1;h;\nGravirozas;1;" + std::string(1000, 'x') + ";\n";
  }
  return text;
}

class FileSizeLimit : public FajlhibaTest, public ::testing::WithParamInterface<TulNagyFajl> {};

TEST_P(FileSizeLimit, CutsTheWriteShortAndOnlyThatFileStaysAsItWas) {
  const TulNagyFajl& c = GetParam();
  const std::string large = LargeFile(c);

  Munkakonyvtar unlimited;
  WriteSmallShop(unlimited);
  unlimited.Write(c._file, large);
  Eredmeny normal = RunProgram({unlimited.Path()}, c._input);
  ASSERT_EQ(DescribeWaitStatus(normal._wait_status), "exited with 0") << normal._stderr;
  ASSERT_EQ(normal._stderr, "");
  Fajlok written = unlimited.Files();
  ASSERT_GT(written[c._file].size(), c._limit);

  Munkakonyvtar limited;
  WriteSmallShop(limited);
  limited.Write(c._file, large);
  Fajlok before = limited.Files();
  Inditas how = {limited.Path()};
  how._file_size_limit = c._limit;
  Eredmeny run = RunProgram(how, c._input);

  EXPECT_EQ(DescribeWaitStatus(run._wait_status), "exited with 0");
  EXPECT_EQ(run._stdout, normal._stdout);
  ExpectOneLinePerFailedWrite(run._stderr, {c._file});
  // The large file is as it was; the small ones were written as in the unlimited run.
  Fajlok expected = written;
  expected[c._file] = before[c._file];
  EXPECT_EQ(limited.Files(), expected);
}

INSTANTIATE_TEST_SUITE_P(EachLargeFile, FileSizeLimit, ::testing::ValuesIn(kTulNagyFajlok),
                         [](const ::testing::TestParamInfo<TulNagyFajl>& info) {
                           return std::string(info.param._name);
                         });

// How a data file is made unusable.
enum class Rontas { kMissing, kUnreadable, kDirectory };

struct RontottFajl {
  const char* _name;
  Rontas _how;
  const char* _file;
  int _status;
};

void PrintTo(const RontottFajl& c, std::ostream* os) { *os << c._name; }

constexpr RontottFajl kRontottFajlok[] = {
    {"UsersMissing", Rontas::kMissing, kUsersFile, 1},
    {"UsersUnreadable", Rontas::kUnreadable, kUsersFile, 1},
    {"UsersDirectory", Rontas::kDirectory, kUsersFile, 1},
    {"CatalogueMissing", Rontas::kMissing, kCatalogueFile, 2},
    {"CatalogueUnreadable", Rontas::kUnreadable, kCatalogueFile, 2},
    {"CatalogueDirectory", Rontas::kDirectory, kCatalogueFile, 2},
    {"OrdersMissing", Rontas::kMissing, kOrdersFile, 3},
    {"OrdersUnreadable", Rontas::kUnreadable, kOrdersFile, 3},
    {"OrdersDirectory", Rontas::kDirectory, kOrdersFile, 3},
};

class UnusableDataFile : public FajlhibaTest, public ::testing::WithParamInterface<RontottFajl> {};

TEST_P(UnusableDataFile, EndsTheRunWithItsMessageAndStatus) {
  const RontottFajl& c = GetParam();
  // Root reads any file, so an unreadable one needs the program to run as another user.
  const bool as_nobody = RunningAsRoot() && c._how == Rontas::kUnreadable;
  if (std::string why = as_nobody ? WhyNobodyCannotRunTheProgram() : ""; !why.empty())
    GTEST_SKIP() << why;
  Munkakonyvtar dir;
  WriteSmallShop(dir);
  if (as_nobody) LetProgramWrite(dir.Path());
  const fs::path spoiled = dir / c._file;
  if (c._how != Rontas::kUnreadable) fs::remove(spoiled);
  if (c._how == Rontas::kDirectory) fs::create_directory(spoiled);
  if (c._how == Rontas::kUnreadable) fs::permissions(spoiled, fs::perms::none);
  Fajlok before = dir.Files();
  std::map<std::string, ino_t> inodes_before = Inodes(dir);

  Eredmeny run = RunProgram({dir.Path(), as_nobody}, "b anna titok 0\n");

  std::string message = std::string("Hianyzik a ") + c._file + "!\n";
  EXPECT_EQ(run._stdout, (c._status == 1 ? kBanner : kLoginUntilGreeting) + message);
  EXPECT_EQ(run._stderr, "");
  EXPECT_EQ(DescribeWaitStatus(run._wait_status), "exited with " + std::to_string(c._status));
  EXPECT_EQ(dir.Files(), before);
  // Only the users file is written, right after login, before the other files are read;
  // the file stays byte for byte the same, as the shop's users file is in written form.
  std::map<std::string, ino_t> inodes_after = Inodes(dir);
  if (c._status != 1) {
    inodes_before.erase(kUsersFile);
    inodes_after.erase(kUsersFile);
  }
  EXPECT_EQ(inodes_after, inodes_before);
}

INSTANTIATE_TEST_SUITE_P(EachFileAndWay, UnusableDataFile, ::testing::ValuesIn(kRontottFajlok),
                         [](const ::testing::TestParamInfo<RontottFajl>& info) {
                           return std::string(info.param._name);
                         });

}  // namespace
