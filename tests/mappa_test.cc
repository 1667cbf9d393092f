#include "mappa.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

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
  // Every file of the directory with its content.
  Fajlok Files() const {
    Fajlok files;
    for (const fs::directory_entry& entry : fs::directory_iterator(_dir)) {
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

UjTartalom Content(const char* path, const std::string& text,
                   const std::string* current = nullptr) {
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
  const std::string old_orders = "old orders\n";
  MappaZar zar;
  // The text of the orders is a beginning of the old one, then longer: both differ.
  ASSERT_TRUE(
      CommitFiles({Content(kCatalogue, same, &same), Content(kOrders, "old", &old_orders)}));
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
  Write(kNaploFile,
        "tetelek.dat.tmpAb12Cd;tetelek.dat;\n"
        "rendelesek.dat.tmpXy34Zw;rendelesek.dat;\n");
  { MappaZar zar; }
  EXPECT_EQ(Files(), (Fajlok{{kCatalogue, "new catalogue\n"}, {kOrders, "old orders\n"}}));
}

TEST_F(MappaTest, AJournalRenamesNothingButATemporaryFileOverItsOwnDataFile) {
  Write(kCatalogue, "catalogue\n");
  Write(kOrders, "orders\n");
  Write("tetelek.dat.tmpAb12Cd", "stray\n");
  Write("other", "other\n");
  Write(kNaploFile,
        "other;rendelesek.dat;\n"                  // not a temporary file
        "tetelek.dat.tmpAb12Cd;rendelesek.dat;\n"  // made for another file
        "rendelesek.dat.tmp../..;rendelesek.dat;\n"
        "tetelek.dat.tmpAb12Cd;../tetelek.dat;\n");
  { MappaZar zar; }
  EXPECT_EQ(Files(), (Fajlok{{kCatalogue, "catalogue\n"},
                             {kOrders, "orders\n"},
                             {"tetelek.dat.tmpAb12Cd", "stray\n"},
                             {"other", "other\n"}}));
}

TEST_F(MappaTest, CleanUpRemovesOnlyTheTemporaryFilesOfStoppedWrites) {
  for (const char* name : {"felhasznalok.dat.tmpA1b2C3", "tetelek.dat.tmpzzzzzz",
                           "rendelesek.dat.tmp000000", "mentes.naplo.tmpQwErTy", "rendelesek.dat",
                           "rendelesek.dat.tmp", "rendelesek.dat.tmp1234567",
                           "rendelesek.dat.tmp12345.", "masik.dat.tmpA1b2C3", "rendelesek.dat~"})
    Write(name, "x");
  CleanUpMappa();
  Fajlok left = Files();
  std::vector<std::string> names;
  for (const auto& [name, content] : left) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"masik.dat.tmpA1b2C3", "rendelesek.dat",
                                             "rendelesek.dat.tmp", "rendelesek.dat.tmp12345.",
                                             "rendelesek.dat.tmp1234567", "rendelesek.dat~"}));
}

TEST_F(MappaTest, TheLockKeepsOtherHoldersOut) {
  int other = open(".", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(other, 0);
  {
    MappaZar zar;
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
  }
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  close(other);
}

// A file system without locks: said once a run, and the writes go on.
TEST_F(MappaTest, WithoutLocksTheRunSaysSoOnceAndGoesOn) {
  class ZartalanLemez : public RendszerLemez {
   public:
    int Lock(const std::string&, int& fd) override {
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
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    // A failure reported as one means nothing changed.
    if (!committed) {
      EXPECT_EQ(files, old_files);
    }
  }
}

}  // namespace
