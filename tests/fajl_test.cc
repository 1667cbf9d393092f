#include "fajl.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "jogok.h"

namespace fs = std::filesystem;

namespace {

// The disk operation that a test makes fail.
enum class Hibapont {
  kCheckReplaceable,
  kCreateTemp,
  kWriteFirstByte,
  kWriteMiddle,
  kWriteLaterPiece,
  kCopyOwner,
  kCopyMode,
  kSync,
  kClose,
  kRename
};

// The real disk, except that the one operation the test names fails with the test's errno.
// A failing Write may have written half of its data first, or a whole earlier piece; a
// failing Close has closed the descriptor all the same, as close(2) does.
class HibasLemez : public RendszerLemez {
 public:
  HibasLemez(Hibapont where, int error) : _where(where), _error(error) {}

  int CheckReplaceable(const std::string& path) override {
    return _where == Hibapont::kCheckReplaceable ? _error : _real.CheckReplaceable(path);
  }
  int CreateTemp(const std::string& prefix, std::string& path, int& fd) override {
    if (_where == Hibapont::kCreateTemp) return _error;
    int err = _real.CreateTemp(prefix, path, fd);
    if (!err) _temp_fd = fd;
    return err;
  }
  int Write(int fd, std::string_view data) override {
    ++_write_calls;
    if (_where == Hibapont::kWriteFirstByte) return _error;
    // Only the second piece fails: a writer that went on as if it had not would leave a
    // file with a piece missing.
    if (_where == Hibapont::kWriteLaterPiece && _write_calls == 2) return _error;
    if (_where == Hibapont::kWriteLaterPiece) return _real.Write(fd, data);
    if (_where != Hibapont::kWriteMiddle) return _real.Write(fd, data);
    if (int err = _real.Write(fd, data.substr(0, data.size() / 2))) return err;
    return _error;
  }
  int CopyOwner(const std::string& path, int fd) override {
    return _where == Hibapont::kCopyOwner ? _error : _real.CopyOwner(path, fd);
  }
  int CopyMode(const std::string& path, int fd) override {
    return _where == Hibapont::kCopyMode ? _error : _real.CopyMode(path, fd);
  }
  int Sync(int fd) override { return _where == Hibapont::kSync ? _error : _real.Sync(fd); }
  int Close(int fd) override {
    ++_close_calls;
    int err = _real.Close(fd);
    return _where == Hibapont::kClose ? _error : err;
  }
  int Rename(const std::string& from, const std::string& to) override {
    return _where == Hibapont::kRename ? _error : _real.Rename(from, to);
  }
  void Remove(const std::string& path) override { _real.Remove(path); }

  int TempFd() const { return _temp_fd; }
  int CloseCalls() const { return _close_calls; }
  int WriteCalls() const { return _write_calls; }

 private:
  RendszerLemez _real;
  Hibapont _where;
  int _error;
  int _temp_fd = -1;
  int _close_calls = 0;
  int _write_calls = 0;
};

// Everything written to file descriptors 1 and 2 (and so by std::cout and stdio) while it
// lives; the descriptors go back to where they pointed when Finish is called.
class KimenetFogo {
 public:
  KimenetFogo() : _out(Redirect(STDOUT_FILENO)), _err(Redirect(STDERR_FILENO)) {}
  ~KimenetFogo() { Finish(); }
  KimenetFogo(const KimenetFogo&) = delete;
  KimenetFogo& operator=(const KimenetFogo&) = delete;

  void Finish() {
    if (_finished) return;
    _finished = true;
    std::cout.flush();
    std::cerr.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    _stdout = Restore(STDOUT_FILENO, _out);
    _stderr = Restore(STDERR_FILENO, _err);
  }
  const std::string& Stdout() const { return _stdout; }
  const std::string& Stderr() const { return _stderr; }

 private:
  // The saved descriptor and the anonymous file that stands in for it.
  struct Atiranyitas {
    int _saved;
    int _file;
  };

  static Atiranyitas Redirect(int fd) {
    std::fflush(nullptr);
    int file = memfd_create("kimenet", 0);
    int saved = dup(fd);
    dup2(file, fd);
    return {saved, file};
  }

  static std::string Restore(int fd, Atiranyitas a) {
    dup2(a._saved, fd);
    close(a._saved);
    std::string text;
    char buffer[4096];
    ssize_t got;
    lseek(a._file, 0, SEEK_SET);
    while ((got = read(a._file, buffer, sizeof buffer)) > 0) text.append(buffer, got);
    close(a._file);
    return text;
  }

  Atiranyitas _out;
  Atiranyitas _err;
  bool _finished = false;
  std::string _stdout;
  std::string _stderr;
};

// A scratch directory of its own for each test.
class FajlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(::testing::TempDir()) / "fajl_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    _dir = pattern;
    _path = (_dir / "tetelek.dat").string();
  }
  void TearDown() override { fs::remove_all(_dir); }

  void WriteOldFile(std::string_view content, mode_t mode) {
    std::ofstream(_path, std::ios::binary) << content;
    ASSERT_EQ(chmod(_path.c_str(), mode), 0);
  }

  std::set<std::string> DirectoryNames() const {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(_dir))
      names.insert(entry.path().filename().string());
    return names;
  }

  fs::path _dir;
  std::string _path;
};

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

constexpr std::string_view kOldContent = "t;Bogre;Haztartas;1500;12;\n";
constexpr std::string_view kNewContent =
    "t;Bogre;Haztartas;1500;11;\nt;Teaszuro;Haztartas;650;8;\nsz;Gravirozas;Szolgaltatas;2500;10;"
    "\n";

// A data file the way the program writes one: record by record, sent on in pieces. Large
// enough for several pieces.
void WriteManyRecords(Kimenet& out) {
  for (int i = 0; i < 100000; ++i) {
    out.Text() += "t;Termek " + std::to_string(i) + ";Kategoria;100;5;\n";
    out.Spill();
  }
}

struct HibaEset {
  const char* _name;
  Hibapont _where;
  int _error;
};

void PrintTo(const HibaEset& c, std::ostream* os) { *os << c._name; }

constexpr HibaEset kHibak[] = {
    {"CheckReplaceable", Hibapont::kCheckReplaceable, EACCES},
    {"CreateTemp", Hibapont::kCreateTemp, EACCES},
    {"WriteFirstByte", Hibapont::kWriteFirstByte, ENOSPC},
    {"WriteMiddle", Hibapont::kWriteMiddle, EIO},
    {"WriteLaterPiece", Hibapont::kWriteLaterPiece, ENOSPC},
    {"CopyOwner", Hibapont::kCopyOwner, EIO},
    {"CopyMode", Hibapont::kCopyMode, EPERM},
    {"Sync", Hibapont::kSync, EIO},
    {"Close", Hibapont::kClose, EIO},
    {"Rename", Hibapont::kRename, EXDEV},
};

// Each failing step, with an old file in place (true) and without one (false).
class ReplaceFileFailure : public FajlTest,
                           public ::testing::WithParamInterface<std::tuple<HibaEset, bool>> {};

TEST_P(ReplaceFileFailure, LeavesEverythingAsItWasAndSaysSoOnce) {
  const auto& [hiba, old_file_exists] = GetParam();
  if (old_file_exists) WriteOldFile(kOldContent, 0640);
  HibasLemez lemez(hiba._where, hiba._error);

  KimenetFogo capture;
  bool replaced = ReplaceFile(_path, WriteManyRecords, lemez);
  capture.Finish();

  EXPECT_FALSE(replaced);
  if (hiba._where == Hibapont::kWriteLaterPiece) {
    ASSERT_GE(lemez.WriteCalls(), 2) << "the text went out in one piece";
  }
  if (old_file_exists) {
    EXPECT_EQ(Contents(_path), kOldContent);
    EXPECT_EQ(ModeOf(_path), 0640u);
    EXPECT_EQ(DirectoryNames(), std::set<std::string>{"tetelek.dat"});
  } else {
    EXPECT_EQ(DirectoryNames(), std::set<std::string>{});
  }
  EXPECT_EQ(capture.Stdout(), "");
  const std::string& err = capture.Stderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_TRUE(err.ends_with('\n')) << err;
  EXPECT_NE(err.find(_path), std::string::npos) << err;
  EXPECT_NE(err.find(std::strerror(hiba._error)), std::string::npos) << err;
  // The temporary file's descriptor is closed exactly once: a second close could hit
  // a descriptor that something else has opened meanwhile.
  if (hiba._where == Hibapont::kCheckReplaceable || hiba._where == Hibapont::kCreateTemp) {
    EXPECT_EQ(lemez.CloseCalls(), 0);
  } else {
    EXPECT_EQ(lemez.CloseCalls(), 1);
    EXPECT_EQ(fcntl(lemez.TempFd(), F_GETFD), -1);
  }
}

INSTANTIATE_TEST_SUITE_P(EachStep, ReplaceFileFailure,
                         ::testing::Combine(::testing::ValuesIn(kHibak), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<ReplaceFileFailure::ParamType>& info) {
                           return std::string(std::get<0>(info.param)._name) +
                                  (std::get<1>(info.param) ? "_OldFile" : "_NoOldFile");
                         });

TEST_F(FajlTest, ReplaceFileKeepsThePermissionBitsOfTheOldFile) {
  for (mode_t mode : {0600, 0640, 0444, 0604}) {
    SCOPED_TRACE(mode);
    WriteOldFile(kOldContent, mode);
    KimenetFogo capture;
    bool replaced = ReplaceFile(_path, kNewContent);
    capture.Finish();
    EXPECT_TRUE(replaced);
    EXPECT_EQ(Contents(_path), kNewContent);
    EXPECT_EQ(ModeOf(_path), mode);
    EXPECT_EQ(DirectoryNames(), std::set<std::string>{"tetelek.dat"});
    EXPECT_EQ(capture.Stdout(), "");
    EXPECT_EQ(capture.Stderr(), "");
    fs::remove(_path);
  }
}

TEST_F(FajlTest, ReplaceFileGivesANewFileTheModeTheUmaskLeaves) {
  for (mode_t mask : {022, 027, 077, 0}) {
    SCOPED_TRACE(mask);
    UmaskValto umask_for_test(mask);
    ASSERT_TRUE(ReplaceFile(_path, kNewContent));
    EXPECT_EQ(Contents(_path), kNewContent);
    EXPECT_EQ(ModeOf(_path), 0666 & ~mask);
    EXPECT_EQ(DirectoryNames(), std::set<std::string>{"tetelek.dat"});
    fs::remove(_path);
  }
}

TEST_F(FajlTest, ReplaceFileWritesEveryPieceInOrder) {
  WriteOldFile(kOldContent, 0644);
  ASSERT_TRUE(ReplaceFile(_path, WriteManyRecords));
  std::string expected;
  for (int i = 0; i < 100000; ++i)
    expected += "t;Termek " + std::to_string(i) + ";Kategoria;100;5;\n";
  EXPECT_TRUE(Contents(_path) == expected) << "size " << Contents(_path).size();
}

TEST_F(FajlTest, ReplaceFileWritesAnyBytesExactly) {
  std::string large(3 << 20, 'x');
  for (size_t i = 0; i < large.size(); i += 4099) large[i] = static_cast<char>(i % 256);
  for (const std::string& content : {std::string(), std::string("a\0b;\r\n", 6), large}) {
    WriteOldFile(kOldContent, 0644);
    ASSERT_TRUE(ReplaceFile(_path, content));
    EXPECT_TRUE(Contents(_path) == content) << "size " << content.size();
  }
}

TEST_F(FajlTest, ReadFileTellsAnAbsentOrUnreadableFileFromAnEmptyOne) {
  EXPECT_EQ(ReadFile(_path), std::nullopt);  // absent
  fs::create_directory(_path);
  EXPECT_EQ(ReadFile(_path), std::nullopt);  // a directory: read(2) fails with EISDIR
  fs::remove(_path);
  WriteOldFile("", 0644);
  EXPECT_EQ(ReadFile(_path), std::string());
}

TEST_F(FajlTest, ReadFileReadsEveryByte) {
  std::string large(200000, 'y');
  large[7] = '\0';
  for (const std::string& content : {std::string("no line end;"), large}) {
    WriteOldFile(content, 0644);
    EXPECT_EQ(ReadFile(_path), content);
  }
}

// Opens and closes the write end of a FIFO whenever a reader waits on it, so that a reader
// that blocks in open(2) gets an empty file instead of hanging the test.
class FifoZaro {
 public:
  explicit FifoZaro(std::string path)
      : _path(std::move(path)), _thread([this] {
          for (int i = 0; i < 500 && !_stop; ++i) {
            int fd = open(_path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
        }) {}
  ~FifoZaro() {
    _stop = true;
    _thread.join();
  }
  FifoZaro(const FifoZaro&) = delete;
  FifoZaro& operator=(const FifoZaro&) = delete;

 private:
  std::string _path;
  std::atomic<bool> _stop = false;
  std::thread _thread;
};

// Something other than a regular file in a data file's place.
enum class Kulonleges {
  kDirectory,
  kFifo,
  kLinkToFifo,
  kLinkToDirectory,
  kLinkToDevice,
  kLinkLoop
};

struct KulonlegesEset {
  const char* _name;
  Kulonleges _what;
};

void PrintTo(const KulonlegesEset& c, std::ostream* os) { *os << c._name; }

class NotARegularFile : public FajlTest, public ::testing::WithParamInterface<KulonlegesEset> {
 protected:
  // Puts the case's entry at _path.
  void MakeEntry() {
    const fs::path fifo = _dir / "cso";
    switch (GetParam()._what) {
      case Kulonleges::kDirectory:
        fs::create_directory(_path);
        break;
      case Kulonleges::kFifo:
        ASSERT_EQ(mkfifo(_path.c_str(), 0644), 0) << std::strerror(errno);
        break;
      case Kulonleges::kLinkToFifo:
        ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0) << std::strerror(errno);
        fs::create_symlink("cso", _path);
        break;
      case Kulonleges::kLinkToDirectory:
        fs::create_directory(_dir / "mappa");
        fs::create_symlink("mappa", _path);
        break;
      case Kulonleges::kLinkToDevice:
        fs::create_symlink("/dev/zero", _path);
        break;
      case Kulonleges::kLinkLoop:
        fs::create_symlink("masik.dat", _path);
        fs::create_symlink("tetelek.dat", _dir / "masik.dat");
        break;
    }
  }

  // The type of every entry of the directory, links not followed.
  std::map<std::string, fs::file_type> EntryTypes() const {
    std::map<std::string, fs::file_type> types;
    for (const fs::directory_entry& entry : fs::directory_iterator(_dir))
      types[entry.path().filename().string()] = entry.symlink_status().type();
    return types;
  }
};

constexpr KulonlegesEset kKulonlegesek[] = {
    {"Directory", Kulonleges::kDirectory},   {"Fifo", Kulonleges::kFifo},
    {"LinkToFifo", Kulonleges::kLinkToFifo}, {"LinkToDirectory", Kulonleges::kLinkToDirectory},
    {"LinkLoop", Kulonleges::kLinkLoop},
};

class NotARegularFileToRead : public NotARegularFile {};

TEST_P(NotARegularFileToRead, CannotBeRead) {
  ASSERT_NO_FATAL_FAILURE(MakeEntry());
  FifoZaro unblock_a_waiting_reader(_path);
  EXPECT_EQ(ReadFile(_path), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(EachKind, NotARegularFileToRead, ::testing::ValuesIn(kKulonlegesek),
                         [](const ::testing::TestParamInfo<KulonlegesEset>& info) {
                           return std::string(info.param._name);
                         });
// A device is only ever read: a writer that failed to refuse it would write into its directory.
INSTANTIATE_TEST_SUITE_P(Device, NotARegularFileToRead,
                         ::testing::Values(KulonlegesEset{"LinkToDevice",
                                                          Kulonleges::kLinkToDevice}),
                         [](const ::testing::TestParamInfo<KulonlegesEset>& info) {
                           return std::string(info.param._name);
                         });

class NotARegularFileToWrite : public NotARegularFile {};

// A writer that went ahead would put a plain file in the place of a FIFO or of a link.
TEST_P(NotARegularFileToWrite, IsNotReplacedAndTheWriteFailsOnce) {
  ASSERT_NO_FATAL_FAILURE(MakeEntry());
  std::map<std::string, fs::file_type> before = EntryTypes();

  KimenetFogo capture;
  bool replaced = ReplaceFile(_path, kNewContent);
  capture.Finish();

  EXPECT_FALSE(replaced);
  EXPECT_EQ(EntryTypes(), before);
  EXPECT_EQ(capture.Stdout(), "");
  const std::string& err = capture.Stderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_TRUE(err.starts_with("Nem sikerult menteni: " + _path + " (")) << err;
}

INSTANTIATE_TEST_SUITE_P(EachKind, NotARegularFileToWrite, ::testing::ValuesIn(kKulonlegesek),
                         [](const ::testing::TestParamInfo<KulonlegesEset>& info) {
                           return std::string(info.param._name);
                         });

// Who owns a link a test makes: the test's own user, or another one (only possible as root).
constexpr uid_t kSelf = static_cast<uid_t>(-1);
constexpr uid_t kOther = 65534;

// One link of a chain: its place and its text, both under the test's directory ("@" stands for
// that directory), and its owner.
struct Link {
  const char* _place;
  const char* _text;
  uid_t _owner = kSelf;
};

// kOther's own group, which the user database gives them.
constexpr gid_t kOthersGroup = 65534;

// Whose the place of a file that links lead to is: the owners and modes of the file and of the
// directory that holds it, and their group.
struct Hely {
  uid_t _file_uid;
  uid_t _dir_uid;
  gid_t _gid;
  mode_t _file;
  mode_t _dir;
};

// A data file that is a link: each link of the chain, the file the chain ends at, whether the
// test's directory, where the data file lies, belongs to kOther, and whose the target's place is
// (when not the test's own user's, mode 0640 in a directory of mode 0755).
struct LinkEset {
  const char* _name;
  std::vector<Link> _links;
  const char* _target;
  bool _shop_of_other = false;
  std::optional<Hely> _hely = std::nullopt;
};

void PrintTo(const LinkEset& c, std::ostream* os) { *os << c._name; }

const LinkEset kLinkek[] = {
    {"Relative", {{"tetelek.dat", "kozos/tetelek.dat"}}, "kozos/tetelek.dat"},
    {"Absolute", {{"tetelek.dat", "@/kozos/tetelek.dat"}}, "kozos/tetelek.dat"},
    // The second link's text is read from its own directory, not from the first link's.
    {"TwoLevels",
     {{"tetelek.dat", "kozos/lanc.dat"}, {"kozos/lanc.dat", "../masik/tetelek.dat"}},
     "masik/tetelek.dat"},
    // A link to a directory on the way is a link like the others.
    {"ThroughALinkedDirectory",
     {{"tetelek.dat", "rovid/tetelek.dat"}, {"rovid", "kozos"}},
     "kozos/tetelek.dat"},
    // The shop's owner may make the links of the shop, whoever runs the program, to where they
    // could write themselves: their own file in their own directory, or where their group may.
    {"OfTheShopsOwner",
     {{"tetelek.dat", "kozos/lanc.dat", kOther}, {"kozos/lanc.dat", "tetelek.dat", kOther}},
     "kozos/tetelek.dat",
     true,
     Hely{kOther, kOther, kOther, 0640, 0755}},
    {"OfTheShopsOwnerWhereTheirGroupMayWrite",
     {{"tetelek.dat", "kozos/tetelek.dat", kOther}},
     "kozos/tetelek.dat",
     true,
     Hely{0, 0, kOthersGroup, 0660, 0770}},
};

// Makes the links of a case, and the directories they lie in and lead to.
class LinkTest : public FajlTest {
 protected:
  std::string LinkText(const char* text) const {
    std::string t = text;
    return t.starts_with('@') ? _dir.string() + t.substr(1) : t;
  }
  // Skips the test where it needs root.
  void SkipUnlessPossible(const std::vector<Link>& links, bool shop_of_other) {
    bool other = shop_of_other;
    for (const Link& link : links) other = other || link._owner != kSelf;
    if (other && geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  }
  void MakeLinks(const std::vector<Link>& links, bool shop_of_other) {
    for (const char* dir : {"kozos", "masik"}) fs::create_directories(_dir / dir);
    for (const Link& link : links) {
      fs::create_symlink(LinkText(link._text), _dir / link._place);
      if (link._owner != kSelf) {
        ASSERT_EQ(lchown((_dir / link._place).c_str(), link._owner, link._owner), 0)
            << std::strerror(errno);
      }
    }
    if (shop_of_other) {
      ASSERT_EQ(chown(_dir.c_str(), kOther, kOther), 0) << std::strerror(errno);
    }
  }
  // Gives the file `file` and its directory the owners and modes of `hely`.
  static void GivePlace(const fs::path& file, const std::optional<Hely>& hely) {
    if (!hely) return;
    ASSERT_EQ(chown(file.c_str(), hely->_file_uid, hely->_gid), 0) << std::strerror(errno);
    ASSERT_EQ(chown(file.parent_path().c_str(), hely->_dir_uid, hely->_gid), 0);
    ASSERT_EQ(chmod(file.c_str(), hely->_file), 0);
    ASSERT_EQ(chmod(file.parent_path().c_str(), hely->_dir), 0);
  }
  // Every entry under the test's directory, links not followed: its kind and content.
  std::map<std::string, std::string> Tree() const {
    std::map<std::string, std::string> tree;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(_dir)) {
      std::string name = entry.path().lexically_relative(_dir).string();
      if (entry.is_symlink())
        tree[name] = "-> " + fs::read_symlink(entry.path()).string();
      else if (entry.is_regular_file())
        tree[name] = Contents(entry.path().string());
      else
        tree[name] = "<other>";
    }
    return tree;
  }
};

class ReplaceFileThroughLink : public LinkTest, public ::testing::WithParamInterface<LinkEset> {};

TEST_P(ReplaceFileThroughLink, WritesTheTargetAndKeepsTheLink) {
  const LinkEset& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(SkipUnlessPossible(c._links, c._shop_of_other));
  const fs::path target = _dir / c._target;
  fs::create_directories(target.parent_path());
  std::ofstream(target, std::ios::binary) << kOldContent;
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  ASSERT_NO_FATAL_FAILURE(MakeLinks(c._links, c._shop_of_other));
  ASSERT_NO_FATAL_FAILURE(GivePlace(target, c._hely));

  EXPECT_EQ(fs::path(WriteTargetOf(_path)).lexically_normal(), target.lexically_normal());
  EXPECT_EQ(ReadFile(_path), kOldContent);
  KimenetFogo capture;
  bool replaced = ReplaceFile(_path, kNewContent);
  capture.Finish();

  EXPECT_TRUE(replaced);
  EXPECT_EQ(capture.Stderr(), "");
  for (const Link& link : c._links) {
    ASSERT_TRUE(fs::is_symlink(_dir / link._place)) << link._place;
    EXPECT_EQ(fs::read_symlink(_dir / link._place).string(), LinkText(link._text)) << link._place;
  }
  EXPECT_EQ(Contents(target), kNewContent);
  EXPECT_EQ(ModeOf(target), c._hely ? c._hely->_file : 0640u);
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(_dir))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(EachShape, ReplaceFileThroughLink, ::testing::ValuesIn(kLinkek),
                         [](const ::testing::TestParamInfo<LinkEset>& info) {
                           return std::string(info.param._name);
                         });

// A link that must not be followed, and why the file cannot be used.
struct TiltottLink {
  const char* _name;
  std::vector<Link> _links;
  const char* _existing;  // a file that the links lead to or past, or null
  int _error;
  bool _shop_of_other = false;  // the test's directory belongs to kOther
  // Whose the place of `_existing` is, when not the test's own user's (mode 0600 in a directory
  // of mode 0755).
  std::optional<Hely> _hely = std::nullopt;
};

void PrintTo(const TiltottLink& c, std::ostream* os) { *os << c._name; }

const TiltottLink kTiltottLinkek[] = {
    // A file the links were made for, which writing would create.
    {"Dangling", {{"tetelek.dat", "kozos/uj.dat"}}, nullptr, ENOLINK},
    {"DanglingIntoNoDirectory", {{"tetelek.dat", "nincs/uj.dat"}}, nullptr, ENOLINK},
    {"DanglingAtTheSecondLevel",
     {{"tetelek.dat", "kozos/lanc.dat"}, {"kozos/lanc.dat", "uj.dat"}},
     nullptr,
     ENOLINK},
    // Another user's links, to a file that only the user running the program may write.
    {"OfAnotherUser", {{"tetelek.dat", "kozos/titkos", kOther}}, "kozos/titkos", EACCES},
    {"OfAnotherUserDangling", {{"tetelek.dat", "kozos/uj.dat", kOther}}, nullptr, EACCES},
    {"SecondOfAnotherUser",
     {{"tetelek.dat", "kozos/lanc.dat"}, {"kozos/lanc.dat", "../masik/titkos", kOther}},
     "masik/titkos",
     EACCES},
    {"DirectoryOnTheWayOfAnotherUser",
     {{"tetelek.dat", "rovid/titkos"}, {"rovid", "kozos", kOther}},
     "kozos/titkos",
     EACCES},
    // The shop owner's links, to where they could not write themselves: the file, or the
    // directory where a write renames, another's; or their group, which the system asks
    // before the others' bits, may not write.
    {"OfTheShopsOwnerToAFileTheyCannotWrite",
     {{"tetelek.dat", "kozos/titkos", kOther}},
     "kozos/titkos",
     EACCES,
     true},
    {"OfTheShopsOwnerIntoADirectoryTheyCannotWrite",
     {{"tetelek.dat", "kozos/titkos", kOther}},
     "kozos/titkos",
     EACCES,
     true,
     Hely{kOther, 0, 0, 0600, 0755}},
    {"OfTheShopsOwnerWhereTheirGroupMayOnlyRead",
     {{"tetelek.dat", "kozos/titkos", kOther}},
     "kozos/titkos",
     EACCES,
     true,
     Hely{0, 0, kOthersGroup, 0646, 0777}},
    {"SecondLinkOfTheShopsOwner",
     {{"tetelek.dat", "kozos/lanc.dat"}, {"kozos/lanc.dat", "titkos", kOther}},
     "kozos/titkos",
     EACCES,
     true},
};

class RefusedLink : public LinkTest, public ::testing::WithParamInterface<TiltottLink> {};

// Neither read nor written, and "cannot be opened" rather than "no such file", so that a
// merge does not take the file for gone and write it again.
TEST_P(RefusedLink, CannotBeReadOrWrittenAndNothingIsCreated) {
  const TiltottLink& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(SkipUnlessPossible(c._links, c._shop_of_other));
  ASSERT_NO_FATAL_FAILURE(MakeLinks(c._links, c._shop_of_other));
  if (c._existing != nullptr) {
    std::ofstream(_dir / c._existing, std::ios::binary) << kOldContent;
    ASSERT_EQ(chmod((_dir / c._existing).c_str(), 0600), 0);
    ASSERT_NO_FATAL_FAILURE(GivePlace(_dir / c._existing, c._hely));
  }
  std::map<std::string, std::string> before = Tree();

  int error = 0;
  EXPECT_EQ(ReadFile(_path, nullptr, &error), std::nullopt);
  EXPECT_EQ(error, c._error) << std::strerror(error);
  std::string target;
  EXPECT_EQ(WriteTargetOf(_path, target), c._error);
  KimenetFogo capture;
  bool replaced = ReplaceFile(_path, kNewContent);
  capture.Finish();

  EXPECT_FALSE(replaced);
  EXPECT_EQ(capture.Stderr(),
            "Nem sikerult menteni: " + _path + " (" + std::strerror(c._error) + ")\n");
  EXPECT_EQ(Tree(), before);
}

INSTANTIATE_TEST_SUITE_P(EachShape, RefusedLink, ::testing::ValuesIn(kTiltottLinkek),
                         [](const ::testing::TestParamInfo<TiltottLink>& info) {
                           return std::string(info.param._name);
                         });

// A disk on which another process puts a link in the target's place while the new file is
// being made, after the target was checked.
class CsereloLemez : public RendszerLemez {
 public:
  CsereloLemez(std::string target, std::string link_text)
      : _target(std::move(target)), _link_text(std::move(link_text)) {}
  int CreateTemp(const std::string& prefix, std::string& path, int& fd) override {
    fs::remove(_target);
    fs::create_symlink(_link_text, _target);
    return RendszerLemez::CreateTemp(prefix, path, fd);
  }

 private:
  std::string _target;
  std::string _link_text;
};

TEST_F(LinkTest, ALinkSwappedInDuringTheWriteIsNeitherFollowedNorReplaced) {
  WriteOldFile(kOldContent, 0644);
  const fs::path secret = _dir / "titkos";
  std::ofstream(secret, std::ios::binary) << "secret\n";
  ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
  CsereloLemez lemez(_path, secret.string());

  KimenetFogo capture;
  bool replaced = ReplaceFile(_path, kNewContent, lemez);
  capture.Finish();

  EXPECT_FALSE(replaced);
  EXPECT_EQ(capture.Stderr(),
            "Nem sikerult menteni: " + _path + " (" + std::strerror(ELOOP) + ")\n");
  EXPECT_EQ(Tree(), (std::map<std::string, std::string>{{"tetelek.dat", "-> " + secret.string()},
                                                        {"titkos", "secret\n"}}));
  EXPECT_EQ(ModeOf(secret.string()), 0600u);
}

}  // namespace
