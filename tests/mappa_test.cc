#include "mappa.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <tuple>

#include "ofd_nelkuli_lemez.h"
#include "szoveg.h"

namespace fs = std::filesystem;

namespace {

using Fajlok = std::map<std::string, std::string>;

constexpr const char* kCatalogue = "tetelek.dat";
constexpr const char* kOrders = "rendelesek.dat";

// Works in a scratch directory of its own, which is the current directory meanwhile: the
// shop directory is always the current one.
class MappaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(::testing::TempDir()) / "mappa_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    _dir = pattern;
    _previous = fs::current_path();
    fs::current_path(_dir);
  }
  void TearDown() override {
    fs::current_path(_previous);
    fs::remove_all(_dir);
  }

  static void Write(const std::string& name, std::string_view content) {
    std::ofstream(name, std::ios::binary) << content;
  }
  // Every file of the directory with its content; the lock file, which the first lock makes and
  // which stays, is left out.
  Fajlok Files() const {
    Fajlok files;
    for (const fs::directory_entry& entry : fs::directory_iterator(_dir)) {
      if (entry.path().filename() == kZarFile) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      files[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
  }
  static ino_t Inode(const std::string& name) {
    struct stat info;
    return stat(name.c_str(), &info) == 0 ? info.st_ino : 0;
  }

  fs::path _dir;
  fs::path _previous;
};

// A journal line as a run writes it: the new file, the data file it replaces, and the version of
// that data file now.
std::string NaploSor(const std::string& temp, const std::string& target) {
  std::string line = temp + ";" + target + ";";
  struct stat info;
  if (lstat(target.c_str(), &info) != 0) return line + "-;\n";
  for (long long number :
       {static_cast<long long>(info.st_dev), static_cast<long long>(info.st_ino),
        static_cast<long long>(info.st_size), static_cast<long long>(info.st_mtim.tv_sec),
        static_cast<long long>(info.st_mtim.tv_nsec)})
    line += std::to_string(number) + ";";
  return line + "\n";
}

UjTartalom Content(const char* path, const std::string& text, const Szoveg* current = nullptr) {
  return {path, [text](Kimenet& out) { out.Text().append(text); }, current};
}

// Standard error while it lives, as text.
class HibaFogo {
 public:
  HibaFogo() : _saved(dup(STDERR_FILENO)), _file(std::tmpfile()) {
    std::fflush(stderr);
    dup2(fileno(_file), STDERR_FILENO);
  }
  ~HibaFogo() { Finish(); }
  std::string Finish() {
    if (_saved >= 0) {
      std::fflush(stderr);
      dup2(_saved, STDERR_FILENO);
      close(_saved);
      _saved = -1;
      std::rewind(_file);
      for (int c; (c = std::fgetc(_file)) != EOF;) _text.push_back(static_cast<char>(c));
      std::fclose(_file);
    }
    return _text;
  }

 private:
  int _saved;
  std::FILE* _file;
  std::string _text;
};

// Whether another process holds the lock of the directory `dir` now: a write lock on its lock
// file that another open file description cannot take.
bool LockHeld(const std::string& dir) {
  int fd = open((fs::path(dir) / kZarFile).c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  bool held = fcntl(fd, F_OFD_SETLK, &whole) != 0 && (errno == EAGAIN || errno == EACCES);
  close(fd);
  return held;
}

TEST_F(MappaTest, CommitReplacesEveryChangedFileAndLeavesNothingBehind) {
  Write(kCatalogue, "old catalogue\n");
  Write(kOrders, "old orders\n");
  MappaZar zar;
  ASSERT_TRUE(CommitFiles({Content(kCatalogue, "new catalogue\n"), Content(kOrders, "new\n")}));
  EXPECT_EQ(Files(), (Fajlok{{kCatalogue, "new catalogue\n"}, {kOrders, "new\n"}}));
}

TEST_F(MappaTest, AFileWhoseTextStaysTheSameIsNotWritten) {
  const std::string same = "same text\n";
  Write(kCatalogue, same);
  Write(kOrders, "old orders\n");
  ino_t catalogue = Inode(kCatalogue);
  ino_t orders = Inode(kOrders);
  const Szoveg same_text(same);
  const Szoveg old_orders("old orders\n");
  MappaZar zar;
  // The text of the orders is a beginning of the old one, then longer: both differ.
  ASSERT_TRUE(
      CommitFiles({Content(kCatalogue, same, &same_text), Content(kOrders, "old", &old_orders)}));
  EXPECT_EQ(Inode(kCatalogue), catalogue);
  EXPECT_NE(Inode(kOrders), orders);
  EXPECT_EQ(Files(), (Fajlok{{kCatalogue, same}, {kOrders, "old"}}));
  ASSERT_TRUE(CommitFiles({Content(kOrders, "old plus more", &old_orders)}));
  EXPECT_EQ(Files()[kOrders], "old plus more");
}

// The journal a run was stopped after: the change has happened, and the next lock finishes it.
TEST_F(MappaTest, TheNextLockFinishesAChangeWhoseJournalIsInPlace) {
  Write(kCatalogue, "old catalogue\n");
  Write(kOrders, "old orders\n");
  Write("tetelek.dat.tmpAb12Cd", "new catalogue\n");
  // The orders were renamed already when the run stopped.
  Write(kNaploFile, NaploSor("tetelek.dat.tmpAb12Cd", kCatalogue) +
                        NaploSor("rendelesek.dat.tmpXy34Zw", kOrders));
  HibaFogo hibak;
  { MappaZar zar; }
  EXPECT_EQ(hibak.Finish(), "");
  EXPECT_EQ(Files(), (Fajlok{{kCatalogue, "new catalogue\n"}, {kOrders, "old orders\n"}}));
}

TEST_F(MappaTest, AJournalRenamesNothingButATemporaryFileOverItsOwnDataFile) {
  Write(kCatalogue, "catalogue\n");
  Write(kOrders, "orders\n");
  Write("tetelek.dat.tmpAb12Cd", "stray\n");
  Write("other", "other\n");
  Write(kNaploFile, NaploSor("other", kOrders) +                      // not a temporary file
                        NaploSor("tetelek.dat.tmpAb12Cd", kOrders) +  // made for another file
                        NaploSor("rendelesek.dat.tmp../..", kOrders) +
                        NaploSor("tetelek.dat.tmpAb12Cd", "../tetelek.dat") +
                        // no version recorded, as a journal of an older run has it
                        "tetelek.dat.tmpAb12Cd;tetelek.dat;\n");
  { MappaZar zar; }
  EXPECT_EQ(Files(), (Fajlok{{kCatalogue, "catalogue\n"},
                             {kOrders, "orders\n"},
                             {"tetelek.dat.tmpAb12Cd", "stray\n"},
                             {"other", "other\n"}}));
}

TEST_F(MappaTest, CleanUpRemovesOnlyTheTemporaryFilesOfStoppedWrites) {
  for (const char* name :
       {"felhasznalok.dat.tmpA1b2C3", "tetelek.dat.tmpzzzzzz", "rendelesek.dat.tmp000000",
        "mentes.naplo.tmpQwErTy", "mentes.zar.tmpAsDfGh", "rendelesek.dat", "rendelesek.dat.tmp",
        "rendelesek.dat.tmp1234567", "rendelesek.dat.tmp12345.", "masik.dat.tmpA1b2C3",
        "rendelesek.dat~", kZarFile})
    Write(name, "x");
  CleanUpMappa();
  EXPECT_TRUE(fs::exists(kZarFile));
  Fajlok left = Files();
  std::vector<std::string> names;
  for (const auto& [name, content] : left) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"masik.dat.tmpA1b2C3", "rendelesek.dat",
                                             "rendelesek.dat.tmp", "rendelesek.dat.tmp12345.",
                                             "rendelesek.dat.tmp1234567", "rendelesek.dat~"}));
}

TEST_F(MappaTest, TheLockKeepsOtherHoldersOut) {
  Write(kOrders, "");
  {
    MappaZar zar;
    EXPECT_EQ(zar.Error(), 0);
    EXPECT_TRUE(LockHeld("."));
  }
  EXPECT_FALSE(LockHeld("."));
  EXPECT_TRUE(fs::is_regular_file(kZarFile)) << "the lock file stays";
}

// Where the directory holds no data file, nor a journal, there is no shop to guard: neither the
// start's clean-up nor a lock makes a lock file there. A data file or a journal makes it a shop.
TEST_F(MappaTest, OutsideAShopNoLockFileIsMade) {
  Write("jegyzet.txt", "x");
  CleanUpMappa();
  {
    MappaZar zar;
    EXPECT_EQ(zar.Error(), 0);
  }
  EXPECT_FALSE(fs::exists(kZarFile));
  for (const char* shop_file : {kCatalogue, kNaploFile}) {
    SCOPED_TRACE(shop_file);
    Write(shop_file, "");
    {
      MappaZar zar;
      EXPECT_EQ(zar.Error(), 0);
      EXPECT_TRUE(LockHeld("."));
    }
    EXPECT_TRUE(fs::is_regular_file(kZarFile));
    fs::remove(shop_file);
    fs::remove(kZarFile);
  }
}

// A file system without locks: said once a run, and the writes go on.
TEST_F(MappaTest, WithoutLocksTheRunSaysSoOnceAndGoesOn) {
  class ZartalanLemez : public RendszerLemez {
   public:
    int Lock(const std::string&, int& fd, std::chrono::milliseconds) override {
      fd = -1;
      return ENOLCK;
    }
  } lemez;
  HibaFogo hibak;
  {
    MappaZar first(lemez);
    EXPECT_TRUE(CommitFiles({Content(kCatalogue, "a\n"), Content(kOrders, "b\n")}, lemez));
  }
  { MappaZar second(lemez); }
  std::string said = hibak.Finish();
  // Whether an earlier test of this process said it already is not known here: at most once.
  EXPECT_LE(std::count(said.begin(), said.end(), '\n'), 1) << said;
  if (!said.empty()) {
    EXPECT_NE(said.find(std::strerror(ENOLCK)), std::string::npos) << said;
  }
  EXPECT_EQ(Files(), (Fajlok{{kCatalogue, "a\n"}, {kOrders, "b\n"}}));
}

// The real disk, except that its N-th step fails.
class HibazoLemez : public RendszerLemez {
 public:
  explicit HibazoLemez(int failing_step) : _left(failing_step) {}

  int CreateTemp(const std::string& prefix, std::string& path, int& fd) override {
    return Fails() ? EIO : RendszerLemez::CreateTemp(prefix, path, fd);
  }
  int Write(int fd, std::string_view data) override {
    return Fails() ? EIO : RendszerLemez::Write(fd, data);
  }
  int CopyMode(const std::string& path, int fd) override {
    return Fails() ? EIO : RendszerLemez::CopyMode(path, fd);
  }
  int Sync(int fd) override { return Fails() ? EIO : RendszerLemez::Sync(fd); }
  int Rename(const std::string& from, const std::string& to) override {
    return Fails() ? EIO : RendszerLemez::Rename(from, to);
  }
  int SyncDir(const std::string& dir) override {
    return Fails() ? EIO : RendszerLemez::SyncDir(dir);
  }
  bool Failed() const { return _failed; }

 private:
  bool Fails() {
    _failed = _failed || --_left == 0;
    return _left == 0;
  }
  int _left;
  bool _failed = false;
};

// Whatever step fails, the two files hold both new texts or both old ones, and no temporary
// file is left once the next lock has been taken.
TEST_F(MappaTest, AFailureAtAnyStepLeavesBothFilesOldOrBothNew) {
  const Fajlok old_files = {{kCatalogue, "old catalogue\n"}, {kOrders, "old orders\n"}};
  const Fajlok new_files = {{kCatalogue, "new catalogue\n"}, {kOrders, "new orders\n"}};
  for (int step = 1;; ++step) {
    SCOPED_TRACE("failing step " + std::to_string(step));
    for (const auto& [name, content] : old_files) Write(name, content);
    HibazoLemez lemez(step);
    HibaFogo hibak;
    bool committed = CommitFiles(
        {Content(kCatalogue, new_files.at(kCatalogue)), Content(kOrders, new_files.at(kOrders))},
        lemez);
    std::string said = hibak.Finish();
    { MappaZar next; }
    Fajlok files = Files();
    EXPECT_TRUE(files == old_files || files == new_files) << testing::PrintToString(files);
    if (!lemez.Failed()) {
      EXPECT_TRUE(committed);
      EXPECT_EQ(files, new_files);
      break;
    }
    // A failure reported as one means nothing changed; once the journal is in place, the change
    // has happened, and the next lock finishes it.
    if (committed) {
      EXPECT_EQ(files, new_files);
      EXPECT_EQ(said, "");
    } else {
      EXPECT_EQ(files, old_files);
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
  }
}

// Every entry under the current directory, links not followed: its kind and content. The lock
// files are left out.
Fajlok Tree() {
  Fajlok tree;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(".")) {
    if (entry.path().filename() == kZarFile) continue;
    std::string name = entry.path().lexically_relative(".").string();
    if (entry.is_symlink()) {
      tree[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file() && entry.file_size() > (1 << 20)) {
      tree[name] = "<" + std::to_string(entry.file_size()) + " bytes>";  // a sparse one, say
    } else if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      tree[name] = std::string(std::istreambuf_iterator<char>(in), {});
    } else {
      tree[name] = entry.is_directory() ? "<dir>" : "<other>";
    }
  }
  return tree;
}

// Where a commit of two files meets a fault.
enum class Csapda {
  kNone,
  kWriteOfCatalogue,    // the catalogue's temporary file cannot be written
  kWriteOfOrders,       // the orders' one
  kGoneBeforeJournal,   // another process removes the new files while the journal is made
  kGoneAfterJournal,    // ... just after the journal is in place
  kGoneAtFirstRename,   // ... the catalogue's, as it is renamed
  kGoneAtSecondRename,  // ... the orders', as it is renamed, after the catalogue's rename
  kJournalDirectory,    // a directory named mentes.naplo
  kLockLost,            // the lock could not be had
};

// The real disk, with the fault of one case. It also checks that every rename and removal is
// made with the lock of its directory held.
class CsapdaLemez : public RendszerLemez {
 public:
  CsapdaLemez(Csapda where, int error) : _where(where), _error(error) {}

  int Write(int fd, std::string_view data) override {
    if ((_where == Csapda::kWriteOfCatalogue && fd == _catalogue_fd) ||
        (_where == Csapda::kWriteOfOrders && fd == _orders_fd))
      return _error;
    return RendszerLemez::Write(fd, data);
  }
  int CreateTemp(const std::string& prefix, std::string& path, int& fd) override {
    if (prefix.starts_with(kNaploFile) && _where == Csapda::kGoneBeforeJournal) RemoveNewFiles();
    int err = RendszerLemez::CreateTemp(prefix, path, fd);
    if (err) return err;
    if (prefix.starts_with(kCatalogue)) _catalogue_fd = fd;
    if (prefix.starts_with(kOrders)) _orders_fd = fd;
    if (!prefix.starts_with(kNaploFile)) _new_files.push_back(path);
    return 0;
  }
  int Rename(const std::string& from, const std::string& to) override {
    CheckLocked(to);
    if ((_where == Csapda::kGoneAtFirstRename && to == kCatalogue) ||
        (_where == Csapda::kGoneAtSecondRename && to == kOrders))
      fs::remove(from);
    int err = RendszerLemez::Rename(from, to);
    if (to == kNaploFile && _where == Csapda::kGoneAfterJournal) RemoveNewFiles();
    return err;
  }
  void Remove(const std::string& path) override {
    CheckLocked(path);
    RendszerLemez::Remove(path);
  }
  int Lock(const std::string& file, int& fd, std::chrono::milliseconds wait) override {
    int err = RendszerLemez::Lock(file, fd, wait);
    if (!err) _locked.insert(fs::canonical(DirectoryOf(file)));
    return err;
  }
  void Unlock(int fd) override {
    _locked.clear();  // the tests hold one directory's lock at a time
    RendszerLemez::Unlock(fd);
  }

  bool UnlockedStep() const { return _unlocked_step; }

 private:
  void RemoveNewFiles() {
    for (const std::string& path : _new_files) fs::remove(path);
  }
  void CheckLocked(const std::string& path) {
    if (!_locked.contains(fs::canonical(DirectoryOf(path)))) _unlocked_step = true;
  }

  Csapda _where;
  int _error;
  int _catalogue_fd = -1;
  int _orders_fd = -1;
  std::vector<std::string> _new_files;
  std::set<fs::path> _locked;
  bool _unlocked_step = false;
};

struct CommitEset {
  const char* _name;
  Csapda _where;
  int _error;           // of the fault, and the failure kept
  const char* _failed;  // the file the failure names
  bool _half = false;   // the catalogue replaced, the orders not
};

void PrintTo(const CommitEset& c, std::ostream* os) { *os << c._name; }

constexpr CommitEset kCommitEsetek[] = {
    {"TooLarge", Csapda::kWriteOfCatalogue, EFBIG, kCatalogue},
    {"DiskFull", Csapda::kWriteOfOrders, ENOSPC, kOrders},
    {"NewFileGoneBeforeTheJournal", Csapda::kGoneBeforeJournal, ENOENT, kCatalogue},
    {"NewFileGoneAfterTheJournal", Csapda::kGoneAfterJournal, ENOENT, kCatalogue},
    {"NewFileGoneAtItsRename", Csapda::kGoneAtFirstRename, ENOENT, kCatalogue},
    // Too late to take back: the change stays half made, and is never reported as saved.
    {"NewFileGoneAtTheSecondRename", Csapda::kGoneAtSecondRename, ENOENT, kOrders, true},
    {"JournalIsADirectory", Csapda::kJournalDirectory, EISDIR, kNaploFile},
    {"LockNotHad", Csapda::kLockLost, ETIMEDOUT, kCatalogue},
};

class CommitFault : public MappaTest, public ::testing::WithParamInterface<CommitEset> {};

// The fault is kept for the caller, nothing is printed under the lock, the files stay as they
// were, and nothing is left behind, not even after the next lock.
TEST_P(CommitFault, FailsAndLeavesTheFilesAsTheyWere) {
  const CommitEset& c = GetParam();
  Write(kCatalogue, "old catalogue\n");
  Write(kOrders, "old orders\n");
  if (c._where == Csapda::kJournalDirectory) fs::create_directory(kNaploFile);
  Fajlok before = Tree();
  CsapdaLemez lemez(c._where, c._error);

  HibaFogo hibak;
  MentesHiba hiba;
  bool committed;
  {
    MappaZar zar(lemez);
    if (c._where == Csapda::kLockLost) lemez.SetLockError(ETIMEDOUT);
    committed = CommitFiles(
        {Content(kCatalogue, "new catalogue\n"), Content(kOrders, "new orders\n")}, lemez, &hiba);
  }
  std::string said_under_lock = hibak.Finish();
  { MappaZar next(lemez); }

  EXPECT_FALSE(committed);
  EXPECT_EQ(hiba._path, c._failed);
  EXPECT_EQ(hiba._err, c._error) << std::strerror(hiba._err);
  // A directory in the journal's place is said to be no journal once, when the lock is released.
  if (c._where != Csapda::kJournalDirectory) {
    EXPECT_EQ(said_under_lock, "");
  }
  Fajlok expected = before;
  if (c._half) expected[kCatalogue] = "new catalogue\n";
  EXPECT_EQ(Tree(), expected);
  EXPECT_FALSE(lemez.UnlockedStep());
}

INSTANTIATE_TEST_SUITE_P(EachFault, CommitFault, ::testing::ValuesIn(kCommitEsetek),
                         [](const ::testing::TestParamInfo<CommitEset>& info) {
                           return std::string(info.param._name);
                         });

// What a stopped run's journal finds at the next lock.
enum class Naplohelyzet {
  kAsLeft,               // everything as the run left it
  kCatalogueEdited,      // the catalogue replaced by the owner since
  kCatalogueTouched,     // written in place: same inode, another time and size
  kTempIsAFifo,          // the catalogue's new file is a FIFO
  kTempIsALink,          // ... a link to a file elsewhere
  kJournalIsADirectory,  // what lies in the journal's place
  kJournalIsAFifo,
  kJournalIsALink,
  kJournalTooLarge,  // a valid journal, padded past 64 KiB
  kJournalSparse,    // a valid journal, then a hole of 8 GiB
};

struct NaploEset {
  const char* _name;
  Naplohelyzet _how;
  bool _catalogue_renamed;
  bool _orders_renamed;
  const char* _said;  // what the one line of standard error holds, or null for no line
};

void PrintTo(const NaploEset& c, std::ostream* os) { *os << c._name; }

constexpr NaploEset kNaploEsetek[] = {
    {"AsLeft", Naplohelyzet::kAsLeft, true, true, nullptr},
    {"CatalogueReplacedSince", Naplohelyzet::kCatalogueEdited, false, true,
     "A tetelek.dat a megszakadt mentes ota megvaltozott, nem irjuk felul.\n"},
    {"CatalogueWrittenInPlaceSince", Naplohelyzet::kCatalogueTouched, false, true,
     "A tetelek.dat a megszakadt mentes ota megvaltozott, nem irjuk felul.\n"},
    {"TempIsAFifo", Naplohelyzet::kTempIsAFifo, false, true,
     "A mentes.naplo altal nevezett tetelek.dat.tmpAb12Cd nem szabalyos fajl, nem nevezzuk at.\n"},
    {"TempIsALink", Naplohelyzet::kTempIsALink, false, true,
     "A mentes.naplo altal nevezett tetelek.dat.tmpAb12Cd nem szabalyos fajl, nem nevezzuk at.\n"},
    {"JournalIsADirectory", Naplohelyzet::kJournalIsADirectory, false, false,
     "A mentes.naplo nem naplo (nem szabalyos fajl), figyelmen kivul hagyjuk.\n"},
    {"JournalIsAFifo", Naplohelyzet::kJournalIsAFifo, false, false,
     "A mentes.naplo nem naplo (nem szabalyos fajl), figyelmen kivul hagyjuk.\n"},
    {"JournalIsALink", Naplohelyzet::kJournalIsALink, false, false,
     "A mentes.naplo nem naplo (nem szabalyos fajl), figyelmen kivul hagyjuk.\n"},
    {"JournalTooLarge", Naplohelyzet::kJournalTooLarge, false, false,
     "A mentes.naplo nem naplo (64 KiB-nal nagyobb), figyelmen kivul hagyjuk.\n"},
    {"JournalSparse", Naplohelyzet::kJournalSparse, false, false,
     "A mentes.naplo nem naplo (64 KiB-nal nagyobb), figyelmen kivul hagyjuk.\n"},
};

class NaploRecovery : public MappaTest, public ::testing::WithParamInterface<NaploEset> {
 protected:
  static constexpr const char* kCatalogueTemp = "tetelek.dat.tmpAb12Cd";
  static constexpr const char* kOrdersTemp = "rendelesek.dat.tmpXy34Zw";

  // A run stopped with its journal in place, then the case's change.
  void Prepare(Naplohelyzet how) {
    Write(kCatalogue, "old catalogue\n");
    Write(kOrders, "old orders\n");
    Write(kCatalogueTemp, "new catalogue\n");
    Write(kOrdersTemp, "new orders\n");
    std::string journal = NaploSor(kCatalogueTemp, kCatalogue) + NaploSor(kOrdersTemp, kOrders);
    Write(kNaploFile, journal);
    fs::create_directory("mashol");
    Write("mashol/masik", "elsewhere\n");
    switch (how) {
      case Naplohelyzet::kAsLeft:
        break;
      case Naplohelyzet::kCatalogueEdited:
        Write("szerkesztett", "edited catalogue\n");
        fs::rename("szerkesztett", kCatalogue);
        break;
      case Naplohelyzet::kCatalogueTouched: {
        std::ofstream(kCatalogue, std::ios::binary | std::ios::app) << "one more line\n";
        break;
      }
      case Naplohelyzet::kTempIsAFifo:
        fs::remove(kCatalogueTemp);
        ASSERT_EQ(mkfifo(kCatalogueTemp, 0644), 0);
        break;
      case Naplohelyzet::kTempIsALink:
        fs::remove(kCatalogueTemp);
        fs::create_symlink("mashol/masik", kCatalogueTemp);
        break;
      case Naplohelyzet::kJournalIsADirectory:
        fs::remove(kNaploFile);
        fs::create_directory(kNaploFile);
        break;
      case Naplohelyzet::kJournalIsAFifo:
        fs::remove(kNaploFile);
        ASSERT_EQ(mkfifo(kNaploFile, 0644), 0);
        break;
      case Naplohelyzet::kJournalIsALink:
        Write("mashol/naplo", journal);
        fs::remove(kNaploFile);
        fs::create_symlink("mashol/naplo", kNaploFile);
        break;
      case Naplohelyzet::kJournalTooLarge:
        Write(kNaploFile, journal + std::string(64 * 1024, '\n'));
        break;
      case Naplohelyzet::kJournalSparse: {
        int fd = open(kNaploFile, O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, off_t(8) << 30), 0) << std::strerror(errno);
        close(fd);
        break;
      }
    }
  }
};

TEST_P(NaploRecovery, RenamesOnlyRegularNewFilesOverUnchangedFiles) {
  const NaploEset& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Prepare(c._how));
  Fajlok before = Tree();

  HibaFogo hibak;
  { MappaZar zar; }
  std::string said = hibak.Finish();

  // A journal that is no journal is not read: everything stays. Otherwise every new file goes,
  // renamed or removed, and the journal with them.
  Fajlok expected = before;
  const bool read =
      c._said == nullptr || std::string_view(c._said).find(" nem naplo ") == std::string_view::npos;
  if (read) {
    for (auto [renamed, temp, target] :
         {std::tuple(c._catalogue_renamed, kCatalogueTemp, kCatalogue),
          std::tuple(c._orders_renamed, kOrdersTemp, kOrders)}) {
      if (renamed) expected[target] = expected[temp];
      expected.erase(temp);
    }
    expected.erase(kNaploFile);
  }
  EXPECT_EQ(Tree(), expected);
  EXPECT_EQ(said, c._said == nullptr ? "" : c._said);
}

INSTANTIATE_TEST_SUITE_P(EachCase, NaploRecovery, ::testing::ValuesIn(kNaploEsetek),
                         [](const ::testing::TestParamInfo<NaploEset>& info) {
                           return std::string(info.param._name);
                         });

using std::chrono::milliseconds;

// The real disk with a clock of its own, on which the lock of one directory is held by another
// process until that clock reaches a given time. A wait moves the clock on instead of taking
// time. It also watches that no lock is waited for while one is held, and that nothing is
// printed to standard error while one is held.
class VarakozoLemez : public RendszerLemez {
 public:
  VarakozoLemez(std::string busy_dir, milliseconds busy_for, int lock_error = 0)
      : _busy(fs::canonical(busy_dir)), _free_at(busy_for), _lock_error(lock_error) {}

  int Lock(const std::string& file, int& fd, milliseconds wait) override {
    if (wait > milliseconds(0) && _held > 0) _waited_holding = true;
    if (fs::canonical(DirectoryOf(file)) == _busy) {
      if (_lock_error) return _lock_error;
      if (_now < _free_at) {
        if (wait != kVarasKorlatlan && _free_at - _now > wait) {
          _now += wait;
          return EWOULDBLOCK;
        }
        _now = _free_at;
      }
    }
    int err = RendszerLemez::Lock(file, fd, milliseconds(0));
    if (!err && _held++ == 0) _stderr_at_lock = StderrSize();
    return err;
  }
  void Unlock(int fd) override {
    if (--_held == 0 && StderrSize() != _stderr_at_lock) _printed_holding = true;
    RendszerLemez::Unlock(fd);
  }
  std::chrono::steady_clock::time_point Now() override {
    return std::chrono::steady_clock::time_point() + _now;
  }

  milliseconds Waited() const { return _now; }
  bool WaitedHolding() const { return _waited_holding; }
  bool PrintedHolding() const { return _printed_holding; }

 private:
  static off_t StderrSize() {
    struct stat info;
    return fstat(STDERR_FILENO, &info) == 0 ? info.st_size : -1;
  }

  fs::path _busy;
  milliseconds _free_at;
  int _lock_error;
  milliseconds _now{0};
  int _held = 0;
  off_t _stderr_at_lock = 0;
  bool _waited_holding = false;
  bool _printed_holding = false;
};

constexpr const char* kWaiting = "A bolt mappajat egy masik futas hasznalja, varunk...\n";

struct VarasEset {
  const char* _name;
  milliseconds _busy_for;
  ZarVaras _varas;
  int _error;  // what Error() gives
  bool _said_waiting;
};

void PrintTo(const VarasEset& c, std::ostream* os) { *os << c._name; }

constexpr VarasEset kVarasok[] = {
    {"Free", milliseconds(0), ZarVaras::kIrashoz, 0, false},
    {"HalfASecond", milliseconds(500), ZarVaras::kIrashoz, 0, false},
    {"ASecondAndAHalf", milliseconds(1500), ZarVaras::kIrashoz, 0, true},
    {"TwentyNineSeconds", milliseconds(29000), ZarVaras::kIrashoz, 0, true},
    {"ThirtyOneSecondsAtAWrite", milliseconds(31000), ZarVaras::kIrashoz, ETIMEDOUT, true},
    {"ThirtyOneSecondsAtStart", milliseconds(31000), ZarVaras::kKorlatlan, 0, true},
    {"AnHourAtStart", milliseconds(3600000), ZarVaras::kKorlatlan, 0, true},
};

// The shop whose catalogue is a link into a directory of its own, so that a write locks two
// directories; the one that another process holds is the shop's (false) or the link's (true).
class LockWait : public MappaTest,
                 public ::testing::WithParamInterface<std::tuple<VarasEset, bool>> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MappaTest::SetUp());
    fs::create_directory("kozos");
    Write("kozos/tetelek.dat", "old catalogue\n");
    fs::create_symlink("kozos/tetelek.dat", kCatalogue);
    Write(kOrders, "old orders\n");
    // A stopped run's journal, which only a lock that was had finishes.
    Write("kozos/tetelek.dat.tmpAb12Cd", "new catalogue\n");
    Write(kNaploFile, NaploSor("kozos/tetelek.dat.tmpAb12Cd", "kozos/tetelek.dat"));
  }
};

TEST_P(LockWait, SaysSoAfterASecondAndGivesUpOnlyAtAWrite) {
  const auto& [c, busy_link_target] = GetParam();
  VarakozoLemez lemez(busy_link_target ? "kozos" : ".", c._busy_for);

  HibaFogo hibak;
  int error;
  bool committed;
  {
    MappaZar zar(lemez, c._varas);
    error = zar.Error();
    committed = CommitFiles({Content(kOrders, "new orders\n")}, lemez);
  }
  std::string said = hibak.Finish();

  EXPECT_EQ(error, c._error) << std::strerror(error);
  std::string expected_said = c._said_waiting ? kWaiting : "";
  if (c._error)
    expected_said +=
        "Nem sikerult menteni: rendelesek.dat (" + std::string(std::strerror(c._error)) + ")\n";
  EXPECT_EQ(said, expected_said);
  EXPECT_EQ(committed, c._error == 0);
  Fajlok files = Tree();
  // Without the lock nothing is replayed or written, and no temporary file is made.
  EXPECT_EQ(files[kOrders], c._error ? "old orders\n" : "new orders\n");
  EXPECT_EQ(files["kozos/tetelek.dat"], c._error ? "old catalogue\n" : "new catalogue\n");
  EXPECT_EQ(files.contains(kNaploFile), c._error != 0);
  EXPECT_EQ(files.size(), c._error ? 6u : 4u) << testing::PrintToString(files);
  if (c._varas == ZarVaras::kIrashoz) {
    EXPECT_LE(lemez.Waited(), milliseconds(30000));
  }
  EXPECT_FALSE(lemez.WaitedHolding());
  EXPECT_FALSE(lemez.PrintedHolding());
}

INSTANTIATE_TEST_SUITE_P(EachWait, LockWait,
                         ::testing::Combine(::testing::ValuesIn(kVarasok), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<LockWait::ParamType>& info) {
                           return std::string(std::get<0>(info.param)._name) +
                                  (std::get<1>(info.param) ? "_LinkTarget" : "_Shop");
                         });

// A lock call that fails, unlike a file system without locks, fails every write under it.
TEST_F(MappaTest, ALockThatFailsFailsTheWriteAndReplaysNothing) {
  Write(kCatalogue, "old catalogue\n");
  Write(kOrders, "old orders\n");
  Write("tetelek.dat.tmpAb12Cd", "new catalogue\n");
  Write(kNaploFile, NaploSor("tetelek.dat.tmpAb12Cd", kCatalogue));
  Fajlok before = Tree();
  VarakozoLemez lemez(".", milliseconds(0), EACCES);

  HibaFogo hibak;
  int error;
  MentesHiba hiba;
  bool committed;
  {
    MappaZar zar(lemez);
    error = zar.Error();
    committed = CommitFiles({Content(kOrders, "new orders\n")}, lemez, &hiba);
  }
  { CleanUpMappa(lemez); }

  EXPECT_EQ(error, EACCES);
  EXPECT_FALSE(committed);
  EXPECT_EQ(hiba._err, EACCES);
  EXPECT_EQ(hibak.Finish(), "");
  EXPECT_EQ(Tree(), before);
}

// A journal's messages wait until the lock is released.
TEST_F(MappaTest, NothingIsPrintedWhileTheLockIsHeld) {
  Write(kCatalogue, "old catalogue\n");
  Write("tetelek.dat.tmpAb12Cd", "new catalogue\n");
  Write(kNaploFile, NaploSor("tetelek.dat.tmpAb12Cd", kCatalogue));
  Write(kCatalogue, "edited since\n");
  VarakozoLemez lemez(".", milliseconds(0));
  HibaFogo hibak;
  { MappaZar zar(lemez); }
  EXPECT_EQ(hibak.Finish(),
            "A tetelek.dat a megszakadt mentes ota megvaltozott, nem irjuk felul.\n");
  EXPECT_FALSE(lemez.PrintedHolding());
}

// The start waits for the lock only when a stopped run left something to clean up: a customer
// who starts while another run holds the lock for long does not wait for nothing.
TEST_F(MappaTest, TheStartTakesTheLockOnlyWhenSomethingIsLeft) {
  struct {
    const char* _left;  // what a stopped run left, or null
    bool _waits;
  } const cases[] = {{nullptr, false},
                     {"rendelesek.dat.tmpAb12Cd", true},
                     {"mentes.naplo.tmpAb12Cd", true},
                     {"mentes.zar.tmpAb12Cd", true},
                     {kNaploFile, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c._left == nullptr ? "nothing" : c._left);
    Write(kOrders, "orders\n");
    if (c._left != nullptr) Write(c._left, "");
    VarakozoLemez lemez(".", milliseconds(3600000));
    HibaFogo hibak;
    CleanUpMappa(lemez);
    EXPECT_EQ(lemez.Waited(), milliseconds(c._waits ? 3600000 : 0));
    EXPECT_EQ(hibak.Finish(), c._waits ? kWaiting : "");
    EXPECT_EQ(Files(), (Fajlok{{kOrders, "orders\n"}}));
  }
}

// Two shops whose catalogues are links to one file: a write of either holds the lock of the
// file's directory too, and the clean-up at start removes a temporary file there only with it.
TEST_F(MappaTest, TheLockOfALinkTargetsDirectoryIsHeldAndGuardsItsTemporaryFiles) {
  fs::create_directory("kozos");
  Write("kozos/tetelek.dat", "shared catalogue\n");
  fs::create_symlink("kozos/tetelek.dat", kCatalogue);
  Write("kozos/tetelek.dat.tmpAb12Cd", "another shop's write under way\n");
  RendszerLemez disk;
  int other = -1;
  ASSERT_EQ(disk.Lock("kozos/mentes.zar", other, milliseconds(0)), 0);
  // The other shop's run releases its lock after 300 ms; until then the clean-up must wait.
  std::thread other_run([&disk, other] {
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_TRUE(fs::exists("kozos/tetelek.dat.tmpAb12Cd"));
    disk.Unlock(other);
  });
  CleanUpMappa();
  other_run.join();
  EXPECT_FALSE(fs::exists("kozos/tetelek.dat.tmpAb12Cd"));
  {
    MappaZar zar;
    EXPECT_TRUE(LockHeld("kozos"));
    EXPECT_TRUE(LockHeld("."));
  }
  EXPECT_FALSE(LockHeld("kozos"));
}

// Whether another process finds the lock file `file` locked: a process of its own, since a lock
// of this process's kind would not keep this process out, and a descriptor of the file opened
// and closed here would drop it.
bool LockedForOthers(const std::string& file) {
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    int fd = -1;
    _exit(RendszerLemez().Lock(file, fd, milliseconds(0)) == EWOULDBLOCK ? 0 : 1);
  }
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Without open-file-description locks the classic lock of the process serves, in the shop and in
// a link's directory alike, and holds while the run reads and writes the data files, until it is
// released.
TEST_F(MappaTest, WithoutOpenFileDescriptionLocksTheClassicLockServes) {
  fs::create_directory("kozos");
  Write("kozos/tetelek.dat", "old catalogue\n");
  fs::create_symlink("kozos/tetelek.dat", kCatalogue);
  Write(kOrders, "old orders\n");
  OfdNelkuliLemez lemez;
  HibaFogo hibak;
  {
    MappaZar zar(lemez);
    EXPECT_EQ(zar.Error(), 0) << std::strerror(zar.Error());
    EXPECT_TRUE(LockedForOthers(kZarFile));
    EXPECT_TRUE(LockedForOthers("kozos/mentes.zar"));
    EXPECT_TRUE(ReadFile(kCatalogue).has_value());
    EXPECT_TRUE(CommitFiles(
        {Content(kCatalogue, "new catalogue\n"), Content(kOrders, "new orders\n")}, lemez));
    EXPECT_TRUE(LockedForOthers(kZarFile)) << "lost while the files were read and written";
    EXPECT_TRUE(LockedForOthers("kozos/mentes.zar"));
  }
  EXPECT_FALSE(LockedForOthers(kZarFile));
  EXPECT_FALSE(LockedForOthers("kozos/mentes.zar"));
  EXPECT_EQ(hibak.Finish(), "");
  EXPECT_EQ(ReadFile(kOrders), "new orders\n");
  EXPECT_EQ(ReadFile(kCatalogue), "new catalogue\n");
}

// When no lock call works at all, the write fails and its line names the lock file, not the
// data file, which is not at fault.
TEST_F(MappaTest, ALockThatCannotBeTakenNamesTheLockFile) {
  Write(kOrders, "old orders\n");
  OfdNelkuliLemez lemez(true);
  MentesHiba hiba;
  {
    MappaZar zar(lemez);
    EXPECT_EQ(zar.Error(), EINVAL);
    EXPECT_FALSE(CommitFiles({Content(kOrders, "new orders\n")}, lemez, &hiba));
  }
  EXPECT_EQ(hiba._path, kZarFile);
  EXPECT_EQ(hiba._err, EINVAL);
  EXPECT_EQ(Files()[kOrders], "old orders\n");
}

constexpr uid_t kOther = 65534;
constexpr gid_t kShopGroup = 100;

// A directory's mode, and the mode of the lock file that the first lock makes in it.
struct ZarfajlEset {
  const char* _name;
  mode_t _dir_mode;
  mode_t _file_mode;
};

void PrintTo(const ZarfajlEset& c, std::ostream* os) { *os << c._name; }

constexpr ZarfajlEset kZarfajlok[] = {
    {"OwnerWrites", 0755, 0600},
    {"OwnerAndGroupWrite", 0775, 0660},
    {"GroupWrites", 0570, 0060},
    {"EveryoneWrites", 0777, 0666},
    {"SharedSticky", 01777, 0666},
    {"GroupAndOthersWrite", 0733, 0666},
    // Without the search bit a class cannot make or open files in the directory.
    {"GroupWritesWithoutSearch", 0760, 0600},
};

class LockFileMade : public MappaTest, public ::testing::WithParamInterface<ZarfajlEset> {};

// Readable and writable for exactly the classes that may write the directory, whatever the
// umask, and with the directory's group (and as root, its owner).
TEST_P(LockFileMade, OnlyForThoseWhoMayWriteTheDirectory) {
  const ZarfajlEset& c = GetParam();
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(".", kOther, kShopGroup), 0) << std::strerror(errno);
  }
  const mode_t old_mask = umask(077);
  Write(kOrders, "");  // a shop, where the first lock makes the lock file
  ASSERT_EQ(chmod(".", c._dir_mode), 0);
  int error;
  {
    MappaZar zar;
    error = zar.Error();
  }
  umask(old_mask);
  chmod(".", 0700);

  EXPECT_EQ(error, 0) << std::strerror(error);
  struct stat dir;
  struct stat made;
  ASSERT_EQ(stat(".", &dir), 0);
  ASSERT_EQ(lstat(kZarFile, &made), 0) << std::strerror(errno);
  EXPECT_TRUE(S_ISREG(made.st_mode));
  EXPECT_EQ(made.st_mode & 07777, c._file_mode);
  EXPECT_EQ(made.st_gid, dir.st_gid);
  EXPECT_EQ(made.st_uid, root ? kOther : geteuid());
  EXPECT_EQ(Files(), (Fajlok{{kOrders, ""}})) << "a temporary file was left";
}

INSTANTIATE_TEST_SUITE_P(EachDirectory, LockFileMade, ::testing::ValuesIn(kZarfajlok),
                         [](const ::testing::TestParamInfo<ZarfajlEset>& info) {
                           return std::string(info.param._name);
                         });

// A lock file that a class may open which may not write the directory (as a umask of 0 leaves
// it, before the directory was narrowed) is narrowed at the next lock by its owner, to the
// classes that may write the directory, and the lock works.
TEST_F(MappaTest, ALockFileOpenToOthersIsNarrowedByItsOwner) {
  struct {
    mode_t _dir;
    mode_t _before;
    mode_t _after;
  } const cases[] = {{0755, 0666, 0600}, {0775, 0666, 0660}, {0775, 0604, 0600},
                     {0700, 0622, 0600}, {0755, 0755, 0600}, {0775, 0640, 0640},
                     {0777, 0666, 0666}, {0755, 0600, 0600}};
  Write(kOrders, "orders\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c._dir << " " << c._before);
    Write(kZarFile, "");
    ASSERT_EQ(chmod(kZarFile, c._before), 0);
    ASSERT_EQ(chmod(".", c._dir), 0);
    int error;
    bool committed;
    {
      MappaZar zar;
      error = zar.Error();
      committed = CommitFiles({Content(kOrders, "new orders\n")});
    }
    chmod(".", 0700);
    struct stat after;
    ASSERT_EQ(stat(kZarFile, &after), 0);
    EXPECT_EQ(error, 0) << std::strerror(error);
    EXPECT_TRUE(committed);
    EXPECT_EQ(after.st_mode & 07777, c._after);
    fs::remove(kZarFile);
  }
}

// Something else than a lock file in its place: the lock cannot be had, and no write is made.
TEST_F(MappaTest, ALinkOrAFifoInTheLockFilesPlaceFailsTheWrite) {
  Write("mashol", "");
  for (int kind = 0; kind < 2; ++kind) {
    SCOPED_TRACE(kind == 0 ? "link" : "FIFO");
    fs::remove(kZarFile);
    if (kind == 0)
      fs::create_symlink("mashol", kZarFile);
    else
      ASSERT_EQ(mkfifo(kZarFile, 0666), 0);
    MentesHiba hiba;
    bool committed;
    int error;
    {
      MappaZar zar;
      error = zar.Error();
      committed = CommitFiles({Content(kOrders, "new\n")}, ProgramLemez(), &hiba);
    }
    EXPECT_EQ(error, kind == 0 ? ELOOP : EINVAL) << std::strerror(error);
    EXPECT_FALSE(committed);
    EXPECT_EQ(hiba._err, error);
    EXPECT_EQ(Files(), (Fajlok{{"mashol", ""}}));
  }
}

// What a user who may only read the shop directory gets of its lock: the lock file, missing
// (it cannot be made) or there with the given mode.
struct OlvasoEset {
  const char* _name;
  bool _exists;
  mode_t _file_mode;
};

void PrintTo(const OlvasoEset& c, std::ostream* os) { *os << c._name; }

constexpr OlvasoEset kOlvasok[] = {
    {"LockFileMissing", false, 0},
    {"LockFileOfTheOwner", true, 0600},
    {"LockFileReadableByAll", true, 0644},
};

class ReaderOfTheShop : public MappaTest, public ::testing::WithParamInterface<OlvasoEset> {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
    ASSERT_NO_FATAL_FAILURE(MappaTest::SetUp());
  }
};

// So a reader cannot keep the customers waiting, as it could with a lock on the directory.
TEST_P(ReaderOfTheShop, CannotHoldTheLockAndItsWriteFails) {
  const OlvasoEset& c = GetParam();
  ASSERT_EQ(chmod(".", 0755), 0);
  fs::permissions(_dir.parent_path(), fs::perms::others_exec, fs::perm_options::add);
  Write(kOrders, "old orders\n");
  ASSERT_EQ(chmod(kOrders, 0666), 0);  // the reader could even write the file itself
  if (c._exists) {
    Write(kZarFile, "");
    ASSERT_EQ(chmod(kZarFile, c._file_mode), 0);
  }
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    if (setgid(kOther) != 0 || setuid(kOther) != 0) _exit(100);
    MappaZar zar;
    MentesHiba hiba;
    bool committed = CommitFiles({Content(kOrders, "new\n")}, ProgramLemez(), &hiba);
    _exit(committed || hiba._err != zar.Error() ? 101 : zar.Error());
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), EACCES);
  EXPECT_EQ(Files()[kOrders], "old orders\n");
  // The owner's lock works as ever.
  MappaZar zar;
  EXPECT_EQ(zar.Error(), 0);
  EXPECT_TRUE(CommitFiles({Content(kOrders, "owner's\n")}));
}

INSTANTIATE_TEST_SUITE_P(EachLockFile, ReaderOfTheShop, ::testing::ValuesIn(kOlvasok),
                         [](const ::testing::TestParamInfo<OlvasoEset>& info) {
                           return std::string(info.param._name);
                         });

}  // namespace
