// Whole runs around the shop's lock: another process that holds it for a moment or for longer
// than a write waits, at a write and at start; two shops whose catalogues are links to one
// file; a lock file whose mode lets others open it; and a kernel without open-file-description
// locks.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fajl.h"
#include "futtatas.h"
#include "jogok.h"
#include "mappa.h"
#include "ofd_nelkuli_lemez.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view kWaiting = "A bolt mappajat egy masik futas hasznalja, varunk...\n";

// The catalogue of the small shop after one coffee was ordered, and that order.
constexpr std::string_view kCatalogueAfterOne =
    "t;Kave 250g;Elelmiszer;1890;39;\n"
    "t;Bogre;Haztartas;1500;12;\n"
    "t;Teaszuro;Haztartas;650;8;\n"
    "sz;Gravirozas;Szolgaltatas;2500;10;\n";
constexpr std::string_view kNewOrder = "3;anna;1;h;\nKave 250g;1;\n";

// The lock of a directory, held by this process, which is another process than the runs'.
class Zar {
 public:
  explicit Zar(const fs::path& dir) {
    if (int err = RendszerLemez().Lock((dir / kZarFile).string(), _fd, kVarasKorlatlan))
      ADD_FAILURE() << "cannot lock " << dir << ": " << std::strerror(err);
  }
  ~Zar() { Release(); }
  Zar(const Zar&) = delete;
  Zar& operator=(const Zar&) = delete;

  void Release() {
    if (_fd >= 0) RendszerLemez().Unlock(_fd);
    _fd = -1;
  }

 private:
  int _fd = -1;
};

// A run of anna in the small shop of `dir`, logged in and in a new order with one coffee in
// its cart, so that the next answer, "4", writes.
FutoProgram OrderReadyToSubmit(const fs::path& dir) {
  FutoProgram anna = FutoProgram::WithPipes({dir});
  EXPECT_TRUE(anna.WaitFor(kLoginPrompt));
  anna.Send("b\nanna\ntitok\n1\n1\n1\n1\n");
  EXPECT_TRUE(anna.WaitFor(kQuantityPrompt));
  anna.Send("1\n");
  EXPECT_TRUE(anna.WaitFor(kEditorPrompt));
  return anna;
}

std::string Catalogue(const Munkakonyvtar& dir) { return dir.Files()["tetelek.dat"]; }

TEST(ZarTest, AWriteWaitsForALockHeldAMomentAndSaysSo) {
  ASSERT_FALSE(ProgramPath().empty()) << "give the program's path as the argument";
  Munkakonyvtar dir;
  WriteSmallShop(dir);
  const std::string before = Catalogue(dir);
  FutoProgram anna = OrderReadyToSubmit(dir.Path());
  Zar zar(dir.Path());
  anna.Send("4\n");
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(Catalogue(dir), before) << "written without the lock";
  zar.Release();
  ASSERT_TRUE(anna.WaitFor(kMenuPrompt));
  anna.Send("0\n");
  Eredmeny run = anna.Finish();

  EXPECT_EQ(DescribeWaitStatus(run._wait_status), "exited with 0");
  EXPECT_EQ(run._stderr, kWaiting);
  EXPECT_EQ(Catalogue(dir), kCatalogueAfterOne);
  EXPECT_NE(dir.Files()["rendelesek.dat"].find(kNewOrder), std::string::npos);
  EXPECT_EQ(dir.Files().size(), 3u);
}

// 30 s at most: then the write fails like any failed write, and the run goes on.
TEST(ZarTest, AWriteGivesUpALockNotHadIn30Seconds) {
  ASSERT_FALSE(ProgramPath().empty()) << "give the program's path as the argument";
  Munkakonyvtar dir;
  WriteSmallShop(dir);
  std::map<std::string, std::string> before = dir.Files();
  FutoProgram anna = OrderReadyToSubmit(dir.Path());
  Zar zar(dir.Path());
  auto start = std::chrono::steady_clock::now();
  anna.Send("4\n");
  ASSERT_TRUE(anna.WaitFor(kMenuPrompt, 40s));
  auto waited = std::chrono::steady_clock::now() - start;
  std::map<std::string, std::string> after_submit = dir.Files();
  zar.Release();
  anna.Send("0\n");
  Eredmeny run = anna.Finish();

  EXPECT_GE(waited, 30s);
  EXPECT_EQ(after_submit, before);
  EXPECT_EQ(DescribeWaitStatus(run._wait_status), "exited with 0");
  EXPECT_TRUE(run._stderr.starts_with(std::string(kWaiting) +
                                      "Nem sikerult menteni: tetelek.dat (" +
                                      std::strerror(ETIMEDOUT) + ")\n"))
      << run._stderr;
}

// At start a journal may be half done: a run that finds what a write left (here a temporary
// file) waits for the lock as long as it takes, and says so.
TEST(ZarTest, AStartWaitsForTheLockWithoutBound) {
  ASSERT_FALSE(ProgramPath().empty()) << "give the program's path as the argument";
  Munkakonyvtar dir;
  WriteSmallShop(dir);
  dir.Write("tetelek.dat.tmpAb12Cd", "a write under way\n");
  Zar zar(dir.Path());
  FutoProgram anna = FutoProgram::WithPipes({dir.Path()});
  anna.Send("b\nanna\ntitok\n0\n");
  EXPECT_FALSE(anna.WaitFor(kLoginPrompt, 31s)) << "started without the lock";
  zar.Release();
  Eredmeny run = anna.Finish();

  EXPECT_EQ(DescribeWaitStatus(run._wait_status), "exited with 0");
  EXPECT_NE(run._stdout.find("Udv anna!"), std::string::npos) << run._stdout;
  EXPECT_EQ(run._stderr, kWaiting);
  EXPECT_FALSE(dir.Files().contains("tetelek.dat.tmpAb12Cd"));
}

// Two shops whose catalogue files are links to one file in a directory of their own.
class KozosKatalogus : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(ProgramPath().empty()) << "give the program's path as the argument";
    for (Munkakonyvtar* shop : {&_a, &_b}) WriteSmallShop(*shop);
    fs::create_directory(_shared.Path() / "kozos");
    fs::rename(_a / "tetelek.dat", Shared());
    for (Munkakonyvtar* shop : {&_a, &_b}) {
      fs::remove(*shop / "tetelek.dat");
      fs::create_symlink(Shared(), *shop / "tetelek.dat");
    }
  }
  fs::path Shared() const { return _shared / "kozos" / "tetelek.dat"; }

  Munkakonyvtar _a;
  Munkakonyvtar _b;
  Munkakonyvtar _shared;
};

// A run of one shop is writing the shared file: the other shop's start cleans up beside it only
// once it has that directory's lock, so the live temporary file stays.
TEST_F(KozosKatalogus, AStartDoesNotRemoveTheOtherShopsLiveTemporaryFile) {
  const fs::path live = Shared().string() + ".tmpAb12Cd";
  Zar writing(Shared().parent_path());
  std::ofstream(live) << "a write under way\n";
  FutoProgram b = FutoProgram::WithPipes({_b.Path()});
  b.Send("b\nanna\ntitok\n0\n");
  EXPECT_FALSE(b.WaitFor(kLoginPrompt, 1500ms)) << "started without the shared lock";
  EXPECT_TRUE(fs::exists(live));
  writing.Release();
  fs::remove(live);  // renamed, as the write went on
  Eredmeny run = b.Finish();
  EXPECT_EQ(DescribeWaitStatus(run._wait_status), "exited with 0");
  EXPECT_EQ(run._stderr, kWaiting);
}

// Customers of both shops ordering at once: every piece taken from the shared stock is in one of
// the shops' orders.
TEST_F(KozosKatalogus, RunsOfBothShopsExcludeEachOther) {
  constexpr int kRunsPerShop = 4;
  constexpr int kOrdersPerRun = 5;
  std::string input = "b\nanna\ntitok\n";
  for (int i = 0; i < kOrdersPerRun; ++i) input += "1\n1\n1\n1\n1\n4\n";
  input += "0\n";
  std::vector<FutoProgram> runs;
  for (int i = 0; i < kRunsPerShop; ++i)
    for (Munkakonyvtar* shop : {&_a, &_b}) runs.push_back(FutoProgram::WithPipes({shop->Path()}));
  for (FutoProgram& run : runs) run.Send(input);
  for (FutoProgram& run : runs) {
    Eredmeny done = run.Finish();
    EXPECT_EQ(DescribeWaitStatus(done._wait_status), "exited with 0") << done._stderr;
    EXPECT_EQ(done._stderr.find("Nem sikerult"), std::string::npos) << done._stderr;
  }

  // Each shop's two earlier orders hold two coffees; the shared stock was 40.
  const int taken = 2 * kRunsPerShop * kOrdersPerRun;
  const std::string catalogue = Catalogue(_a);
  EXPECT_EQ(Holdings(catalogue, "")["Kave 250g"], 40 - taken) << catalogue;
  long long in_orders = 0;
  for (Munkakonyvtar* shop : {&_a, &_b}) {
    const std::string orders = shop->Files()["rendelesek.dat"];
    in_orders += Holdings("", orders)["Kave 250g"];
    EXPECT_EQ(Split(orders, '\n').size(), 5u + 2 * kRunsPerShop * kOrdersPerRun) << orders;
  }
  EXPECT_EQ(in_orders, 2 + 2 + taken);
  for (const fs::directory_entry& entry : fs::directory_iterator(Shared().parent_path()))
    EXPECT_TRUE(entry.path() == Shared() || entry.path().filename() == kZarFile)
        << "left behind: " << entry.path();
}

// A user who may only read the shop takes the lock that a lock on the directory was, and tries
// the shop's own: that one cannot be had, and the other does not keep the customers waiting.
TEST(ZarTest, AReaderOfTheShopCannotKeepItsCustomersWaiting) {
  ASSERT_FALSE(ProgramPath().empty()) << "give the program's path as the argument";
  if (!RunningAsRoot()) GTEST_SKIP() << "running as another user needs root";
  Munkakonyvtar dir;
  WriteSmallShop(dir);
  int said[2];
  int done[2];
  ASSERT_EQ(pipe(said), 0);
  ASSERT_EQ(pipe(done), 0);
  std::fflush(nullptr);
  pid_t reader = fork();
  if (reader == 0) {
    close(said[0]);
    close(done[1]);
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(1);
    int directory = open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY);
    int err = directory >= 0 && flock(directory, LOCK_EX) == 0 ? 0 : -1;
    int fd = -1;
    if (err == 0) err = RendszerLemez().Lock((dir / kZarFile).string(), fd, 0ms);
    [[maybe_unused]] ssize_t ignored = write(said[1], &err, sizeof err);
    char byte;
    alarm(30);
    ignored = read(done[0], &byte, 1);  // holds what it has until the test ends
    _exit(0);
  }
  close(said[1]);
  close(done[0]);
  int reader_error = 0;
  ASSERT_EQ(read(said[0], &reader_error, sizeof reader_error),
            static_cast<ssize_t>(sizeof reader_error));

  Eredmeny run = RunProgram({dir.Path()}, "b\nanna\ntitok\n1\n1\n1\n1\n1\n4\n0\n");
  close(done[1]);
  waitpid(reader, nullptr, 0);

  EXPECT_EQ(reader_error, EACCES) << std::strerror(reader_error);
  EXPECT_FALSE(run._timed_out);
  EXPECT_EQ(DescribeWaitStatus(run._wait_status), "exited with 0");
  EXPECT_EQ(run._stderr, "");
  EXPECT_EQ(Catalogue(dir), kCatalogueAfterOne);
}

// The order of AReaderOfTheShopCannotKeepItsCustomersWaiting: one coffee, then leaving.
constexpr std::string_view kOneCoffee = "b\nanna\ntitok\n1\n1\n1\n1\n1\n4\n0\n";

// Where the kernel or the file system has no open-file-description locks, the desk takes the
// classic lock in their place and the order is saved; where no lock call works at all, the
// save fails with a line that names the lock file, not the catalogue.
TEST(ZarTest, WithoutOpenFileDescriptionLocksTheClassicLockServes) {
  ASSERT_FALSE(ProgramPath().empty()) << "give the program's path as the argument";
  if (std::getenv("DRUMBELEK_PROGRAM") != nullptr) GTEST_SKIP() << "runs in the test's process";
  struct {
    const char* _mit;
    bool _no_lock_call_works;
    std::string _stderr;
  } const cases[] = {
      {"without open-file-description locks", false, ""},
      {"without any lock", true,
       std::string("Nem sikerult menteni: mentes.zar (") + std::strerror(EINVAL) + ")\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c._mit);
    Munkakonyvtar dir;
    WriteSmallShop(dir);
    const std::string before = Catalogue(dir);
    OfdNelkuliLemez lemez(c._no_lock_call_works);
    Inditas how{dir.Path()};
    how._in_process = [&lemez] { return RunDesk(lemez); };
    Eredmeny run = RunProgram(how, kOneCoffee);

    EXPECT_EQ(DescribeWaitStatus(run._wait_status), "exited with 0");
    EXPECT_EQ(run._stderr, c._stderr);
    EXPECT_EQ(Catalogue(dir), c._no_lock_call_works ? before : kCatalogueAfterOne);
  }
}

// Runs of unprivileged users, whom permission bits bind.
class ZarjogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(ProgramPath().empty()) << "give the program's path as the argument";
    if (!RunningAsRoot()) GTEST_SKIP() << "running as other users needs root";
    if (std::string why = WhyNobodyCannotRunTheProgram(); !why.empty()) GTEST_SKIP() << why;
    WriteSmallShop(_dir);
    _dir.Write("mentes.zar", "");
  }

  fs::path LockFile() const { return _dir / kZarFile; }

  Munkakonyvtar _dir;
};

// The lock file of a shop made under a umask of 0, after its directory became 0755: everyone may
// open it. The shop's owner, an unprivileged user, narrows it at the next lock, and a user who
// may only read the shop can no longer open it to hold the lock against the writers.
TEST_F(ZarjogTest, ALockFileOthersMayOpenIsNarrowedByItsOwnersRun) {
  LetProgramWrite(_dir.Path());
  ASSERT_EQ(chown(LockFile().c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chmod(LockFile().c_str(), 0666), 0);
  Eredmeny run = RunProgram({_dir.Path(), true}, kOneCoffee);

  EXPECT_EQ(DescribeWaitStatus(run._wait_status), "exited with 0");
  EXPECT_EQ(run._stderr, "");
  EXPECT_EQ(Catalogue(_dir), kCatalogueAfterOne);
  EXPECT_EQ(ModeOf(LockFile()), 0600u);
  std::fflush(nullptr);
  pid_t reader = fork();
  if (reader == 0) {
    if (setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0) _exit(100);
    _exit(open(LockFile().c_str(), O_RDONLY | O_CLOEXEC) < 0 ? errno : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(reader, &status, 0), reader);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == EACCES) << DescribeWaitStatus(status);
}

// The same lock file, of root, in a shop that its group may write: a member of the group may
// not narrow it, so its lock is refused with a line naming it, and neither a customer's order
// nor the owner's change is saved. Once a run of its owner's has taken the lock, it is narrowed
// and both work.
TEST_F(ZarjogTest, ALockFileOthersMayOpenIsRefusedUntilItsOwnerNarrowsIt) {
  constexpr gid_t kShopGroup = 100;
  ASSERT_EQ(chown(_dir.Path().c_str(), 0, kShopGroup), 0);
  ASSERT_EQ(chmod(_dir.Path().c_str(), 02775), 0);
  ASSERT_EQ(chown(LockFile().c_str(), 0, kShopGroup), 0);
  ASSERT_EQ(chmod(LockFile().c_str(), 0666), 0);
  const std::string before = Catalogue(_dir);
  Inditas member{_dir.Path(), true};
  member._groups = {kShopGroup};
  Inditas owner_program = member;
  owner_program._program = OwnerProgramPath();
  owner_program._args = {"keszlet", "Bogre", "+1"};
  const std::string refused =
      "A mentes.zar olyanoknak is megnyithato, akik a mappajat nem irhatjak, es csak a "
      "tulajdonosa szukitheti: addig nem mentunk.\n";
  const std::string not_permitted = std::string(" (") + std::strerror(EPERM) + ")";

  Eredmeny desk = RunProgram(member, kOneCoffee);
  EXPECT_EQ(DescribeWaitStatus(desk._wait_status), "exited with 0");
  EXPECT_EQ(desk._stderr, refused + "Nem sikerult menteni: mentes.zar" + not_permitted + "\n");
  Eredmeny change = RunProgram(owner_program, "");
  EXPECT_EQ(DescribeWaitStatus(change._wait_status), "exited with 3");
  EXPECT_EQ(change._stderr, refused + "Nem sikerult megszerezni a bolt zarjat: mentes.zar" +
                                not_permitted + ", semmi sem valtozott.\n");
  EXPECT_EQ(Catalogue(_dir), before);
  EXPECT_EQ(ModeOf(LockFile()), 0666u);

  Inditas by_root = owner_program;
  by_root._as_nobody = false;
  by_root._args = {"zar", "true"};  // a listing alone takes no lock
  EXPECT_EQ(DescribeWaitStatus(RunProgram(by_root, "")._wait_status), "exited with 0");
  EXPECT_EQ(ModeOf(LockFile()), 0660u);
  desk = RunProgram(member, kOneCoffee);
  EXPECT_EQ(desk._stderr, "");
  EXPECT_EQ(Catalogue(_dir), kCatalogueAfterOne);
}

}  // namespace
