// Whole runs whose saves fail part of the way through a dialogue: a file size limit below the
// catalogue, a full disk freed again, a directory where the journal goes, a dropped order whose
// save fails. The program's own code runs in a child of the test on a disk that fails where a
// case says. After every case: each visit that was saved is on disk, no failed one is, the
// goods add up, and nothing is left behind.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fajl.h"
#include "fajlnevek.h"
#include "futtatas.h"
#include "mappa.h"

namespace fs = std::filesystem;

namespace {

// The small shop's files as WriteSmallShop writes them, and one order changed.
const std::string kCatalogue =
    "t;Kave 250g;Elelmiszer;1890;40;\n"
    "t;Bogre;Haztartas;1500;12;\n"
    "t;Teaszuro;Haztartas;650;8;\n"
    "sz;Gravirozas;Szolgaltatas;2500;10;\n";
const std::string kOrders =
    "1;anna;1;h;\nKave 250g;2;\n"
    "2;bela;2;p;\nBogre;1;\nGravirozas;1;Bogre;\n";
const std::string kOrderOneByPost =
    "1;anna;1;p;\nKave 250g;2;\n"
    "2;bela;2;p;\nBogre;1;\nGravirozas;1;Bogre;\n";

// What fails: writes into the temporary files made for `_file` (for any file when null) fail
// with `_err`, the first `_times` of them (every one when negative); and the lock, with
// `_lock_err`, once the file kLockBreaks beside the shop directory is there.
struct Hiba {
  const char* _file = nullptr;
  int _err = 0;
  int _times = -1;
  int _lock_err = 0;
};

constexpr const char* kLockBreaks = "a-zar-elromlott";

// The real disk with the fault of a case.
class HibasLemez : public RendszerLemez {
 public:
  HibasLemez(Hiba hiba, fs::path lock_breaks) : _hiba(hiba), _lock_breaks(std::move(lock_breaks)) {}

  int Lock(const std::string& file, int& fd, std::chrono::milliseconds wait) override {
    if (_hiba._lock_err != 0 && fs::exists(_lock_breaks)) {
      fd = -1;
      return _hiba._lock_err;
    }
    int err = RendszerLemez::Lock(file, fd, wait);
    _held = err == 0;
    return err;
  }
  void Unlock(int fd) override {
    _held = false;
    RendszerLemez::Unlock(fd);
  }
  // Whether the lock is held by this process now.
  bool Held() const { return _held; }

  int CreateTemp(const std::string& prefix, std::string& path, int& fd) override {
    int err = RendszerLemez::CreateTemp(prefix, path, fd);
    if (err == 0) _prefixes[fd] = prefix;
    return err;
  }
  int Write(int fd, std::string_view data) override {
    if (!Fails(fd)) return RendszerLemez::Write(fd, data);
    if (_hiba._times > 0) --_hiba._times;
    return _hiba._err;
  }

 private:
  bool Fails(int fd) {
    if (_hiba._err == 0 || _hiba._times == 0) return false;
    return _hiba._file == nullptr || _prefixes[fd].starts_with(_hiba._file);
  }

  Hiba _hiba;
  fs::path _lock_breaks;
  bool _held = false;
  std::map<int, std::string> _prefixes;  // of each temporary file open
};

const std::string kOrdersMarked =
    "1;anna;1;h;\nKave 250g;2;\n"
    "2;bela;2;t;\nBogre;1;\nGravirozas;1;Bogre;\n";

// The orders file written as the shop owner's editor writes it: a new file renamed into place.
void Replace(const Munkakonyvtar& dir, const std::string& orders) {
  fs::path temp = dir / "rendelesek.dat.szerk";
  {
    std::ofstream out(temp, std::ios::binary);
    out << orders;
  }
  fs::permissions(temp, fs::perms(0644));
  fs::rename(temp, dir / kOrdersFile);
}

// The shop owner marks bela's order fulfilled; then the file cannot be read for a while.
void MarkBelasOrderThenLockTheFile(const Munkakonyvtar& dir) {
  Replace(dir, kOrdersMarked);
  fs::permissions(dir / kOrdersFile, fs::perms::none);
}

// The shop owner marks anna's order 1 fulfilled.
void MarkAnnasOrder(const Munkakonyvtar& dir) {
  Replace(dir, "1;anna;1;t;\nKave 250g;2;\n2;bela;2;p;\nBogre;1;\nGravirozas;1;Bogre;\n");
}

void BreakTheLock(const Munkakonyvtar& dir) {
  std::ofstream(dir.Path().parent_path() / kLockBreaks) << "";
}

// Whether the lock tells a failed lock call, so that a write can fail on it. Checked in
// `dir`, with a disk whose lock call fails.
bool TheLockSaysItFailed(const Munkakonyvtar& dir) {
  HibasLemez broken({nullptr, 0, -1, EIO}, dir.Path().parent_path() / kLockBreaks);
  BreakTheLock(dir);
  fs::path previous = fs::current_path();
  fs::current_path(dir.Path());
  bool said = MappaZar(broken).Error() != 0;
  fs::current_path(previous);
  fs::remove(dir.Path().parent_path() / kLockBreaks);
  return said;
}

// Keeps what the run prints on standard output and standard error while it holds the lock,
// passing everything on. Nothing should be: a customer who stops the terminal's output would
// keep every other run waiting.
class ZarAlattKiiras : public std::streambuf {
 public:
  explicit ZarAlattKiiras(const HibasLemez& lemez)
      : _lemez(lemez), _cout(std::cout.rdbuf(this)), _stderr(stderr) {
    cookie_io_functions_t functions = {nullptr, WriteStderr, nullptr, nullptr};
    stderr = fopencookie(this, "w", functions);
    setvbuf(stderr, nullptr, _IONBF, 0);
  }
  ~ZarAlattKiiras() override {
    std::cout.rdbuf(_cout);
    std::fclose(stderr);
    stderr = _stderr;
  }
  ZarAlattKiiras(const ZarAlattKiiras&) = delete;
  ZarAlattKiiras& operator=(const ZarAlattKiiras&) = delete;

  const std::string& Printed() const { return _printed; }

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return 0;
    char character = static_cast<char>(c);
    return xsputn(&character, 1) == 1 ? c : traits_type::eof();
  }
  std::streamsize xsputn(const char* text, std::streamsize size) override {
    Note(text, static_cast<size_t>(size));
    return _cout->sputn(text, size);
  }
  int sync() override { return _cout->pubsync(); }

 private:
  static ssize_t WriteStderr(void* self, const char* text, size_t size) {
    static_cast<ZarAlattKiiras*>(self)->Note(text, size);
    return static_cast<ssize_t>(
        std::fwrite(text, 1, size, static_cast<ZarAlattKiiras*>(self)->_stderr));
  }
  void Note(const char* text, size_t size) {
    if (_lemez.Held()) _printed.append(text, size);
  }

  const HibasLemez& _lemez;
  std::streambuf* _cout;
  FILE* _stderr;
  std::string _printed;
};

constexpr std::string_view kPrintedUnderTheLock = "printed while the lock was held: ";

// The program's run on `lemez`; what it printed while holding the lock is said at the end.
int RunDeskWatched(HibasLemez& lemez) {
  std::string printed;
  int status;
  {
    ZarAlattKiiras watch(lemez);
    status = RunDesk(lemez);
    std::cout.flush();
    printed = watch.Printed();
  }
  if (!printed.empty()) std::cerr << kPrintedUnderTheLock << printed << std::endl;
  return status;
}

// Categories: 1 Elelmiszer (1 Kave 250g), 2 Haztartas (1 Bogre, 2 Teaszuro), 3 Szolgaltatas.
constexpr std::string_view kLogin = "b anna titok\n";
constexpr std::string_view kOrderOneSentByPost = "2 1 3 p 4\n";  // the orders file alone changes
constexpr std::string_view kNewOrderOfACoffee = "1 1 1 1 1 4\n";
constexpr std::string_view kListThenBack = "2 0\n";
constexpr std::string_view kLeave = "0\n";

// How often `text` appears in the run's output.
struct Kiiras {
  std::string _text;
  int _times;
};

// A file a failure line names, and why it failed.
struct Hibasor {
  std::string _file;
  int _err;
};

// What another program does to the shop while the customer is in the editor.
struct Kozben {
  std::string _wait_for;  // the input up to the case's input is sent, and this is waited for
  std::function<void(const Munkakonyvtar&)> _do;
  std::string _input;  // what the customer answers afterwards
};

struct Hibaeset {
  const char* _name;
  Hiba _hiba;
  std::string _input;
  std::vector<Hibasor> _failed;  // in order
  std::string _catalogue;        // the files afterwards
  std::string _orders;
  std::vector<Kiiras> _shown;
  std::function<void(const Munkakonyvtar&)> _before = {};  // done to the shop before the run
  Kozben _meanwhile = {};
  bool _by_permission = false;  // the fault needs a user whom permission bits stop
};

void PrintTo(const Hibaeset& c, std::ostream* os) { *os << c._name; }

std::string Join(std::initializer_list<std::string_view> parts) {
  std::string joined;
  for (std::string_view part : parts) joined += part;
  return joined;
}

const Hibaeset kHibaesetek[] = {
    {"FileSizeLimitBelowTheCatalogue",
     {kCatalogueFile, EFBIG},
     // The new order is not saved; the change of order 1 that follows is.
     Join({kLogin, kNewOrderOfACoffee, kOrderOneSentByPost, kListThenBack, kLeave}),
     {{kCatalogueFile, EFBIG}},
     kCatalogue,
     kOrderOneByPost,
     {{"1 - Azonosito: 1;\n", 2}, {"Azonosito: 3;", 0}}},
    {"FullDiskFreedBeforeTheNextVisit",
     {nullptr, ENOSPC, 1},
     // Order 3 is not saved; order 4, two mugs, is.
     Join({kLogin, kNewOrderOfACoffee, "1 1 2 1 2 4\n", kListThenBack, kLeave}),
     {{kCatalogueFile, ENOSPC}},
     "t;Kave 250g;Elelmiszer;1890;40;\n"
     "t;Bogre;Haztartas;1500;10;\n"
     "t;Teaszuro;Haztartas;650;8;\n"
     "sz;Gravirozas;Szolgaltatas;2500;10;\n",
     kOrders + "4;anna;1;h;\nBogre;2;\n",
     {{"1 - Azonosito: 1;\n2 - Azonosito: 4;\n", 1}, {"Azonosito: 3;", 0}}},
    {"JournalIsADirectory",
     {},
     // Saves of two files fail, the dropped order's too; one of the orders file alone goes on.
     Join({kLogin, kNewOrderOfACoffee, "2 1 0\n", kOrderOneSentByPost, kLeave}),
     {{kNaploFile, EISDIR}, {kNaploFile, EISDIR}},
     kCatalogue,
     kOrderOneByPost,
     {{"1 - Azonosito: 1;\n", 2}, {"Azonosito: 3;", 0}},
     [](const Munkakonyvtar& dir) { fs::create_directory(dir / kNaploFile); }},
    {"DroppedReopenedOrder",
     {kCatalogueFile, ENOSPC},
     // Dropped, not saved: there again, as it was, and its goods not given back.
     Join({kLogin, "2 1 0\n", "2 1 4\n", kLeave}),
     {{kCatalogueFile, ENOSPC}},
     kCatalogue,
     kOrders,
     {{"1 - Nev: Kave 250g; Kategoria: Elelmiszer; Egysegar: 1890; Darabszam: 2;", 2}}},
    {"UnreadableAtTheMerge",
     {},
     // The new order cannot be merged with the file another run wrote, so it is not saved;
     // nor is the visit to the list after it, which has no change of its own.
     Join({kLogin, "1\n"}),
     {{kOrdersFile, EACCES}, {kOrdersFile, EACCES}},
     kCatalogue,
     kOrdersMarked,
     {{"Azonosito: 3;", 0}},
     {},
     {"Valasztas (1/2/3/4/0): ", MarkBelasOrderThenLockTheFile,
      Join({"1 1 1 1 4\n", kListThenBack, kLeave})},
     true},
    {"ConflictWithTheShop",
     {},
     // Order 1 marked fulfilled while it is open: nothing of the visit is saved, and the
     // customer is told so once the lock is let go.
     Join({kLogin, "2 1\n"}),
     {},
     kCatalogue,
     "1;anna;1;t;\nKave 250g;2;\n2;bela;2;p;\nBogre;1;\nGravirozas;1;Bogre;\n",
     {{"\nA rendeles idokozben megvaltozott, a modositast nem mentettuk.\n", 1}},
     {},
     {"Valasztas (1/2/3/4/0): ", MarkAnnasOrder, Join({"1 2 1 1 4\n", kLeave})}},
    {"LockFails",
     {nullptr, 0, -1, EIO},
     // The lock breaks once the customer is logged in: the read before the visit goes on and
     // the new order's save fails, naming the lock file; the write at the end has nothing to
     // change, so needs none.
     std::string(kLogin),
     {{kZarFile, EIO}},
     kCatalogue,
     kOrders,
     {},
     {},
     {"Valasztas (1/2/0): ", BreakTheLock, Join({kNewOrderOfACoffee, kLeave})}},
};

int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The lines of standard error that say a save failed.
std::vector<std::string> FailureLines(const std::string& err) {
  std::vector<std::string> lines;
  for (std::string_view line : Split(err, '\n'))
    if (line.starts_with("Nem sikerult menteni: ")) lines.emplace_back(line);
  return lines;
}

class SikertelenMentes : public ::testing::TestWithParam<Hibaeset> {};

TEST_P(SikertelenMentes, KeepsEverySavedVisitAndNothingOfAFailedOne) {
  // Under memcheck the program runs through a wrapper, which a run in this process bypasses.
  if (std::getenv("DRUMBELEK_PROGRAM") != nullptr) GTEST_SKIP() << "runs in the test's process";
  const Hibaeset& c = GetParam();
  Munkakonyvtar dir;
  WriteSmallShop(dir);
  if (c._before) c._before(dir);
  std::map<std::string, std::string> before = dir.Files();
  ASSERT_EQ(before[kCatalogueFile], kCatalogue);
  ASSERT_EQ(before[kOrdersFile], kOrders);

  if (c._hiba._lock_err != 0 && !TheLockSaysItFailed(dir))
    GTEST_SKIP() << "the lock does not yet tell a failed lock call";
  HibasLemez lemez(c._hiba, dir.Path().parent_path() / kLockBreaks);
  // Root reads any file: the run is then another user's.
  Inditas how = {dir.Path(), c._by_permission && RunningAsRoot()};
  if (how._as_nobody) LetProgramWrite(dir.Path());
  how._in_process = [&lemez] { return RunDeskWatched(lemez); };
  FutoProgram program = FutoProgram::WithPipes(how);
  program.Send(c._input);
  if (c._meanwhile._do) {
    EXPECT_TRUE(program.WaitFor(c._meanwhile._wait_for));
    c._meanwhile._do(dir);
    program.Send(c._meanwhile._input);
  }
  Eredmeny run = program.Finish();
  fs::permissions(dir / kOrdersFile, fs::perms(0644));

  EXPECT_EQ(DescribeWaitStatus(run._wait_status), "exited with 0") << run._stderr;
  std::vector<std::string> expected_lines;
  for (const Hibasor& line : c._failed)
    expected_lines.push_back("Nem sikerult menteni: " + line._file + " (" +
                             std::strerror(line._err) + ")");
  EXPECT_EQ(FailureLines(run._stderr), expected_lines) << run._stderr;
  EXPECT_EQ(run._stderr.find(kPrintedUnderTheLock), std::string::npos) << run._stderr;
  for (const Kiiras& shown : c._shown)
    EXPECT_EQ(Count(run._stdout, shown._text), shown._times) << shown._text << "\n" << run._stdout;

  std::map<std::string, std::string> after = dir.Files();
  EXPECT_EQ(after[kCatalogueFile], c._catalogue);
  EXPECT_EQ(after[kOrdersFile], c._orders);
  EXPECT_EQ(Holdings(after[kCatalogueFile], after[kOrdersFile]),
            Holdings(before[kCatalogueFile], before[kOrdersFile]));
  after[kCatalogueFile] = before[kCatalogueFile];
  after[kOrdersFile] = before[kOrdersFile];
  EXPECT_EQ(after, before) << "a file was left behind or changed";
}

INSTANTIATE_TEST_SUITE_P(EachFault, SikertelenMentes, ::testing::ValuesIn(kHibaesetek),
                         [](const ::testing::TestParamInfo<Hibaeset>& info) {
                           return std::string(info.param._name);
                         });

}  // namespace
