// drumbelek-bolt szerkeszt with the editor a script: an edit installed; bad lines edited
// again or given up; the file changed by another run while the editor was open, then a fresh
// copy taken or declined; the editor failing or missing. Each time the private copy is gone
// afterwards and the shop holds exactly what the case says.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "futtatas.h"

namespace fs = std::filesystem;

namespace {

using Fajlok = std::map<std::string, std::string>;

const char kCatalogue[] =
    "t;Kave 250g;Elelmiszer;1890;40;\n"
    "t;Bogre;Haztartas;1500;12;\n"
    "t;Teaszuro;Haztartas;650;8;\n"
    "sz;Gravirozas;Szolgaltatas;2500;10;\n";
const char kDearerMugs[] =
    "t;Kave 250g;Elelmiszer;1890;40;\n"
    "t;Bogre;Haztartas;1600;12;\n"
    "t;Teaszuro;Haztartas;650;8;\n"
    "sz;Gravirozas;Szolgaltatas;2500;10;\n";
// A coffee sold at another terminal, and the mugs made dearer on the fresh copy.
const char kBoth[] =
    "t;Kave 250g;Elelmiszer;1890;39;\n"
    "t;Bogre;Haztartas;1600;12;\n"
    "t;Teaszuro;Haztartas;650;8;\n"
    "sz;Gravirozas;Szolgaltatas;2500;10;\n";
const char kCoffeeSold[] =
    "t;Kave 250g;Elelmiszer;1890;39;\n"
    "t;Bogre;Haztartas;1500;12;\n"
    "t;Teaszuro;Haztartas;650;8;\n"
    "sz;Gravirozas;Szolgaltatas;2500;10;\n";

// Each round of the editor is one shell command on the copy, "$1"; a round the case does not
// name does nothing. $BOLT is the owner's program, $ROOT the directory above the shop.
constexpr const char* kDearer =
    "sed -i 's/^t;Bogre;Haztartas;1500;/t;Bogre;Haztartas;1600;/' \"$1\"";
constexpr const char* kSellCoffee =
    "(cd \"$ROOT/bolt\" && \"$BOLT\" keszlet 'Kave 250g' -1 >/dev/null)";

constexpr const char* kChanged =
    "A tetelek.dat idokozben megvaltozott, a modositast nem mentettuk.\nKer friss masolatot? "
    "(i/n): ";
constexpr const char* kUnchanged = "A tetelek.dat valtozatlan maradt.\n";

struct Eset {
  const char* _mit;
  std::vector<std::string> _korok;  // what the editor does in each round
  std::string _stdin;
  std::string _stdout;
  std::string _stderr;
  int _status;
  std::string _tetelek;  // the catalogue afterwards
  std::vector<std::string> _env = {};
};

const std::vector<Eset>& Esetek() {
  static const std::vector<Eset> esetek = {
      {"an edit installed", {kDearer}, "", "A tetelek.dat mentve.\n", "", 0, kDearerMugs},
      {"nothing changed", {"true"}, "", "A tetelek.dat nem valtozott.\n", "", 0, kCatalogue},
      {"bad lines edited again, then installed",
       {"printf 'T;Kanal;Haztartas;300;5;\\nt;Bogre;X;1;1;\\n' >> \"$1\"",
        "sed -i -e 's/^T;Kanal/t;Kanal/' -e '$d' \"$1\""},
       "i\n",
       "A tetelek.dat mentve.\n",
       "tetelek.dat:5: a fajta t vagy sz lehet\n"
       "tetelek.dat:6: ez a nev mar szerepel a(z) 2. sorban\n"
       "Szerkeszti ujra? (i/n): ",
       0,
       std::string(kCatalogue) + "t;Kanal;Haztartas;300;5;\n"},
      {"bad lines given up",
       {"printf 'T;Kanal;Haztartas;300;5;\\n' >> \"$1\""},
       "x\nn\n",
       "",
       "tetelek.dat:5: a fajta t vagy sz lehet\nSzerkeszti ujra? (i/n): Szerkeszti ujra? (i/n): " +
           std::string(kUnchanged),
       3,
       kCatalogue},
      {"bad lines, and input ends at the question",
       {"echo x >> \"$1\""},
       "",
       "",
       "tetelek.dat:5: 5 mezo kell, mindegyik utan ';', a sorban 0 van\nSzerkeszti ujra? (i/n): "
       "\n" +
           std::string(kUnchanged),
       3,
       kCatalogue},
      {"changed meanwhile by another run, a fresh copy taken and edited",
       {std::string(kSellCoffee) + " && " + kDearer, kDearer},
       "i\n",
       "A tetelek.dat mentve.\n",
       kChanged,
       0,
       kBoth},
      {"changed meanwhile, the fresh copy declined",
       {std::string(kSellCoffee) + " && " + kDearer},
       "n\n",
       "",
       kChanged,
       3,
       kCoffeeSold},
      {"the editor fails",
       {"exit 1"},
       "",
       "",
       "A szerkeszto hibaval allt le (1).\n" + std::string(kUnchanged),
       3,
       kCatalogue},
      {"the editor is not there",
       {},
       "",
       "",
       "A szerkeszto nem indithato: /nincs/szerkeszto (No such file or directory)\n" +
           std::string(kUnchanged),
       3,
       kCatalogue,
       {"VISUAL=", "EDITOR=/nincs/szerkeszto"}},
      {"VISUAL before EDITOR, cut at blanks",
       {kDearer},
       "",
       "A tetelek.dat mentve.\n",
       "",
       0,
       kDearerMugs,
       {"VISUAL=  sh  $SCRIPT ", "EDITOR=false"}},
      {"a backup the editor leaves beside the copy goes with it",
       {std::string("cp \"$1\" \"$1~\" && ") + kDearer},
       "",
       "A tetelek.dat mentve.\n",
       "",
       0,
       kDearerMugs},
  };
  return esetek;
}

// The editor script of `rounds`, which counts its rounds in $ROOT/kor and notes in $ROOT/latott
// the permission bits of the copy and of the directory that holds it.
std::string EditorScript(const std::vector<std::string>& rounds) {
  std::string script =
      "#!/bin/sh\n"
      "n=$(cat \"$ROOT/kor\" 2>/dev/null || echo 0); n=$((n + 1)); echo $n > \"$ROOT/kor\"\n"
      "stat -c '%a' \"$1\" \"$(dirname \"$1\")\" | tr '\\n' ' ' >> \"$ROOT/latott\"\n"
      "case $n in\n";
  for (size_t i = 0; i < rounds.size(); ++i)
    script += std::to_string(i + 1) + ") " + rounds[i] + " ;;\n";
  return script + "esac\n";
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A shop with the editor script beside it and a directory of its own for temporary files.
struct Szerkesztes {
  explicit Szerkesztes(const std::vector<std::string>& rounds) {
    WriteSmallShop(dir);
    dir.Write("mentes.zar", "");
    fs::create_directory(Root() / "tmp");
    std::ofstream(Root() / "szerkeszto.sh") << EditorScript(rounds);
    fs::permissions(Root() / "szerkeszto.sh", fs::perms(0755));
  }
  fs::path Root() const { return dir.Path().parent_path(); }

  Inditas How(std::vector<std::string> env, std::string file = "tetelek.dat") const {
    Inditas how{dir.Path()};
    how._program = OwnerProgramPath();
    how._args = {"szerkeszt", std::move(file)};
    std::string script = (Root() / "szerkeszto.sh").string();
    how._env = {"ROOT=" + Root().string(),
                "BOLT=" + OwnerProgramPath(),
                "SCRIPT=" + script,
                "TMPDIR=" + (Root() / "tmp").string(),
                "VISUAL=",
                "EDITOR=" + script};
    // The shell's way of reading $SCRIPT in a case's own variables is not the program's.
    for (std::string& variable : env) {
      if (size_t at = variable.find("$SCRIPT"); at != std::string::npos)
        variable.replace(at, 7, script);
      how._env.push_back(variable);
    }
    return how;
  }
  bool NothingLeftInTmp() const { return fs::is_empty(Root() / "tmp"); }

  Munkakonyvtar dir;
};

TEST(SzerkesztesTest, EditsAsTheCaseSaysAndLeavesNothingBehind) {
  ASSERT_FALSE(OwnerProgramPath().empty()) << "give the owner's program as the second argument";
  for (const Eset& eset : Esetek()) {
    SCOPED_TRACE(eset._mit);
    Szerkesztes sz(eset._korok);
    fs::permissions(sz.dir / "tetelek.dat", fs::perms(0640));
    Fajlok expected = sz.dir.Files();
    expected["tetelek.dat"] = eset._tetelek;

    Eredmeny eredmeny = RunProgram(sz.How(eset._env), eset._stdin);
    EXPECT_EQ(eredmeny._stdout, eset._stdout);
    EXPECT_EQ(eredmeny._stderr, eset._stderr);
    EXPECT_EQ(DescribeWaitStatus(eredmeny._wait_status),
              "exited with " + std::to_string(eset._status));
    EXPECT_EQ(sz.dir.Files(), expected);
    EXPECT_TRUE(sz.NothingLeftInTmp());
    EXPECT_EQ(fs::status(sz.dir / "tetelek.dat").permissions(), fs::perms(0640));
    // Every copy the editor saw was private.
    std::string seen = ReadText(sz.Root() / "latott");
    for (size_t at = 0; at < seen.size(); at += 8) EXPECT_EQ(seen.substr(at, 8), "600 700 ");
  }
}

TEST(SzerkesztesTest, OtherDataFilesAreCheckedByTheirOwnFormat) {
  struct {
    std::string _file;
    std::string _round;
    std::string _stdout;
    std::string _stderr;
    int _status;
  } const cases[] = {
      {"rendelesek.dat", "sed -i 's/^1;anna;1;h;/1;anna;1;t;/' \"$1\"",
       "A rendelesek.dat mentve.\n", "", 0},
      {"rendelesek.dat", "sed -i 's/^1;anna;1;h;/1;anna;2;h;/' \"$1\"", "",
       "rendelesek.dat:1: a rendeles 2 tetelsort jelez, de csak 1 kovetkezik\n"
       "Szerkeszti ujra? (i/n): A rendelesek.dat valtozatlan maradt.\n",
       3},
      {"felhasznalok.dat", "sed -i 's/^bela;/anna;/' \"$1\"", "",
       "felhasznalok.dat:2: ez a felhasznalonev mar szerepel a(z) 1. sorban\n"
       "Szerkeszti ujra? (i/n): A felhasznalok.dat valtozatlan maradt.\n",
       3},
      // An account removed whose orders stay: said, and installed all the same.
      {"felhasznalok.dat", "sed -i '/^bela;/d' \"$1\"", "A felhasznalok.dat mentve.\n",
       "felhasznalok.dat: a torolt fiok nevet meg rendeles viseli, uj fiok nem kaphatja meg: "
       "bela\n",
       0},
      {"felhasznalok.dat", "sed -i -e '/^bela;/d' -e 's/^anna;/cili;/' \"$1\"",
       "A felhasznalok.dat mentve.\n",
       "felhasznalok.dat: a torolt fiok nevet meg rendeles viseli, uj fiok nem kaphatja meg: "
       "anna\n"
       "felhasznalok.dat: a torolt fiok nevet meg rendeles viseli, uj fiok nem kaphatja meg: "
       "bela\n",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c._file + ": " + c._round);
    Szerkesztes sz({c._round});
    Fajlok before = sz.dir.Files();
    Eredmeny eredmeny = RunProgram(sz.How({}, c._file), "n\n");
    EXPECT_EQ(eredmeny._stdout, c._stdout);
    EXPECT_EQ(eredmeny._stderr, c._stderr);
    EXPECT_EQ(DescribeWaitStatus(eredmeny._wait_status),
              "exited with " + std::to_string(c._status));
    Fajlok after = sz.dir.Files();
    if (c._status == 0) after[c._file] = before[c._file];
    EXPECT_EQ(after, before);
    EXPECT_TRUE(sz.NothingLeftInTmp());
  }
}

TEST(SzerkesztesTest, RefusesWhatIsNoDataFileAndSaysWhenOneIsMissing) {
  Szerkesztes sz({});
  Eredmeny wrong = RunProgram(sz.How({}, "mentes.zar"), "");
  EXPECT_EQ(wrong._stderr, "Nem adatfajl: mentes.zar\nHasznalat: drumbelek-bolt szerkeszt FAJL\n");
  EXPECT_EQ(DescribeWaitStatus(wrong._wait_status), "exited with 1");
  fs::remove(sz.dir / "rendelesek.dat");
  Eredmeny missing = RunProgram(sz.How({}, "rendelesek.dat"), "");
  EXPECT_EQ(missing._stderr, "Hianyzik a rendelesek.dat!\n");
  EXPECT_EQ(DescribeWaitStatus(missing._wait_status), "exited with 4");
  EXPECT_FALSE(fs::exists(sz.Root() / "kor")) << "the editor ran";
  EXPECT_TRUE(sz.NothingLeftInTmp());
}

// A hangup or SIGTERM while the editor is open ends the program as it does by default, and
// takes the copy with it; the file stays as it was.
TEST(SzerkesztesTest, SignalWhileEditingRemovesTheCopy) {
  for (int signal_number : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal_number));
    Szerkesztes sz(
        {"echo $$ > \"$ROOT/szerkeszto.pid\"; exec sleep 60 </dev/null >/dev/null 2>&1"});
    Fajlok before = sz.dir.Files();
    FutoProgram program = FutoProgram::WithPipes(sz.How({}));
    fs::path pid_file = sz.Root() / "szerkeszto.pid";
    for (int i = 0; i < 4000 && ReadText(pid_file).empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(ReadText(pid_file).empty()) << "the editor did not start";
    EXPECT_FALSE(sz.NothingLeftInTmp());
    kill(program.Pid(), signal_number);
    Eredmeny eredmeny = program.Finish();
    kill(std::stoi(ReadText(pid_file)), SIGKILL);
    EXPECT_TRUE(WIFSIGNALED(eredmeny._wait_status) &&
                WTERMSIG(eredmeny._wait_status) == signal_number)
        << DescribeWaitStatus(eredmeny._wait_status);
    EXPECT_TRUE(sz.NothingLeftInTmp());
    EXPECT_EQ(sz.dir.Files(), before);
  }
}

}  // namespace
