// drumbelek-bolt szerkeszt with the editor a script: an edit installed; bad lines edited
// again or given up; the file changed by another run while the editor was open, then a fresh
// copy taken or declined; the editor failing or missing. Each time the private copy is gone
// afterwards and the shop holds exactly what the case says. And a place for the copy where
// another user could swap it, refused; a copy whose directory changed while the editor ran, not
// installed.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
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
// A coffee sold at another terminal while the owner made the mugs dearer.
const char kBoth[] =
    "t;Kave 250g;Elelmiszer;1890;39;\n"
    "t;Bogre;Haztartas;1600;12;\n"
    "t;Teaszuro;Haztartas;650;8;\n"
    "sz;Gravirozas;Szolgaltatas;2500;10;\n";
// Mugs at 1700 set by another command meanwhile, where the owner set 1600 and made the
// strainers dearer; then the owner's 1650 on the fresh copy.
const char kOtherMugs[] =
    "t;Kave 250g;Elelmiszer;1890;40;\n"
    "t;Bogre;Haztartas;1700;12;\n"
    "t;Teaszuro;Haztartas;650;8;\n"
    "sz;Gravirozas;Szolgaltatas;2500;10;\n";
const char kSettled[] =
    "t;Kave 250g;Elelmiszer;1890;40;\n"
    "t;Bogre;Haztartas;1650;12;\n"
    "t;Teaszuro;Haztartas;700;8;\n"
    "sz;Gravirozas;Szolgaltatas;2500;10;\n";

// Each round of the editor is one shell command on the copy, "$1"; a round the case does not
// name does nothing. $BOLT is the owner's program, $DESK the desk, $ROOT the directory above
// the shop.
constexpr const char* kDearer =
    "sed -i 's/^t;Bogre;Haztartas;1500;/t;Bogre;Haztartas;1600;/' \"$1\"";
constexpr const char* kSellCoffee =
    "(cd \"$ROOT/bolt\" && \"$BOLT\" keszlet 'Kave 250g' -1 >/dev/null)";
constexpr const char* kPriceMet =
    "(cd \"$ROOT/bolt\" && \"$BOLT\" ar Bogre 1700 >/dev/null) && "
    "sed -i -e 's/^t;Bogre;Haztartas;1500;/t;Bogre;Haztartas;1600;/' "
    "-e 's/^t;Teaszuro;Haztartas;650;/t;Teaszuro;Haztartas;700;/' \"$1\"";

constexpr const char* kMet =
    "A tetelek.dat idokozben megvaltozott ott is, ahol On modositotta:\n"
    "  Bogre: egysegar: a masolatban 1600, a fajlban most 1700\n"
    "A modositast nem mentettuk; a friss masolatban a tobbi modositasa mar benne van.\n"
    "Ker friss masolatot? (i/n): ";
constexpr const char* kUnchanged = "A tetelek.dat valtozatlan maradt.\n";
constexpr const char* kEmptied =
    "A masolat ures, a tetelek.dat minden sora torlodne. Biztosan menti? (i/n): ";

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
      {"changed meanwhile by another run in another record: merged",
       {std::string(kSellCoffee) + " && " + kDearer},
       "",
       "A tetelek.dat mentve.\n",
       "",
       0,
       kBoth},
      {"the same price set meanwhile: a fresh copy with the other change in it, edited",
       {kPriceMet, "sed -i 's/^t;Bogre;Haztartas;1700;/t;Bogre;Haztartas;1650;/' \"$1\""},
       "i\n",
       "A tetelek.dat mentve.\n",
       kMet,
       0,
       kSettled},
      {"the same price set meanwhile, the fresh copy declined",
       {kPriceMet},
       "n\n",
       "",
       kMet,
       3,
       kOtherMugs},
      {"a bad line written by hand meanwhile: a fresh copy with it, mended",
       {"(cd \"$ROOT/bolt\" && \"$BOLT\" zar -- sh -c 'echo x >> tetelek.dat') && " +
            std::string(kDearer),
        "sed -i '/^x$/d' \"$1\""},
       "i\n",
       "A tetelek.dat mentve.\n",
       "A tetelek.dat idokozben megvaltozott, es a modositasaval egyutt hibas lenne:\n"
       "tetelek.dat:5: 5 mezo kell, mindegyik utan ';', a sorban 0 van\n"
       "A modositast nem mentettuk; a friss masolatban a tobbi modositasa mar benne van.\n"
       "Ker friss masolatot? (i/n): ",
       0,
       kDearerMugs},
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
      {"emptied, and the question answered yes",
       {": > \"$1\""},
       "x\ni\n",
       "A tetelek.dat mentve.\n",
       std::string(kEmptied) + kEmptied,
       0,
       ""},
      {"emptied, and the question answered no",
       {": > \"$1\""},
       "n\n",
       "",
       std::string(kEmptied) + kUnchanged,
       3,
       kCatalogue},
      {"emptied, and input ends at the question",
       {": > \"$1\""},
       "",
       "",
       std::string(kEmptied) + "\n" + kUnchanged,
       3,
       kCatalogue},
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
    how._env = {
        "ROOT=" + Root().string(), "BOLT=" + OwnerProgramPath(),          "DESK=" + ProgramPath(),
        "SCRIPT=" + script,        "TMPDIR=" + (Root() / "tmp").string(), "VISUAL=",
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

// A hangup or SIGTERM while the editor is open goes on to the editor, which is waited for; then
// the program ends as the signal does by default. At the question after a check (no editor
// open) the signal ends it at once. Either way the copy goes, with the backup the editor left
// beside it, and the file stays as it was.
TEST(SzerkesztesTest, ASignalEndsTheEditorTooAndRemovesTheCopyWhole) {
  constexpr const char* kBackup = "cp \"$1\" \"$1~\"; ";
  // The editor notes which signal it got, and its own process, and waits for one.
  const std::string waits =
      std::string(kBackup) +
      "trap 'echo HUP > \"$ROOT/jel\"; exit 1' HUP; trap 'echo TERM > \"$ROOT/jel\"; exit 1' TERM; "
      "echo $$ > \"$ROOT/szerkeszto.pid\"; while :; do sleep 0.02; done";
  struct {
    const char* _mit;
    int _signal;
    std::string _round;
    const char* _got;  // what the editor got, or null: it had ended
  } const cases[] = {
      {"a hangup in the editor", SIGHUP, waits, "HUP\n"},
      {"SIGTERM in the editor", SIGTERM, waits, "TERM\n"},
      {"SIGTERM at the question after the check", SIGTERM,
       std::string(kBackup) + "echo x >> \"$1\"; echo $$ > \"$ROOT/szerkeszto.pid\"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c._mit);
    Szerkesztes sz({c._round});
    Fajlok before = sz.dir.Files();
    // At the question the prompt is waited for, on a terminal (where it is seen with the
    // output); the editor is run with pipes, so that only the program can pass it the signal.
    FutoProgram program = c._got == nullptr ? FutoProgram::InTerminal(sz.How({}))
                                            : FutoProgram::WithPipes(sz.How({}));
    fs::path pid_file = sz.Root() / "szerkeszto.pid";
    if (c._got == nullptr) {
      ASSERT_TRUE(program.WaitFor("Szerkeszti ujra? (i/n): "));
    } else {
      for (int i = 0; i < 4000 && ReadText(pid_file).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(ReadText(pid_file).empty()) << "the editor did not start";
    ASSERT_FALSE(sz.NothingLeftInTmp()) << "no copy to remove";
    kill(program.Pid(), c._signal);
    Eredmeny eredmeny = program.Finish();
    pid_t editor = std::stoi(ReadText(pid_file));
    bool editor_ran_on = kill(editor, 0) == 0;
    if (editor_ran_on) kill(editor, SIGKILL);
    EXPECT_FALSE(editor_ran_on);
    EXPECT_EQ(ReadText(sz.Root() / "jel"), c._got != nullptr ? c._got : "");
    EXPECT_TRUE(WIFSIGNALED(eredmeny._wait_status) && WTERMSIG(eredmeny._wait_status) == c._signal)
        << DescribeWaitStatus(eredmeny._wait_status);
    EXPECT_TRUE(sz.NothingLeftInTmp());
    EXPECT_EQ(sz.dir.Files(), before);
  }
}

// A customer's visit at the desk that commits while the owner's editor is open: the owner's
// edit goes onto the file as the visit left it, and the visit's change stays.
TEST(SzerkesztesTest, AnEditSurvivesACustomerWhoseVisitCommitsMeanwhile) {
  constexpr const char* kOrderACoffee =
      "(cd \"$ROOT/bolt\" && printf 'b\\nanna\\ntitok\\n1\\n1\\n1\\n1\\n1\\n4\\n0\\n' | "
      "\"$DESK\" >/dev/null)";
  constexpr const char* kRegister =
      "(cd \"$ROOT/bolt\" && echo 'r cili titok c@pelda.hu Ut_1 06 0' | \"$DESK\" >/dev/null)";
  const std::string kNewOrder = "3;anna;1;h;\nKave 250g;1;\n";
  const std::string kOrders =
      "1;anna;1;h;\nKave 250g;2;\n2;bela;2;p;\nBogre;1;\nGravirozas;1;Bogre;\n";
  const std::string kCoffeeSold =
      "t;Kave 250g;Elelmiszer;1890;39;\n"
      "t;Bogre;Haztartas;1500;12;\n"
      "t;Teaszuro;Haztartas;650;8;\n"
      "sz;Gravirozas;Szolgaltatas;2500;10;\n";
  struct {
    const char* _mit;
    const char* _file;
    std::string _round;
    std::string _stdout;
    Fajlok _changed;          // the files that differ from the shop's at the start, as they end
    bool _registers = false;  // bela moved, and the account cili added, its hash not compared
  } const cases[] = {
      {"the stock counted and a price set while a coffee was sold",
       "tetelek.dat",
       std::string(
           "sed -i -e 's/^t;Kave 250g;Elelmiszer;1890;40;/t;Kave 250g;Elelmiszer;1890;50;/' "
           "-e 's/;1500;12;/;1600;12;/' \"$1\" && ") +
           kOrderACoffee,
       "Kave 250g: a keszlet 49 lett (a masolatban 50, kozben a fajlban -1)\n"
       "A tetelek.dat mentve.\n",
       {{"tetelek.dat",
         "t;Kave 250g;Elelmiszer;1890;49;\n"
         "t;Bogre;Haztartas;1600;12;\n"
         "t;Teaszuro;Haztartas;650;8;\n"
         "sz;Gravirozas;Szolgaltatas;2500;10;\n"},
        {"rendelesek.dat", kOrders + kNewOrder}}},
      {"an order marked fulfilled while a new one was made",
       "rendelesek.dat",
       std::string("sed -i 's/^2;bela;2;p;/2;bela;2;t;/' \"$1\" && ") + kOrderACoffee,
       "A rendelesek.dat mentve.\n",
       {{"tetelek.dat", kCoffeeSold},
        {"rendelesek.dat",
         "1;anna;1;h;\nKave 250g;2;\n2;bela;2;t;\nBogre;1;\nGravirozas;1;Bogre;\n" + kNewOrder}}},
      {"an address changed while a customer registered",
       "felhasznalok.dat",
       std::string("sed -i 's/;Kis_utca_2;/;Nagy_utca_3;/' \"$1\" && ") + kRegister,
       "A felhasznalok.dat mentve.\n",
       {},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c._mit);
    Szerkesztes sz({c._round});
    Fajlok expected = sz.dir.Files();
    for (const auto& [file, text] : c._changed) expected[file] = text;
    if (c._registers) {
      std::string& users = expected["felhasznalok.dat"];
      users.replace(users.find(";Kis_utca_2;"), 12, ";Nagy_utca_3;");
      users += "cili;HASH;c@pelda.hu;Ut_1;06;\n";
    }
    Eredmeny eredmeny = RunProgram(sz.How({}, c._file), "");
    EXPECT_EQ(eredmeny._stdout, c._stdout);
    EXPECT_EQ(eredmeny._stderr, "");
    EXPECT_EQ(DescribeWaitStatus(eredmeny._wait_status), "exited with 0");
    Fajlok after = sz.dir.Files();
    // A new account's hash differs each time.
    std::string& users = after["felhasznalok.dat"];
    if (size_t at = users.find("\ncili;"); at != std::string::npos)
      users.replace(at + 6, users.find(';', at + 6) - at - 6, "HASH");
    EXPECT_EQ(after, expected);
    EXPECT_TRUE(sz.NothingLeftInTmp());
  }
}

const char kForeignCatalogue[] = "t;Hamis;Haztartas;1;1;\n";

// The refusal of a place for the copy where another user may rename: the catalogue as it was,
// and the editor never run.
void ExpectRefusedPlace(const Szerkesztes& sz, const Eredmeny& eredmeny, const fs::path& unsafe) {
  EXPECT_EQ(eredmeny._stdout, "");
  EXPECT_EQ(eredmeny._stderr, "Nem biztonsagos hely a masolatnak: " + unsafe.string() +
                                  " (mas felhasznalo is atnevezhet benne; adjon meg mas "
                                  "TMPDIR-t)\n" +
                                  kUnchanged);
  EXPECT_EQ(DescribeWaitStatus(eredmeny._wait_status), "exited with 3");
  EXPECT_EQ(sz.dir.Files()["tetelek.dat"], kCatalogue);
  EXPECT_FALSE(fs::exists(sz.Root() / "kor")) << "the editor ran";
}

// Where another user may rename (the place itself or a directory on the way to it), the copy is
// not made; a sticky directory that everybody writes, as /tmp, keeps them to their own entries.
TEST(SzerkesztesTest, APlaceWhereOthersMayRenameIsRefusedForTheCopy) {
  struct {
    const char* _mit;
    const char* _tmpdir;  // TMPDIR, under the directory above the shop
    std::vector<std::pair<const char*, fs::perms>> _modes;
    const char* _unsafe;  // the directory named, or none: the edit is installed
  } const cases[] = {
      {"others write it", "tmp", {{"tmp", fs::perms(0777)}}, "tmp"},
      {"its group writes it", "tmp", {{"tmp", fs::perms(0770)}}, "tmp"},
      {"a directory on the way that others write",
       "nyitott/tmp",
       {{"nyitott", fs::perms(0757)}, {"nyitott/tmp", fs::perms(0700)}},
       "nyitott"},
      {"sticky, as /tmp", "tmp", {{"tmp", fs::perms(01777)}}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c._mit);
    Szerkesztes sz({kDearer});
    for (const auto& [dir, mode] : c._modes) {
      fs::create_directories(sz.Root() / dir);
      fs::permissions(sz.Root() / dir, mode);
    }
    Eredmeny eredmeny = RunProgram(sz.How({"TMPDIR=" + (sz.Root() / c._tmpdir).string()}), "");
    if (c._unsafe == nullptr) {
      EXPECT_EQ(eredmeny._stdout, "A tetelek.dat mentve.\n");
      EXPECT_EQ(sz.dir.Files()["tetelek.dat"], kDearerMugs);
      continue;
    }
    ExpectRefusedPlace(sz, eredmeny, fs::canonical(sz.Root() / c._unsafe));
    EXPECT_TRUE(fs::is_empty(sz.Root() / c._tmpdir));
  }
}

// Another user who may write where the copy is made, without the sticky bit, waits for the
// editor, then hides the private directory and puts one of their own with another catalogue in
// its place. Nothing of theirs is installed: the place is refused before any copy is made.
TEST(SzerkesztesTest, ANeighbourWhoCouldSwapTheCopyGetsNothingInstalled) {
  ASSERT_FALSE(OwnerProgramPath().empty()) << "give the owner's program as the second argument";
  if (!RunningAsRoot()) GTEST_SKIP() << "a neighbour of another user needs root";
  Szerkesztes sz(
      {"touch \"$ROOT/jelzes/indulhat\"; i=0; "
       "while [ ! -e \"$ROOT/jelzes/kesz\" ] && [ $i -lt 500 ]; do "
       "sleep 0.02; i=$((i + 1)); done"});
  const fs::path tmp = sz.Root() / "tmp";
  fs::permissions(tmp, fs::perms(0777));
  fs::create_directory(sz.Root() / "jelzes");
  fs::permissions(sz.Root() / "jelzes", fs::perms(0777));
  // All the neighbour needs, made before the fork.
  const std::string go = (sz.Root() / "jelzes/indulhat").string();
  const std::string done = (sz.Root() / "jelzes/kesz").string();
  const std::string tmp_path = tmp.string();
  const std::string prefix = "drumbelek-szerkeszt.";
  const std::string hidden = (tmp / "elrejtett").string();
  std::fflush(nullptr);
  pid_t neighbour = fork();
  ASSERT_GE(neighbour, 0);
  if (neighbour == 0) {
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(1);
    struct stat info;
    while (stat(go.c_str(), &info) != 0) usleep(5000);
    int dir = open(tmp_path.c_str(), O_RDONLY | O_DIRECTORY);
    alignas(struct dirent64) char buffer[4096];
    ssize_t got = dir < 0 ? -1 : getdents64(dir, buffer, sizeof buffer);
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += entry->d_reclen;
      if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0) continue;
      if (renameat(dir, entry->d_name, dir, "elrejtett") != 0 ||
          mkdirat(dir, entry->d_name, 0755) != 0)
        _exit(2);
      int sub = openat(dir, entry->d_name, O_RDONLY | O_DIRECTORY);
      int fd = openat(sub, "tetelek.dat", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ssize_t size = static_cast<ssize_t>(sizeof kForeignCatalogue - 1);
      if (fd < 0 || write(fd, kForeignCatalogue, sizeof kForeignCatalogue - 1) != size) _exit(3);
      close(fd);
    }
    close(open(done.c_str(), O_WRONLY | O_CREAT, 0644));
    _exit(0);
  }

  Eredmeny eredmeny = RunProgram(sz.How({}), "");
  kill(neighbour, SIGKILL);
  waitpid(neighbour, nullptr, 0);
  ExpectRefusedPlace(sz, eredmeny, fs::canonical(tmp));
  EXPECT_FALSE(fs::exists(hidden));
}

// The editor itself (as a neighbour could, where renaming is open to them) puts another
// directory in the place of the copy's, or opens the copy's to others: nothing is read from
// there, and what the directory made holds is gone all the same.
TEST(SzerkesztesTest, ACopyWhoseDirectoryChangedIsNotInstalled) {
  struct {
    const char* _mit;
    std::string _round;
    const char* _left;  // what stays in the place for copies, beside nothing of the program's
  } const cases[] = {
      {"another directory in its place",
       std::string(kDearer) +
           " && d=$(dirname \"$1\") && mv \"$d\" \"$ROOT/tmp/elrejtett\" && mkdir -m 700 \"$d\""
           " && printf '" +
           kForeignCatalogue + "' > \"$1\"",
       "elrejtett"},
      {"opened to others", std::string(kDearer) + " && chmod 755 \"$(dirname \"$1\")\"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c._mit);
    Szerkesztes sz({c._round});
    Eredmeny eredmeny = RunProgram(sz.How({}), "");
    EXPECT_EQ(eredmeny._stdout, "");
    std::string seen = ReadText(sz.Root() / "latott");
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(eredmeny._stderr.starts_with(
        "A masolat mappaja idokozben megvaltozott: " + fs::canonical(sz.Root() / "tmp").string() +
        "/drumbelek-szerkeszt."))
        << eredmeny._stderr;
    EXPECT_TRUE(eredmeny._stderr.ends_with(kUnchanged)) << eredmeny._stderr;
    EXPECT_EQ(DescribeWaitStatus(eredmeny._wait_status), "exited with 3");
    EXPECT_EQ(sz.dir.Files()["tetelek.dat"], kCatalogue);
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(sz.Root() / "tmp"))
      left.push_back(entry.path().filename().string());
    if (c._left == nullptr) {
      EXPECT_TRUE(left.empty()) << testing::PrintToString(left);
      continue;
    }
    // The one put in place stays (it is not the program's); the one made is empty.
    EXPECT_EQ(left.size(), 2u) << testing::PrintToString(left);
    EXPECT_TRUE(fs::is_empty(sz.Root() / "tmp" / c._left));
  }
}

}  // namespace
