// Runs of the built program whose data files the system itself refuses to write or read: a
// directory where nothing can be created, a file size limit that cuts a write short, and
// data files that cannot be read or are not regular files. Also runs in a directory shared
// by a group, and on data files that are links into another directory.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "fajlnevek.h"
#include "futtatas.h"
#include "mappa.h"

namespace fs = std::filesystem;

namespace {

using Fajlok = std::map<std::string, std::string>;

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
    if (entry.path().filename() == kZarFile) continue;  // made by the first lock, and stays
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
  // The new order's save fails, so the visit is undone: the list no longer shows it, and
  // neither that visit nor the end of the run has anything of it to write.
  std::string without_new_order = normal._stdout;
  const std::string listed = "2 - Azonosito: 3;\n";
  ASSERT_NE(without_new_order.find(listed), std::string::npos);
  without_new_order.erase(without_new_order.find(listed), listed.size());
  EXPECT_EQ(run._stdout, without_new_order);
  // The lock file cannot be made there: the save fails for want of the lock, and says so.
  ExpectOneLinePerFailedWrite(run._stderr, {kZarFile});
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

// Each large file, with the program started with SIGXFSZ at its default action (false), which
// ends a process that writes past its limit, and with the signal ignored (true).
class FileSizeLimit : public FajlhibaTest,
                      public ::testing::WithParamInterface<std::tuple<TulNagyFajl, bool>> {};

TEST_P(FileSizeLimit, CutsTheWriteShortAndOnlyThatFileStaysAsItWas) {
  const auto& [c, signal_ignored] = GetParam();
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
  how._ignore_file_size_signal = signal_ignored;
  Eredmeny run = RunProgram(how, c._input);

  EXPECT_EQ(DescribeWaitStatus(run._wait_status), "exited with 0");
  EXPECT_EQ(run._stdout, normal._stdout);
  ExpectOneLinePerFailedWrite(run._stderr, {c._file});
  // The large file is as it was. A new order whose catalogue could not be written is undone,
  // so the orders stay as they were too; the orders written at the end alone leave the rest as
  // the unlimited run wrote it.
  Fajlok expected = c._file == kCatalogueFile ? before : written;
  expected[c._file] = before[c._file];
  EXPECT_EQ(limited.Files(), expected);
}

INSTANTIATE_TEST_SUITE_P(EachLargeFile, FileSizeLimit,
                         ::testing::Combine(::testing::ValuesIn(kTulNagyFajlok), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<FileSizeLimit::ParamType>& info) {
                           return std::string(std::get<0>(info.param)._name) +
                                  (std::get<1>(info.param) ? "_SignalIgnored" : "_SignalDefault");
                         });

// How a data file is made unusable.
enum class Rontas { kMissing, kUnreadable, kDirectory, kFifo, kDeviceLink };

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
    {"UsersFifo", Rontas::kFifo, kUsersFile, 1},
    {"UsersDeviceLink", Rontas::kDeviceLink, kUsersFile, 1},
    {"CatalogueMissing", Rontas::kMissing, kCatalogueFile, 2},
    {"CatalogueUnreadable", Rontas::kUnreadable, kCatalogueFile, 2},
    {"CatalogueDirectory", Rontas::kDirectory, kCatalogueFile, 2},
    {"CatalogueFifo", Rontas::kFifo, kCatalogueFile, 2},
    {"CatalogueDeviceLink", Rontas::kDeviceLink, kCatalogueFile, 2},
    {"OrdersMissing", Rontas::kMissing, kOrdersFile, 3},
    {"OrdersUnreadable", Rontas::kUnreadable, kOrdersFile, 3},
    {"OrdersDirectory", Rontas::kDirectory, kOrdersFile, 3},
    {"OrdersFifo", Rontas::kFifo, kOrdersFile, 3},
    {"OrdersDeviceLink", Rontas::kDeviceLink, kOrdersFile, 3},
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
  // A FIFO that nothing writes to would keep a reader waiting for ever; a device that never
  // ends would be read until memory runs out.
  if (c._how == Rontas::kFifo) {
    ASSERT_EQ(mkfifo(spoiled.c_str(), 0644), 0);
  }
  if (c._how == Rontas::kDeviceLink) fs::create_symlink("/dev/zero", spoiled);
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

// Who owns the shop's files and its directory, who runs the program, and whose the files are
// after a run that writes every one of them.
struct Tulajdonos {
  const char* _name;
  uid_t _file_uid;
  gid_t _file_gid;
  mode_t _file_mode;
  mode_t _dir_mode;  // of a directory owned by root and the files' group
  bool _as_nobody;
  bool _in_files_group;  // kNobody also belongs to the files' group
  uid_t _uid_after;
  gid_t _gid_after;
  mode_t _mode_after;
};

void PrintTo(const Tulajdonos& c, std::ostream* os) { *os << c._name; }

// "users" on Debian; any number works, a group needs no name to be given to a file.
constexpr gid_t kShopGroup = 100;

constexpr Tulajdonos kTulajdonosok[] = {
    // A user cannot give a file away, but the group and with it the other members' access stay.
    {"MemberOfTheGroup", 0, kShopGroup, 0660, 0770, true, true, kNobody, kShopGroup, 0660},
    // Root keeps the files whoever they belong to.
    {"Root", kNobody, kShopGroup, 0640, 0755, false, false, kNobody, kShopGroup, 0640},
    // A user outside the group cannot keep it: the rights meant for that group go to no other,
    // so the group gets what everyone else gets.
    {"NotInTheGroup", 0, kShopGroup, 0664, 0777, true, false, kNobody, kNobody, 0644},
};

class SharedDirectory : public PermissionTest, public ::testing::WithParamInterface<Tulajdonos> {
 protected:
  void SetUp() override {
    if (!RunningAsRoot()) GTEST_SKIP() << "giving files to other users needs root";
    ASSERT_NO_FATAL_FAILURE(PermissionTest::SetUp());
  }
};

TEST_P(SharedDirectory, KeepsTheOwnerGroupAndModeWhereTheWriterMay) {
  const Tulajdonos& c = GetParam();
  Munkakonyvtar dir;
  WriteSmallShop(dir);
  // Line ends the writer does not keep, so that the run writes the users file too.
  std::string users = dir.Files()[kUsersFile];
  for (size_t at = 0; (at = users.find('\n', at)) != std::string::npos; at += 2)
    users.insert(at, "\r");
  dir.Write(kUsersFile, users);
  ASSERT_EQ(chown(dir.Path().c_str(), 0, kShopGroup), 0);
  fs::permissions(dir.Path(), fs::perms(c._dir_mode));
  for (const char* file : {kUsersFile, kCatalogueFile, kOrdersFile}) {
    ASSERT_EQ(chown((dir / file).c_str(), c._file_uid, c._file_gid), 0);
    fs::permissions(dir / file, fs::perms(c._file_mode));
  }
  Inditas how = {dir.Path(), c._as_nobody};
  if (c._in_files_group) how._groups = {kShopGroup};

  Eredmeny run = RunProgram(how, kEveryWriter);

  ASSERT_EQ(DescribeWaitStatus(run._wait_status), "exited with 0") << run._stderr;
  EXPECT_EQ(run._stderr, "");
  for (const char* file : {kUsersFile, kCatalogueFile, kOrdersFile}) {
    SCOPED_TRACE(file);
    struct stat info;
    ASSERT_EQ(stat((dir / file).c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, c._uid_after);
    EXPECT_EQ(info.st_gid, c._gid_after);
    EXPECT_EQ(info.st_mode & 07777, c._mode_after);
  }
  EXPECT_EQ(dir.Files().size(), 3u) << "a temporary file was left";
}

INSTANTIATE_TEST_SUITE_P(EachWriter, SharedDirectory, ::testing::ValuesIn(kTulajdonosok),
                         [](const ::testing::TestParamInfo<Tulajdonos>& info) {
                           return std::string(info.param._name);
                         });

// The shop's data files are links into a directory of their own, shared with other programs:
// relative, absolute, and two levels deep where the second link is read from its own directory.
TEST_F(FajlhibaTest, DataFilesThatAreLinksAreWrittenAtTheirTargets) {
  Munkakonyvtar plain;
  WriteSmallShop(plain);
  Eredmeny normal = RunProgram({plain.Path()}, kEveryWriter);
  ASSERT_EQ(DescribeWaitStatus(normal._wait_status), "exited with 0") << normal._stderr;

  Munkakonyvtar dir;
  WriteSmallShop(dir);
  const fs::path shared = dir.Path().parent_path() / "kozos";
  fs::create_directories(shared / "fiokok");
  fs::rename(dir / kUsersFile, shared / "fiokok" / kUsersFile);
  fs::rename(dir / kCatalogueFile, shared / kCatalogueFile);
  fs::rename(dir / kOrdersFile, shared / kOrdersFile);
  const std::map<fs::path, fs::path> links = {
      {dir / kUsersFile, "../kozos/fiokok.dat"},
      {shared / "fiokok.dat", std::string("fiokok/") + kUsersFile},
      {dir / kCatalogueFile, std::string("../kozos/") + kCatalogueFile},
      {dir / kOrdersFile, shared / kOrdersFile},
  };
  for (const auto& [place, text] : links) fs::create_symlink(text, place);

  Eredmeny run = RunProgram({dir.Path()}, kEveryWriter);

  EXPECT_EQ(DescribeWaitStatus(run._wait_status), "exited with 0");
  EXPECT_EQ(run._stderr, "");
  EXPECT_EQ(run._stdout, normal._stdout);
  for (const auto& [place, text] : links) {
    ASSERT_TRUE(fs::is_symlink(place)) << place;
    EXPECT_EQ(fs::read_symlink(place), text) << place;
  }
  // Read through the links: the files at their ends, with nothing left beside them.
  EXPECT_EQ(dir.Files(), plain.Files());
  std::vector<std::string> beside_targets;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(shared))
    beside_targets.push_back(entry.path().lexically_relative(shared).string());
  std::sort(beside_targets.begin(), beside_targets.end());
  // Each directory written in has its lock file.
  EXPECT_EQ(beside_targets,
            (std::vector<std::string>{"fiokok", "fiokok.dat", "fiokok/felhasznalok.dat",
                                      "fiokok/mentes.zar", "mentes.zar", "rendelesek.dat",
                                      "tetelek.dat"}));
}

// When a link in a data file's place is found: at start, or put there by a group member while
// the customer is in a new order, just before its submit.
enum class Mikor { kAtStart, kBeforeSubmit };

// A catalogue link that must not be followed, as root runs the program: each link of the chain
// (its place, under the shop or beside it, its text, and whether kNobody owns it), and the file
// it leads to, root's own and only root's, or one it would create; whether the shop directory is
// kNobody's, and whether the target file is (mode 0600 all the same, in root's directory).
struct UltetettLink {
  const char* _name;
  std::vector<std::tuple<const char*, const char*, bool>> _links;
  const char* _target;
  bool _target_exists;
  int _error;
  bool _shop_of_member = false;
  bool _target_of_member = false;
};

void PrintTo(const UltetettLink& c, std::ostream* os) { *os << c._name; }

const UltetettLink kUltetettLinkek[] = {
    {"ToRootsFile",
     {{"bolt/tetelek.dat", "../titkos/tetelek.dat", true}},
     "titkos/tetelek.dat",
     true,
     EACCES},
    // A shell start-up file that root would then run, with a line of the member's choosing.
    {"ToAStartUpFile",
     {{"bolt/tetelek.dat", "../indito/profile.sh", true}},
     "indito/profile.sh",
     false,
     EACCES},
    {"SecondLinkOfAMember",
     {{"bolt/tetelek.dat", "../kozos/tetelek.dat", false},
      {"kozos/tetelek.dat", "../titkos/tetelek.dat", true}},
     "titkos/tetelek.dat",
     true,
     EACCES},
    // Root's own link, but to nothing: nothing is made there either.
    {"RootsLinkToNothing",
     {{"bolt/tetelek.dat", "../indito/profile.sh", false}},
     "indito/profile.sh",
     false,
     ENOLINK},
    // The shop is the member's, and so are its links; but they lead where the member could not
    // write: root's file, or the member's own file in root's directory, where a write renames.
    {"OfTheShopsOwnerToRootsFile",
     {{"bolt/tetelek.dat", "../titkos/tetelek.dat", true}},
     "titkos/tetelek.dat",
     true,
     EACCES,
     true},
    {"OfTheShopsOwnerIntoRootsDirectory",
     {{"bolt/tetelek.dat", "../titkos/tetelek.dat", true}},
     "titkos/tetelek.dat",
     true,
     EACCES,
     true,
     true},
};

class PlantedLink : public FajlhibaTest,
                    public ::testing::WithParamInterface<std::tuple<UltetettLink, Mikor>> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(FajlhibaTest::SetUp());
    if (!RunningAsRoot()) GTEST_SKIP() << "a link of another user needs root";
  }
};

TEST_P(PlantedLink, IsNotFollowedAndNothingOutsideTheShopIsWrittenOrMade) {
  const auto& [c, when] = GetParam();
  Munkakonyvtar dir;
  WriteSmallShop(dir);
  const fs::path above = dir.Path().parent_path();
  for (const char* sub : {"titkos", "indito", "kozos"}) fs::create_directory(above / sub);
  const fs::path target = above / c._target;
  if (c._target_exists) {
    std::ofstream(target, std::ios::binary) << dir.Files()[kCatalogueFile];
    fs::permissions(target, fs::perms(0600));
  }
  if (c._target_of_member) {
    ASSERT_EQ(chown(target.c_str(), kNobody, kNobody), 0);
  }
  if (c._shop_of_member) {
    ASSERT_EQ(chown(dir.Path().c_str(), kNobody, kNobody), 0);
  }
  auto plant = [&] {
    fs::remove(dir / kCatalogueFile);
    for (const auto& [place, text, of_member] : c._links) {
      fs::create_symlink(text, above / place);
      if (of_member) {
        ASSERT_EQ(lchown((above / place).c_str(), kNobody, kNobody), 0);
      }
    }
  };
  const std::string before = c._target_exists ? dir.Files()[kCatalogueFile] : "";

  Eredmeny run;
  if (when == Mikor::kAtStart) {
    ASSERT_NO_FATAL_FAILURE(plant());
    run = RunProgram({dir.Path()}, kEveryWriter);
    EXPECT_EQ(run._stdout, kLoginUntilGreeting + "Hianyzik a tetelek.dat!\n");
    EXPECT_EQ(DescribeWaitStatus(run._wait_status), "exited with 2");
    EXPECT_EQ(run._stderr, "");
  } else {
    FutoProgram anna = FutoProgram::WithPipes({dir.Path()});
    anna.Send("b anna titok 1 1 1 1\n");
    ASSERT_TRUE(anna.WaitFor("Darabszam (irjon 0-t visszavonashoz): "));
    anna.Send("1\n");
    ASSERT_TRUE(anna.WaitFor("Valasztas (1/2/3/4/0): "));
    ASSERT_NO_FATAL_FAILURE(plant());
    anna.Send("4 0\n");
    run = anna.Finish();
    EXPECT_EQ(DescribeWaitStatus(run._wait_status), "exited with 0");
    EXPECT_TRUE(run._stderr.starts_with("Nem sikerult menteni: tetelek.dat (" +
                                        std::string(std::strerror(c._error)) + ")\n"))
        << run._stderr;
  }

  EXPECT_EQ(fs::exists(fs::symlink_status(target)), c._target_exists);
  if (c._target_exists) {
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0600));
  }
  for (const auto& [place, text, of_member] : c._links) {
    ASSERT_TRUE(fs::is_symlink(above / place)) << place;
    EXPECT_EQ(fs::read_symlink(above / place), text) << place;
  }
  // Not even a lock file is made where the links lead.
  for (const char* sub : {"titkos", "indito", "kozos"})
    for (const fs::directory_entry& entry : fs::directory_iterator(above / sub))
      EXPECT_TRUE(fs::is_symlink(entry.symlink_status()) || entry.path() == target) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(EachLink, PlantedLink,
                         ::testing::Combine(::testing::ValuesIn(kUltetettLinkek),
                                            ::testing::Values(Mikor::kAtStart,
                                                              Mikor::kBeforeSubmit)),
                         [](const ::testing::TestParamInfo<PlantedLink::ParamType>& info) {
                           return std::string(std::get<0>(info.param)._name) +
                                  (std::get<1>(info.param) == Mikor::kAtStart ? "_AtStart"
                                                                              : "_BeforeSubmit");
                         });

}  // namespace
