// A run killed at every step of its disk work, one step further each time, and a normal run
// after it: every visit is either wholly in both files or not at all, the goods add up, and
// nothing the killed run left behind is still there. And a run killed with its journal in place
// whose catalogue is edited before the next run.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fajl.h"
#include "felhasznalo.h"
#include "futtatas.h"
#include "lista.h"
#include "mappa.h"
#include "menu.h"
#include "tulajdonos.h"

namespace {

constexpr int kKilled = 77;

// The real disk, but the process ends at the beginning of its N-th step that changes the disk.
class MegallitoLemez : public RendszerLemez {
 public:
  explicit MegallitoLemez(int last_step) : _left(last_step) {}

  int CreateTemp(const std::string& prefix, std::string& path, int& fd) override {
    return Step(), RendszerLemez::CreateTemp(prefix, path, fd);
  }
  int Write(int fd, std::string_view data) override {
    return Step(), RendszerLemez::Write(fd, data);
  }
  int CopyMode(const std::string& path, int fd) override {
    return Step(), RendszerLemez::CopyMode(path, fd);
  }
  int Sync(int fd) override { return Step(), RendszerLemez::Sync(fd); }
  int Close(int fd) override { return Step(), RendszerLemez::Close(fd); }
  int Rename(const std::string& from, const std::string& to) override {
    return Step(), RendszerLemez::Rename(from, to);
  }
  void Remove(const std::string& path) override { Step(), RendszerLemez::Remove(path); }
  int SyncDir(const std::string& dir) override { return Step(), RendszerLemez::SyncDir(dir); }

 private:
  void Step() {
    if (--_left == 0) _exit(kKilled);
  }
  int _left;
};

const char kUsers[] = "anna;titok;anna@pelda.hu;Fo_utca_1;0612345678;\n";  // hashed by the run
const char kCatalogue[] =
    "t;Kave 250g;Elelmiszer;1890;40;\n"
    "t;Bogre;Haztartas;1500;12;\n"
    "sz;Gravirozas;Szolgaltatas;2500;10;\n";
const char kOrders[] = "1;anna;1;h;\nKave 250g;2;\n";

// Categories: 1 Elelmiszer (Kave), 2 Haztartas (Bogre), 3 Szolgaltatas (Gravirozas).
const char kDialogue[] =
    "b anna titok\n"
    "1 1 1 1 5 4\n"        // order 2: five coffees, submitted
    "2 1 1 2 1 3 3 p 4\n"  // order 1 reopened: three mugs added, by post, submitted
    "2 2 0\n"              // order 2 reopened and dropped
    "0\n";

// Runs `run` in a child process, in `dir`, on the disk `lemez`, with `input` as its standard
// input and its output thrown away; returns the child's exit status.
int RunInChild(const Munkakonyvtar& dir, Lemez& lemez, std::string_view input,
               const std::function<int()>& run) {
  std::string input_path = (dir.Path().parent_path() / "input").string();
  {
    int fd = open(input_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || write(fd, input.data(), input.size()) < 0) return -1;
    close(fd);
  }
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    int input_fd = open(input_path.c_str(), O_RDONLY);
    int nowhere = open("/dev/null", O_WRONLY);
    if (input_fd < 0 || nowhere < 0 || chdir(dir.Path().c_str()) != 0) _exit(1);
    dup2(input_fd, STDIN_FILENO);
    dup2(nowhere, STDOUT_FILENO);
    dup2(nowhere, STDERR_FILENO);
    SetProgramLemez(&lemez);
    int status = run();
    std::fflush(nullptr);
    _exit(status);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the whole desk in a child process, as RunInChild does, with `dialogue` for input.
int RunInChild(const Munkakonyvtar& dir, Lemez& lemez, std::string_view dialogue = kDialogue) {
  return RunInChild(dir, lemez, dialogue, [&lemez] { return RunDesk(lemez); });
}

// The fields of every line of a data file.
std::vector<std::vector<std::string>> Records(const std::string& text) {
  std::vector<std::vector<std::string>> records;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end - start);
    std::vector<std::string> fields;
    for (size_t from = 0, semicolon; (semicolon = line.find(';', from)) != std::string::npos;
         from = semicolon + 1)
      fields.push_back(line.substr(from, semicolon - from));
    records.push_back(fields);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return records;
}

// What the two files say: each order's text, and the stock plus all ordered quantities.
struct Konyveles {
  std::map<std::string, std::string> _orders;  // identifier: its lines
  std::map<std::string, long long> _goods;     // item: stock + quantities in orders
};

Konyveles Books(std::map<std::string, std::string>& files) {
  Konyveles books;
  for (const auto& fields : Records(files["tetelek.dat"]))
    books._goods[fields.at(1)] += std::stoll(fields.at(4));
  std::string id;
  for (const auto& fields : Records(files["rendelesek.dat"])) {
    if (fields.size() == 4) {
      id = fields[0];
      books._orders[id] = fields[3];
    } else {
      books._goods[fields.at(0)] += std::stoll(fields.at(1));
      books._orders[id] += ";" + fields[0] + "=" + fields[1];
    }
  }
  return books;
}

TEST(MegszakitasTest, AKillAtAnyStepLeavesEveryVisitWholeOrNotAtAll) {
  ASSERT_FALSE(ProgramPath().empty()) << "give the program's path as the argument";
  const std::map<std::string, long long> goods = {
      {"Kave 250g", 42}, {"Bogre", 12}, {"Gravirozas", 10}};
  // The orders file after each visit in turn: none, the new order, the reopened one, the drop.
  const std::vector<std::map<std::string, std::string>> stages = {
      {{"1", "h;Kave 250g=2"}},
      {{"1", "h;Kave 250g=2"}, {"2", "h;Kave 250g=5"}},
      {{"1", "p;Kave 250g=2;Bogre=3"}, {"2", "h;Kave 250g=5"}},
      {{"1", "p;Kave 250g=2;Bogre=3"}},
  };
  std::vector<int> stage_counts(stages.size(), 0);
  int step = 1;
  for (;; ++step) {
    SCOPED_TRACE("killed at step " + std::to_string(step));
    Munkakonyvtar dir;
    dir.Write("felhasznalok.dat", kUsers);
    dir.Write("tetelek.dat", kCatalogue);
    dir.Write("rendelesek.dat", kOrders);
    MegallitoLemez lemez(step);
    int status = RunInChild(dir, lemez);
    ASSERT_TRUE(status == kKilled || status == 0) << "status " << status;

    Eredmeny next = RunProgram({dir.Path()}, "b anna titok 0\n");
    ASSERT_EQ(DescribeWaitStatus(next._wait_status), "exited with 0") << next._stderr;
    std::map<std::string, std::string> files = dir.Files();
    EXPECT_EQ(files.size(), 3u) << "left behind: " << testing::PrintToString(files);
    Konyveles books = Books(files);
    EXPECT_EQ(books._goods, goods);
    bool known = false;
    for (size_t i = 0; i < stages.size(); ++i) {
      if (books._orders != stages[i]) continue;
      known = true;
      ++stage_counts[i];
    }
    EXPECT_TRUE(known) << testing::PrintToString(books._orders);
    if (status == 0) {
      EXPECT_EQ(books._orders, stages.back());
      break;
    }
    ASSERT_LT(step, 1000) << "the run never ends";
  }
  // Every stage was seen, so every visit was cut at some step.
  for (size_t i = 0; i < stages.size(); ++i)
    EXPECT_GT(stage_counts[i], 0) << "stage " << i << " of " << step << " steps";
  std::printf("[ info ] %d kill points tried\n", step - 1);
}

// One command of the owner's program killed at every disk step, as the desk is above.
struct TulajdonosLepes {
  const char* _mit;
  std::vector<std::string> _args;
  std::vector<std::string> _env;  // NAME=value; $ROOT stands for the directory above the shop
  const char* _file;              // the file it changes
  std::string _after;             // that file once the command has finished
};

const char kTwoOrders[] = "1;anna;1;h;\nKave 250g;2;\n2;anna;1;p;\nBogre;1;\n";

const TulajdonosLepes kTulajdonosLepesek[] = {
    {"teljesit",
     {"teljesit", "2", "1"},
     {},
     "rendelesek.dat",
     "1;anna;1;t;\nKave 250g;2;\n2;anna;1;t;\nBogre;1;\n"},
    {"szerkeszt",
     {"szerkeszt", "tetelek.dat"},
     {"VISUAL=", "EDITOR=$ROOT/szerkeszto.sh", "TMPDIR=$ROOT"},
     "tetelek.dat",
     "t;Kave 250g;Elelmiszer;1890;40;\nt;Bogre;Haztartas;1600;12;\n"
     "sz;Gravirozas;Szolgaltatas;2500;10;\n"},
};

TEST(MegszakitasTest, TheOwnersChangeIsWholeOrNotThereWhereverItIsKilled) {
  for (const TulajdonosLepes& c : kTulajdonosLepesek) {
    int step = 1;
    bool killed_before = false, killed_after = false;  // the change not made yet, or made
    for (;; ++step) {
      SCOPED_TRACE(std::string(c._mit) + " killed at step " + std::to_string(step));
      Munkakonyvtar dir;
      dir.Write("felhasznalok.dat", kUsers);
      dir.Write("tetelek.dat", kCatalogue);
      dir.Write("rendelesek.dat", kTwoOrders);
      dir.Write("mentes.zar", "");
      std::string root = dir.Path().parent_path().string();
      std::ofstream(root + "/szerkeszto.sh") << "#!/bin/sh\nsed -i 's/;1500;/;1600;/' \"$1\"\n";
      std::filesystem::permissions(root + "/szerkeszto.sh", std::filesystem::perms(0755));
      std::string before = dir.Files()[c._file];
      MegallitoLemez lemez(step);
      int status = RunInChild(dir, lemez, "", [&c, &root] {
        for (std::string variable : c._env) {
          if (size_t at = variable.find("$ROOT"); at != std::string::npos)
            variable.replace(at, 5, root);
          putenv(strdup(variable.c_str()));
        }
        return RunTulajdonos(c._args);
      });
      ASSERT_TRUE(status == kKilled || status == 0) << "status " << status;

      // The desk's next run cleans up whatever the killed one left.
      Eredmeny next = RunProgram({dir.Path()}, "b anna titok 0\n");
      ASSERT_EQ(DescribeWaitStatus(next._wait_status), "exited with 0") << next._stderr;
      std::map<std::string, std::string> files = dir.Files();
      EXPECT_EQ(files.size(), 3u) << "left behind: " << testing::PrintToString(files);
      if (status == 0) {
        EXPECT_EQ(files[c._file], c._after);
        break;
      }
      killed_before = killed_before || files[c._file] == before;
      killed_after = killed_after || files[c._file] == c._after;
      EXPECT_TRUE(files[c._file] == before || files[c._file] == c._after) << files[c._file];
      ASSERT_LT(step, 100) << "the command never ends";
    }
    EXPECT_TRUE(killed_before && killed_after) << c._mit << ": " << step << " steps";
    std::printf("[ info ] %s: %d kill points tried\n", c._mit, step - 1);
  }
}

// The real disk, but the process ends as soon as its journal is in place.
class NaploUtanMegallo : public RendszerLemez {
 public:
  int Rename(const std::string& from, const std::string& to) override {
    int err = RendszerLemez::Rename(from, to);
    if (to == kNaploFile) _exit(kKilled);
    return err;
  }
};

// A run killed with its journal in place, and the shop owner's edit of the catalogue, under the
// lock, before the next run: the edit stays, and the rest of the killed run's change is made.
TEST(MegszakitasTest, ACatalogueEditedAfterTheKillIsNotOverwrittenByTheJournal) {
  ASSERT_FALSE(ProgramPath().empty()) << "give the program's path as the argument";
  Munkakonyvtar dir;
  dir.Write("felhasznalok.dat", kUsers);
  dir.Write("tetelek.dat", kCatalogue);
  dir.Write("rendelesek.dat", kOrders);
  NaploUtanMegallo lemez;
  ASSERT_EQ(RunInChild(dir, lemez, "b anna titok 1 1 1 1 5 4 0\n"), kKilled);
  ASSERT_TRUE(dir.Files().contains(kNaploFile));
  const std::string edited = "t;Kave 250g;Elelmiszer;1990;100;\nt;Bogre;Haztartas;1500;12;\n";
  {
    RendszerLemez disk;
    int lock = -1;
    ASSERT_EQ(disk.Lock((dir / kZarFile).string(), lock, kVarasKorlatlan), 0);
    dir.Write("tetelek.dat.uj", edited);
    std::filesystem::rename(dir / "tetelek.dat.uj", dir / "tetelek.dat");
    disk.Unlock(lock);
  }

  Eredmeny next = RunProgram({dir.Path()}, "b anna titok 0\n");

  EXPECT_EQ(DescribeWaitStatus(next._wait_status), "exited with 0");
  EXPECT_EQ(next._stderr, "A tetelek.dat a megszakadt mentes ota megvaltozott, nem irjuk felul.\n");
  std::map<std::string, std::string> files = dir.Files();
  EXPECT_EQ(files["tetelek.dat"], edited);
  EXPECT_EQ(files["rendelesek.dat"], std::string(kOrders) + "2;anna;1;h;\nKave 250g;5;\n");
  EXPECT_EQ(files.size(), 3u) << testing::PrintToString(files);
}

}  // namespace
