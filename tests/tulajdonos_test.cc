// The shop owner's program, drumbelek-bolt, run as a process on small shops: what every
// command prints, where, with which exit status, and what it leaves in the files, refusals
// included; a new password, also typed at a terminal; a new shop, and none through another user's
// link; a command run under the lock, and signals sent to it; the shop owner's links, as root
// runs the program.

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "felhasznalo.h"
#include "futtatas.h"
#include "jogok.h"
#include "lista_vector.h"

namespace fs = std::filesystem;

namespace {

using Fajlok = std::map<std::string, std::string>;
// Files to put in place before a run: a content, or nothing for a file that must not be there.
using Elotte = std::map<std::string, std::optional<std::string>>;

// Each order is a header of identifier, customer, number of item lines and state, followed by
// exactly that many lines of name, quantity and an optional remark. Prices are not stored here, so
// the sums in the tables come from the catalogue: order 1 is 2 x 1890 = 3780, order 2 is 1500 +
// 2500 = 4000, order 3 is 3 x 650 = 1950. Order 3 is in state t, the fulfilled one, so it shows
// only with --mind.
const char kOrders[] =
    "1;anna;1;h;\nKave 250g;2;\n"
    "2;bela;2;p;\nBogre;1;\nGravirozas;1;Bogre;\n"
    "3;anna;1;t;\nTeaszuro;3;\n";

// The small shop with a fulfilled order besides, and the lock file a new shop has.
void WriteShop(const Munkakonyvtar& dir) {
  // Has to come first: the two writes after it lay this test file's own orders and an empty lock
  // file over the small shop, and the expected tables count on kOrders being what stands.
  WriteSmallShop(dir);
  dir.Write("rendelesek.dat", kOrders);
  dir.Write("mentes.zar", "");
}

Inditas Owner(const fs::path& dir, std::vector<std::string> args,
              std::vector<std::string> env = {}) {
  // An Inditas given only a directory runs the desk, as the tests' RunProgram({dir.Path()}, ...)
  // calls do. Setting _program is what turns the run into one of the owner's program, so a test
  // that adjusts the user, groups or environment starts from here and then calls RunProgram
  // itself.
  Inditas how{dir};
  how._program = OwnerProgramPath();
  how._args = std::move(args);
  how._env = std::move(env);
  return how;
}

// Runs to the end and returns both outputs and the wait status. It passes no extra environment; a
// test that needs one goes through Owner and RunProgram.
Eredmeny RunOwner(const fs::path& dir, std::vector<std::string> args, std::string_view input = "") {
  return RunProgram(Owner(dir, std::move(args)), input);
}

// Has to match the wording of DescribeWaitStatus, which it is compared with. Comparing text rather
// than numbers makes a run killed by a signal fail with a message that says so, where a bare exit
// status could not.
std::string Exited(int status) { return "exited with " + std::to_string(status); }

// One behaviour of a command: its words, what it must print and return, and how the files
// differ afterwards from the shop as it stood before the run.
struct Eset {
  // Goes into SCOPED_TRACE, so it is what names the failing row in the test's output.
  const char* _mit;
  std::vector<std::string> _args;
  std::string _stdout;
  std::string _stderr = "";
  // The statuses expected across these tests: 0 for done, 1 for a wrong command line, 2 for a
  // request refused, 3 for a change or a new shop that could not be written, and 4 for a shop
  // directory or file that cannot be had.
  int _status = 0;
  // Only the files that differ are listed. They are laid over a snapshot taken after _elotte was
  // applied, so an empty map states that the run must change nothing, which is what the refusal
  // rows rely on.
  Fajlok _utana = {};
  // Applied over WriteShop's files, so a row gives only what it needs otherwise; std::nullopt
  // takes a file away, while an empty string would leave an empty one.
  Elotte _elotte = {};
  std::string _stdin = "";
  bool _kivulrol = false;  // run in the directory above, with -C bolt
};

const std::string kOrdersHeader = "Azonosito  Vevo  Atvetel  Tetelek  Osszeg\n";
// Order 3 is fulfilled and so left out: the summary counts 2 orders and 3780 + 4000 = 7780.
const std::string kOpenOrders = kOrdersHeader +
                                "        1  anna  h              1    3780\n"
                                "        2  bela  p              2    4000\n"
                                "Osszesen: 2 rendeles, 7780\n";
const std::string kCatalogueHeader = "Fajta  Nev         Kategoria     Egysegar  Keszlet\n";
// Column widths follow the widest cell, heading included, with text to the left and numbers to the
// right. A row that changes the catalogue's names therefore needs its heading written out anew, as
// the rows with control characters do.
const std::string kCatalogue = kCatalogueHeader +
                               "t      Kave 250g   Elelmiszer        1890       40\n"
                               "t      Bogre       Haztartas         1500       12\n"
                               "t      Teaszuro    Haztartas          650        8\n"
                               "sz     Gravirozas  Szolgaltatas      2500       10\n";
// The small shop's catalogue byte for byte, in file order. Tests compare it with the file itself
// to show that nothing was written, so it has to change together with what WriteSmallShop puts
// there.
const std::string kCatalogueFile =
    "t;Kave 250g;Elelmiszer;1890;40;\n"
    "t;Bogre;Haztartas;1500;12;\n"
    "t;Teaszuro;Haztartas;650;8;\n"
    "sz;Gravirozas;Szolgaltatas;2500;10;\n";

// Gives the whole file expected after one change to the Bogre entry, the other lines untouched and
// in place. `bogre_line` comes without its line end, which is added here; `appended` goes last as
// it is and has to bring its own.
std::string CatalogueWith(const std::string& bogre_line, const std::string& appended = "") {
  return "t;Kave 250g;Elelmiszer;1890;40;\n" + bogre_line + "\n" +
         "t;Teaszuro;Haztartas;650;8;\n"
         "sz;Gravirozas;Szolgaltatas;2500;10;\n" +
         appended;
}

// What standard error holds when a known command is called wrongly: the reason, then that
// command's own synopsis. Rows that expect it also expect status 1 and unchanged files.
std::string Usage(const std::string& why, const std::string& command) {
  return why + "\nHasznalat: drumbelek-bolt " + command + "\n";
}
// The counterpart of Usage for when no command was recognised, so there is no single synopsis to
// show and the text points to --help instead.
std::string ProgramUsage(const std::string& why) {
  return why +
         "\nHasznalat: drumbelek-bolt [-C MAPPA] PARANCS [ARGUMENTUM...]\n"
         "(A parancsok: drumbelek-bolt --help)\n";
}

const std::vector<Eset>& Esetek() {
  // Built once, at the first call. Some less obvious rows: three lines of 2147483647 pieces at
  // 2147483647 each make 13835058042397261827, above the signed 64-bit maximum of
  // 9223372036854775807. A stock of 12 moved by +2147483647 stops at 2147483647, while +2147483648
  // is refused as an argument. In the sales, a name listed twice takes its first price, so 3 open
  // mugs make 4500, and an order in state x counts neither as open nor as fulfilled.
  static const std::vector<Eset> esetek = {
      // rendelesek
      {"the open orders by identifier, with their count and sum", {"rendelesek"}, kOpenOrders},
      {"the fulfilled ones too",
       {"rendelesek", "--mind"},
       kOrdersHeader + "        1  anna  h              1    3780\n"
                       "        2  bela  p              2    4000\n"
                       "        3  anna  t              1    1950\n"
                       "Osszesen: 3 rendeles, 9730\n"},
      {"one customer's",
       {"rendelesek", "--vevo", "anna", "--mind"},
       kOrdersHeader + "        1  anna  h              1    3780\n"
                       "        3  anna  t              1    1950\n"
                       "Osszesen: 2 rendeles, 5730\n"},
      {"one customer's, the value joined to the option",
       {"rendelesek", "--vevo=bela"},
       kOrdersHeader + "        2  bela  p              2    4000\nOsszesen: 1 rendeles, 4000\n"},
      {"a customer whose orders are all fulfilled",
       {"rendelesek", "--vevo", "bela"},
       kOrdersHeader + "Osszesen: 0 rendeles, 0\n",
       "",
       0,
       {},
       {{"rendelesek.dat", "2;bela;1;t;\nBogre;1;\n"}}},
      {"the users file is not needed to list",
       {"rendelesek"},
       kOpenOrders,
       "",
       0,
       {},
       {{"felhasznalok.dat", std::nullopt}}},
      {"an unknown customer is refused",
       {"rendelesek", "--vevo", "cili"},
       "",
       "Nincs ilyen vevo: cili\n",
       2},
      {"tab-separated, without the summary",
       {"rendelesek", "--tsv", "--mind"},
       "Azonosito\tVevo\tAtvetel\tTetelek\tOsszeg\n"
       "1\tanna\th\t1\t3780\n2\tbela\tp\t2\t4000\n3\tanna\tt\t1\t1950\n"},
      {"ascending identifiers whatever the file's order; an order of a removed account",
       {"rendelesek"},
       kOrdersHeader + "        2  bela  h              0       0\n"
                       "       10  cili  p              1    1500\n"
                       "Osszesen: 2 rendeles, 1500\n",
       "",
       0,
       {},
       {{"rendelesek.dat", "10;cili;1;p;\nBogre;1;\n2;bela;0;h;\n"}}},
      {"totals beyond 64 bits are exact",
       {"rendelesek", "--tsv"},
       "Azonosito\tVevo\tAtvetel\tTetelek\tOsszeg\n1\tanna\th\t3\t13835058042397261827\n",
       "",
       0,
       {},
       {{"tetelek.dat", "t;Arany;Ekszer;2147483647;0;\n"},
        {"rendelesek.dat",
         "1;anna;3;h;\nArany;2147483647;\nArany;2147483647;\nArany;2147483647;\n"}}},
      {"the orders file missing",
       {"rendelesek"},
       "",
       "Hianyzik a rendelesek.dat!\n",
       4,
       {},
       {{"rendelesek.dat", std::nullopt}}},
      {"the catalogue missing, which orders are bound to",
       {"rendelesek"},
       "",
       "Hianyzik a tetelek.dat!\n",
       4,
       {},
       {{"tetelek.dat", std::nullopt}}},
      {"the users file missing, when a customer is named",
       {"rendelesek", "--vevo", "anna"},
       "",
       "Hianyzik a felhasznalok.dat!\n",
       4,
       {},
       {{"felhasznalok.dat", std::nullopt}}},
      {"an option it does not take",
       {"rendelesek", "--minden"},
       "",
       Usage("Ismeretlen kapcsolo: --minden", "rendelesek [--mind] [--vevo NEV] [--tsv]"),
       1},
      {"an option without its value",
       {"rendelesek", "--vevo"},
       "",
       Usage("A(z) --vevo kapcsolo utan hianyzik az erteke.",
             "rendelesek [--mind] [--vevo NEV] [--tsv]"),
       1},
      {"a word too many",
       {"rendelesek", "anna"},
       "",
       Usage("Tul sok argumentum.", "rendelesek [--mind] [--vevo NEV] [--tsv]"),
       1},
      {"the shop named with -C", {"rendelesek"}, kOpenOrders, "", 0, {}, {}, "", true},
      {"a control character of a hand-edited file reaches no terminal, shown as its code",
       {"rendelesek", "--mind"},
       "Azonosito  Vevo         Atvetel  Tetelek  Osszeg\n"
       "        1  an\\x1b[2Jna  h              0       0\n"
       "        2  bela         \\x07           0       0\n"
       "Osszesen: 2 rendeles, 0\n",
       "",
       0,
       {},
       {{"rendelesek.dat", "1;an\x1b[2Jna;0;h;\n2;bela;0;\a;\n"}}},
      {"a tab or a backslash of a field splits no tab-separated column",
       {"rendelesek", "--tsv"},
       "Azonosito\tVevo\tAtvetel\tTetelek\tOsszeg\n1\tan\\tna\\\\\th\t0\t0\n",
       "",
       0,
       {},
       {{"rendelesek.dat", "1;an\tna\\;0;h;\n"}}},
      // rendeles
      {"one order in full, as the editor shows it, with the customer's addresses",
       {"rendeles", "2"},
       "Azonosito: 2\nVevo: bela\nA kosar tartalma:\n"
       "1 - Nev: Bogre; Kategoria: Haztartas; Egysegar: 1500; Darabszam: 1;\n"
       "2 - Nev: Gravirozas; Kategoria: Szolgaltatas; Egysegar: 2500; Darabszam: 1;\n"
       "Megjegyzes: Bogre\n"
       "Atvetel: p\nTeljes osszeg: 4000\n"
       "Email: bela@pelda.hu\nCim: Kis_utca_2\nTelefonszam: 0687654321\n"},
      {"an empty order of a removed account",
       {"rendeles", "7"},
       "Azonosito: 7\nVevo: cili\nA kosar ures.\nAtvetel: h\nTeljes osszeg: 0\n"
       "A vevonek nincs fiokja.\n",
       "",
       0,
       {},
       {{"rendelesek.dat", std::string(kOrders) + "7;cili;0;h;\n"}}},
      {"a customer's control characters, C1 ones of UTF-8 or bare, shown as their codes",
       {"rendeles", "2"},
       "Azonosito: 2\nVevo: bela\nA kosar tartalma:\n"
       "1 - Nev: Gravirozas; Kategoria: Szolgaltatas; Egysegar: 2500; Darabszam: 1;\n"
       "Megjegyzes: B\\x1b[8m\xc5\x91gre\n"
       "Atvetel: p\nTeljes osszeg: 2500\n"
       "Email: bela@pelda.hu\nCim: Kis_utca_2\\x9b[2J\nTelefonszam: 06\\xc2\\x9b[2J\n",
       "",
       0,
       {},
       {{"rendelesek.dat", "2;bela;1;p;\nGravirozas;1;B\x1b[8m\xc5\x91gre;\n"},
        {"felhasznalok.dat", "bela;x;bela@pelda.hu;Kis_utca_2\x9b[2J;06\xc2\x9b[2J;\n"}}},
      {"an unknown identifier", {"rendeles", "9"}, "", "Nincs ilyen rendeles: 9\n", 2},
      {"no identifier at all", {"rendeles", "x"}, "", Usage("Nem azonosito: x", "rendeles ID"), 1},
      // teljesit
      {"orders marked fulfilled, all in one change",
       {"teljesit", "2", "1", "2"},
       "Teljesitve: 2\nTeljesitve: 1\n",
       "",
       0,
       {{"rendelesek.dat",
         "1;anna;1;t;\nKave 250g;2;\n2;bela;2;t;\nBogre;1;\nGravirozas;1;Bogre;\n"
         "3;anna;1;t;\nTeaszuro;3;\n"}}},
      {"one already fulfilled: nothing changes",
       {"teljesit", "1", "3"},
       "",
       "Mar teljesitett rendeles: 3\n",
       2},
      {"unknown ones: each is named, nothing changes",
       {"teljesit", "9", "1", "8"},
       "",
       "Nincs ilyen rendeles: 9\nNincs ilyen rendeles: 8\n",
       2},
      {"an identifier that two orders bear is not guessed at",
       {"teljesit", "1"},
       "",
       "Tobb rendelesnek is ez az azonositoja: 1 (a szerkeszt paranccsal javithato)\n",
       2,
       {},
       {{"rendelesek.dat", std::string(kOrders) + "1;bela;0;h;\n"}}},
      {"no identifier", {"teljesit"}, "", Usage("Hianyzik egy argumentum.", "teljesit ID..."), 1},
      {"an order missing its account is marked all the same, its lines kept",
       {"teljesit", "4"},
       "Teljesitve: 4\n",
       "",
       0,
       {{"rendelesek.dat", std::string(kOrders) + "4;cili;1;t;\nRegi tetel;1;megjegyzes;\n"}},
       {{"rendelesek.dat", std::string(kOrders) + "4;cili;1;h;\nRegi tetel;1;megjegyzes;\n"}}},
      // keszlet
      {"the catalogue with its stock", {"keszlet"}, kCatalogue},
      {"the catalogue tab-separated",
       {"keszlet", "--tsv"},
       "Fajta\tNev\tKategoria\tEgysegar\tKeszlet\n"
       "t\tKave 250g\tElelmiszer\t1890\t40\nt\tBogre\tHaztartas\t1500\t12\n"
       "t\tTeaszuro\tHaztartas\t650\t8\nsz\tGravirozas\tSzolgaltatas\t2500\t10\n"},
      {"a catalogue name's escape sequence reaches no terminal, the columns kept",
       {"keszlet"},
       "Fajta  Nev                   Kategoria  Egysegar  Keszlet\n"
       "t      Bogre\\x1b[2J\\x07\\x0d  Haztartas      1500       12\n",
       "",
       0,
       {},
       {{"tetelek.dat", "t;Bogre\x1b[2J\a\r;Haztartas;1500;12;\n"}}},
      {"the catalogue tab-separated, a tab and a backslash of a field written as \\t and \\\\",
       {"keszlet", "--tsv"},
       "Fajta\tNev\tKategoria\tEgysegar\tKeszlet\nt\tKe\\tszlet\\\\\tA\\\\tB\t1\t2\n",
       "",
       0,
       {},
       {{"tetelek.dat", "t;Ke\tszlet\\;A\\tB;1;2;\n"}}},
      {"one entry",
       {"keszlet", "Bogre"},
       "Fajta  Nev    Kategoria  Egysegar  Keszlet\nt      Bogre  Haztartas      1500       12\n"},
      {"stock moved up",
       {"keszlet", "Bogre", "+5"},
       "Bogre keszlete: 12 -> 17\n",
       "",
       0,
       {{"tetelek.dat", CatalogueWith("t;Bogre;Haztartas;1500;17;")}}},
      {"stock moved below zero",
       {"keszlet", "Bogre", "-20"},
       "Bogre keszlete: 12 -> -8\n",
       "",
       0,
       {{"tetelek.dat", CatalogueWith("t;Bogre;Haztartas;1500;-8;")}}},
      {"stock set",
       {"keszlet", "Bogre", "0"},
       "Bogre keszlete: 12 -> 0\n",
       "",
       0,
       {{"tetelek.dat", CatalogueWith("t;Bogre;Haztartas;1500;0;")}}},
      {"a move held at the int range's limit",
       {"keszlet", "Bogre", "+2147483647"},
       "Bogre keszlete: 12 -> 2147483647\n",
       "",
       0,
       {{"tetelek.dat", CatalogueWith("t;Bogre;Haztartas;1500;2147483647;")}}},
      {"the first entry of the name, the line nobody reads dropped as the desk drops it",
       {"keszlet", "Bogre", "+1"},
       "Bogre keszlete: 1 -> 2\n",
       "",
       0,
       {{"tetelek.dat", "t;Bogre;A;1;2;\nt;Bogre;B;1;1;\n"}},
       {{"tetelek.dat", "t;Bogre;A;1;1;\nT;Bogre;C;1;1;\nt;Bogre;B;1;1;\n"}}},
      {"an unknown entry", {"keszlet", "Kanal", "+1"}, "", "Nincs ilyen tetel: Kanal\n", 2},
      {"an unknown entry shown", {"keszlet", "Kanal"}, "", "Nincs ilyen tetel: Kanal\n", 2},
      {"no stock change",
       {"keszlet", "Bogre", "sok"},
       "",
       Usage("Nem keszletvaltozas: sok", "keszlet [NEV [+N|-N|N]] [--tsv]"),
       1},
      {"a change beyond the int range",
       {"keszlet", "Bogre", "+2147483648"},
       "",
       Usage("Nem keszletvaltozas: +2147483648", "keszlet [NEV [+N|-N|N]] [--tsv]"),
       1},
      {"a change is no listing",
       {"keszlet", "Bogre", "+1", "--tsv"},
       "",
       Usage("A --tsv csak a listahoz valo.", "keszlet [NEV [+N|-N|N]] [--tsv]"),
       1},
      {"the catalogue missing",
       {"keszlet", "Bogre", "+1"},
       "",
       "Hianyzik a tetelek.dat!\n",
       4,
       {},
       {{"tetelek.dat", std::nullopt}}},
      // ar
      {"a price set",
       {"ar", "Bogre", "1600"},
       "Bogre egysegara: 1500 -> 1600\n",
       "",
       0,
       {{"tetelek.dat", CatalogueWith("t;Bogre;Haztartas;1600;12;")}}},
      {"a service keeps its kind",
       {"ar", "Gravirozas", "0"},
       "Gravirozas egysegara: 2500 -> 0\n",
       "",
       0,
       {{"tetelek.dat",
         "t;Kave 250g;Elelmiszer;1890;40;\nt;Bogre;Haztartas;1500;12;\n"
         "t;Teaszuro;Haztartas;650;8;\nsz;Gravirozas;Szolgaltatas;0;10;\n"}}},
      {"an unknown entry's price", {"ar", "Kanal", "5"}, "", "Nincs ilyen tetel: Kanal\n", 2},
      {"a negative price", {"ar", "Bogre", "-1"}, "", Usage("Nem ar: -1", "ar NEV AR"), 1},
      // uj-tetel
      {"an entry appended",
       {"uj-tetel", "sz", "Csomagolas", "Szolgaltatas", "300", "20"},
       "Uj tetel: Csomagolas\n",
       "",
       0,
       {{"tetelek.dat", kCatalogueFile + "sz;Csomagolas;Szolgaltatas;300;20;\n"}}},
      {"a name the catalogue holds",
       {"uj-tetel", "t", "Bogre", "Haztartas", "1", "1"},
       "",
       "Mar van ilyen nevu tetel: Bogre\n",
       2},
      {"a name with a ';'",
       {"uj-tetel", "t", "Bogre;2", "Haztartas", "1", "1"},
       "",
       "A nev nem tarolhato: ';', vezerlo karakter vagy 1024 bajtnal hosszabb.\n",
       2},
      {"a category with a control character",
       {"uj-tetel", "t", "Kanal", "Ha\tz", "1", "1"},
       "",
       "A kategoria nem tarolhato: ';', vezerlo karakter vagy 1024 bajtnal hosszabb.\n",
       2},
      {"a name with a C1 control of UTF-8",
       {"uj-tetel", "t", "Kanal\xc2\x9b[2J", "Haztartas", "1", "1"},
       "",
       "A nev nem tarolhato: ';', vezerlo karakter vagy 1024 bajtnal hosszabb.\n",
       2},
      {"a name over 1024 bytes",
       {"uj-tetel", "t", std::string(1025, 'k'), "Haztartas", "1", "1"},
       "",
       "A nev nem tarolhato: ';', vezerlo karakter vagy 1024 bajtnal hosszabb.\n",
       2},
      {"an empty name", {"uj-tetel", "t", "", "Haztartas", "1", "1"}, "", "Ures nev.\n", 2},
      {"a kind that is neither",
       {"uj-tetel", "T", "Kanal", "Haztartas", "1", "1"},
       "",
       Usage("A fajta t vagy sz lehet: T", "uj-tetel t|sz NEV KATEGORIA AR KESZLET"),
       1},
      {"a stock that is no number",
       {"uj-tetel", "t", "Kanal", "Haztartas", "1", "x"},
       "",
       Usage("Nem keszlet: x", "uj-tetel t|sz NEV KATEGORIA AR KESZLET"),
       1},
      // forgalom
      {"the sales of every catalogue name, in open and fulfilled orders",
       {"forgalom"},
       "Nev         Nyitott db  Nyitott ertek  Teljesitett db  Teljesitett ertek\n"
       "Kave 250g            2           3780               0                  0\n"
       "Bogre                1           1500               0                  0\n"
       "Teaszuro             0              0               3               1950\n"
       "Gravirozas           1           2500               0                  0\n"
       "Osszesen             4           7780               3               1950\n"},
      {"the sales tab-separated; a name twice in the catalogue counted once",
       {"forgalom", "--tsv"},
       "Nev\tNyitott db\tNyitott ertek\tTeljesitett db\tTeljesitett ertek\n"
       "Bogre\t3\t4500\t1\t1500\nKave 250g\t0\t0\t0\t0\n",
       "",
       0,
       {},
       {{"tetelek.dat", "t;Bogre;A;1500;1;\nt;Kave 250g;B;10;1;\nt;Bogre;C;99;1;\n"},
        {"rendelesek.dat",
         "1;anna;2;h;\nBogre;1;\nBogre;2;\n2;anna;1;t;\nBogre;1;\n3;anna;1;x;\nBogre;5;\n"}}},
      {"the sales of a name with a control character",
       {"forgalom"},
       "Nev               Nyitott db  Nyitott ertek  Teljesitett db  Teljesitett ertek\n"
       "Bogre\\x1b[1A\\x9b           1           1500               0                  0\n"
       "Osszesen                   1           1500               0                  0\n",
       "",
       0,
       {},
       {{"tetelek.dat", "t;Bogre\x1b[1A\x9b;A;1500;1;\n"},
        {"rendelesek.dat", "1;anna;1;h;\nBogre\x1b[1A\x9b;1;\n"}}},
      // the command line
      {"no command", {}, "", ProgramUsage("Hianyzik a parancs."), 1},
      {"an unknown command", {"torol"}, "", ProgramUsage("Ismeretlen parancs: torol"), 1},
      {"an unknown option", {"-x", "keszlet"}, "", ProgramUsage("Ismeretlen kapcsolo: -x"), 1},
      {"-C without its directory",
       {"-C"},
       "",
       ProgramUsage("A -C kapcsolo utan hianyzik a mappa."),
       1},
      {"the version", {"--version"}, std::string("drumbelek-bolt ") + DRUMBELEK_VERSION + "\n"},
      {"a command's help",
       {"ar", "--help"},
       "Hasznalat: drumbelek-bolt ar NEV AR\n\nAz elso NEV nevu tetel egysegarat AR-ra allitja.\n"},
      {"a shop directory that is not there",
       {"-C", "nincs", "keszlet"},
       "",
       "A bolt mappaja nem erheto el: nincs (No such file or directory)\n",
       4},
  };
  return esetek;
}

// Call it after WriteShop, whose files it overrides, and before the snapshot that a run is
// compared with.
void PutInPlace(const Munkakonyvtar& dir, const Elotte& elotte) {
  for (const auto& [name, content] : elotte) {
    // Tests whether there is a content, not whether it is empty. A removal is harmless when the
    // file is missing, since fs::remove then only returns false.
    if (content)
      dir.Write(name, *content);
    else
      fs::remove(dir / name);
  }
}

TEST(TulajdonosTest, EveryCommandDoesWhatItsRowSays) {
  // Fatal on purpose: without a program path every row below would fail for the same reason.
  ASSERT_FALSE(OwnerProgramPath().empty()) << "give the owner's program as the second argument";
  for (const Eset& eset : Esetek()) {
    SCOPED_TRACE(eset._mit);
    // A new directory for each row, so rows can be added, removed or reordered without one seeing
    // what another wrote.
    Munkakonyvtar dir;
    WriteShop(dir);
    PutInPlace(dir, eset._elotte);
    // Taken after PutInPlace, so a file the row removed is expected to stay missing and a
    // hand-edited one to stay as edited, unless _utana says otherwise.
    Fajlok expected = dir.Files();
    // Assignment both replaces a file's expected content and adds a file that was not there.
    for (const auto& [name, content] : eset._utana) expected[name] = content;
    // A copy, since the table is const and shared while -C may still be put in front.
    std::vector<std::string> args = eset._args;
    fs::path where = dir.Path();
    if (eset._kivulrol) {
      // The option has to precede the command word. The shop directory's own name is bolt, so
      // running in its parent with -C bolt leads back to the same files and the same expected
      // output.
      args.insert(args.begin(), {"-C", "bolt"});
      where = where.parent_path();
    }
    Eredmeny eredmeny = RunOwner(where, args, eset._stdin);
    EXPECT_EQ(eredmeny._stdout, eset._stdout);
    EXPECT_EQ(eredmeny._stderr, eset._stderr);
    // A refusal has to be visible to a script too, so the status is checked in every row along
    // with the text.
    EXPECT_EQ(DescribeWaitStatus(eredmeny._wait_status), Exited(eset._status));
    // Compares all the files at once rather than the one the command is about, so a command that
    // also touched another file fails here, as does a refused one that wrote anything.
    EXPECT_EQ(dir.Files(), expected);
  }
}

TEST(TulajdonosTest, HelpNamesEveryCommand) {
  Munkakonyvtar dir;
  // No shop is written into this directory, so the test also holds the help to working outside a
  // shop.
  Eredmeny eredmeny = RunOwner(dir.Path(), {"--help"});
  EXPECT_EQ(DescribeWaitStatus(eredmeny._wait_status), Exited(0));
  EXPECT_EQ(eredmeny._stderr, "");
  // Each synopsis is looked for together with the line end before it, two blanks and the line end
  // after it. It has to fill a line of its own, so a short one such as "ar NEV AR" cannot be found
  // inside a longer line, and an argument added to a command fails until the list follows.
  for (const char* command :
       {"rendelesek [--mind] [--vevo NEV] [--tsv]", "rendeles ID", "teljesit ID...",
        "keszlet [NEV [+N|-N|N]] [--tsv]", "ar NEV AR", "uj-tetel t|sz NEV KATEGORIA AR KESZLET",
        "jelszo NEV", "forgalom [--tsv]", "szerkeszt FAJL", "zar -- PARANCS [ARG...]",
        "uj-bolt [MAPPA]"})
    EXPECT_NE(eredmeny._stdout.find(std::string("\n  ") + command + "\n"), std::string::npos)
        << command;
}

// The accounts of a users file's text; `check` is called with them and freed after.
template <class F>
void WithAccounts(const std::string& text, F check) {
  // The list holds plain pointers, so the accounts are deleted by hand below. A fatal assertion in
  // `check` returns only from `check`, so the deletion still runs, but the calling test goes on as
  // well. The pointers must not be kept beyond the call.
  Lista<Felhasznalo*> felhasznalok;
  ParseFelhasznaloData(text, felhasznalok);
  check(ToVector(felhasznalok));
  for (Felhasznalo* f : ToVector(felhasznalok)) delete f;
}

// What a new password given on standard input does.
struct JelszoEset {
  // Text for SCOPED_TRACE; the row with status 0 stores the password uj_jelszo, which the test has
  // fixed in its checks, so a new accepted row has to use the same one.
  const char* _mit;
  std::string _user;
  std::string _input;
  std::string _stdout;
  std::string _stderr;
  int _status;
};

// The row with the NUL byte gives its length, 10, explicitly: a string made from the literal alone
// would end at the NUL and read "uj", a valid password. The rows with and without a line end must
// behave alike, while no input at all is told apart from an empty line.
const JelszoEset kJelszoEsetek[] = {
    {"one line sets it", "bela", "uj_jelszo\n", "Jelszo beallitva: bela\n", "", 0},
    {"a last line without a line end", "bela", "uj_jelszo", "Jelszo beallitva: bela\n", "", 0},
    {"a blank in it could not be typed at the desk", "bela", "uj jelszo\n", "",
     "A jelszo nem lehet ures, es szokoz sem lehet benne.\n", 2},
    {"an empty line", "bela", "\n", "", "A jelszo nem lehet ures, es szokoz sem lehet benne.\n", 2},
    {"no line at all", "bela", "", "", "Nem kaptunk jelszot.\n", 2},
    {"a NUL byte", "bela", std::string("uj\0jelszo\n", 10), "", "A jelszoban nem lehet NUL bajt.\n",
     2},
    {"an unknown account", "cili", "uj_jelszo\n", "", "Nincs ilyen felhasznalo: cili\n", 2},
};

TEST(TulajdonosTest, NewPasswordFromStandardInputIsStoredAsTheDeskStoresIt) {
  for (const JelszoEset& eset : kJelszoEsetek) {
    SCOPED_TRACE(eset._mit);
    Munkakonyvtar dir;
    WriteShop(dir);
    // Kept for two comparisons: a refusal must leave exactly this, and a success must leave all of
    // it but the users file.
    Fajlok before = dir.Files();
    Eredmeny eredmeny = RunOwner(dir.Path(), {"jelszo", eset._user}, eset._input);
    EXPECT_EQ(eredmeny._stdout, eset._stdout);
    EXPECT_EQ(eredmeny._stderr, eset._stderr);
    EXPECT_EQ(DescribeWaitStatus(eredmeny._wait_status), Exited(eset._status));
    Fajlok after = dir.Files();
    if (eset._status != 0) {
      // Also covers the users file itself, so a refused password may not even cause it to be
      // written anew with other content.
      EXPECT_EQ(after, before);
      continue;
    }
    // The users file's new text is not written out in this test, so it is taken aside and judged
    // by its accounts. Its old content is put back into the map so that one comparison can still
    // cover all the other files.
    std::string users = after["felhasznalok.dat"];
    after["felhasznalok.dat"] = before["felhasznalok.dat"];
    EXPECT_EQ(after, before);
    WithAccounts(users, [&](const std::vector<Felhasznalo*>& accounts) {
      // Guards the indexing that follows; it also shows that no account was lost or added.
      ASSERT_EQ(accounts.size(), 2u);
      EXPECT_TRUE(accounts[0]->TryPassword("titok"));  // anna's stays
      EXPECT_EQ(accounts[1]->GetName(), "bela");
      EXPECT_EQ(accounts[1]->GetEmail(), "bela@pelda.hu");
      EXPECT_EQ(accounts[1]->GetPhone(), "0687654321");
      EXPECT_TRUE(accounts[1]->TryPassword("uj_jelszo"));
      // The new password replaces the other one instead of being accepted beside it.
      EXPECT_FALSE(accounts[1]->TryPassword("jelszo"));
    });
    // The desk takes it.
    Eredmeny desk = RunProgram({dir.Path()}, "b bela uj_jelszo 0\n");
    // The check through TryPassword alone would not show that the desk can read the file as
    // written, so a login at the desk is made too.
    EXPECT_NE(desk._stdout.find("Udv bela!"), std::string::npos) << desk._stdout;
  }
}

// A line longer than the desk keeps of a word is cut as the desk cuts the word: the password is
// its first 1025 bytes whatever follows, and a login at the desk with the whole word takes it.
TEST(TulajdonosTest, NewPasswordFromALongLineKeepsWhatTheDeskKeepsOfAWord) {
  // 3000 is well past the 1025 bytes that are kept, so whatever follows the word lies in the part
  // that is cut.
  const std::string word(3000, 'a');
  // A blank or a NUL byte within the kept part is refused, as kJelszoEsetek shows; here they come
  // after the cut and must not count. The NUL row gives its length, 2, because the literal would
  // otherwise end before its first byte. That row also has no line end.
  for (const std::string& rest : {std::string(" b\n"), std::string("\0b", 2), std::string("\n")}) {
    SCOPED_TRACE(testing::PrintToString(rest));
    Munkakonyvtar dir;
    WriteShop(dir);
    Eredmeny eredmeny = RunOwner(dir.Path(), {"jelszo", "bela"}, word + rest);
    EXPECT_EQ(eredmeny._stderr, "");
    EXPECT_EQ(DescribeWaitStatus(eredmeny._wait_status), Exited(0));
    WithAccounts(dir.Files()["felhasznalok.dat"], [&](const std::vector<Felhasznalo*>& accounts) {
      ASSERT_EQ(accounts.size(), 2u);
      // Tries exactly the first 1025 bytes. The desk login below then gives all 3000, which can
      // only match if the desk cuts at the same place.
      EXPECT_TRUE(accounts[1]->TryPassword(word.substr(0, 1025)));
    });
    Eredmeny desk = RunProgram({dir.Path()}, "b bela " + word + " 0\n");
    EXPECT_NE(desk._stdout.find("Udv bela!"), std::string::npos) << desk._stdout;
  }
}

// Waits until the terminal no longer echoes, so that what is typed next could only be shown
// by the program itself.
bool EchoGoesOff(int terminal_fd) {
  // Polls every 5 milliseconds up to the harness's usual wait. The prompt can reach the test
  // before the program has changed the terminal, so seeing the prompt alone does not show that
  // echo is off. The steady clock keeps a change of the system time from shortening or stretching
  // the wait.
  for (auto deadline = std::chrono::steady_clock::now() + FutoProgram::kWait;
       std::chrono::steady_clock::now() < deadline;
       std::this_thread::sleep_for(std::chrono::milliseconds(5))) {
    termios settings;
    // A failed tcgetattr counts as not yet, so it leads to another try and in the end to false,
    // never to a false report that echo is off.
    if (tcgetattr(terminal_fd, &settings) == 0 && (settings.c_lflag & ECHO) == 0) return true;
  }
  return false;
}

TEST(TulajdonosTest, NewPasswordAtATerminalIsAskedTwiceAndNotEchoed) {
  // In the last two rows, if the extra uj_jelszo typed at the first prompt answered the second
  // one, the two would match and the status could be 0. The different word sent later is what has
  // to be compared, hence the expected 2.
  struct {
    const char* _first;
    const char* _second;
    int _status;
  } const cases[] = {{"uj_jelszo", "uj_jelszo", 0},
                     {"uj_jelszo", "mas_jelszo", 2},
                     // Typed ahead, on the first line or on a line of its own, the password does
                     // not answer the second prompt: that waits for what is typed after it.
                     {"uj_jelszo uj_jelszo", "mas_jelszo", 2},
                     {"uj_jelszo\nuj_jelszo", "mas_jelszo", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c._second);
    Munkakonyvtar dir;
    WriteShop(dir);
    std::string users_before = dir.Files()["felhasznalok.dat"];
    // A pseudo-terminal is needed here: with input from a pipe the program takes one line and the
    // tests see no prompt for a second.
    FutoProgram program = FutoProgram::InTerminal(Owner(dir.Path(), {"jelszo", "anna"}));
    ASSERT_TRUE(program.WaitFor("Uj jelszo: "));
    // Has to hold before anything is sent. Text sent while echo is still on would be shown by the
    // terminal itself and fail the check below without the program being at fault.
    ASSERT_TRUE(EchoGoesOff(program.TerminalFd()));
    program.Send(std::string(c._first) + "\n");
    ASSERT_TRUE(program.WaitFor("Uj jelszo meg egyszer: "));
    // Checked again for the second prompt, since the program may have changed the settings between
    // the two.
    ASSERT_TRUE(EchoGoesOff(program.TerminalFd()));
    program.Send(std::string(c._second) + "\n");
    Eredmeny eredmeny = program.Finish();
    EXPECT_EQ(DescribeWaitStatus(eredmeny._wait_status), Exited(c._status));
    // Looks for the first 9 bytes only: all of uj_jelszo, and "mas_jelsz" of the other. This
    // leaves out the blank or line end of the typed-ahead rows, which a terminal could show in
    // another form, so that an echo of the first word alone is still found.
    for (const char* typed : {c._first, c._second})
      EXPECT_EQ(eredmeny._stdout.find(std::string(typed).substr(0, 9)), std::string::npos)
          << "echoed: " << eredmeny._stdout;
    std::string users = dir.Files()["felhasznalok.dat"];
    if (c._status != 0) {
      // The refusal is looked for in _stdout because a terminal run has a single stream, on which
      // standard error's text arrives as well. For the same reason it is searched for among the
      // prompts rather than compared whole.
      EXPECT_NE(eredmeny._stdout.find("A ket jelszo nem egyezik."), std::string::npos);
      EXPECT_EQ(users, users_before);
      continue;
    }
    WithAccounts(users, [](const std::vector<Felhasznalo*>& accounts) {
      ASSERT_EQ(accounts.size(), 2u);
      EXPECT_TRUE(accounts[0]->TryPassword("uj_jelszo"));
    });
  }
}

TEST(TulajdonosTest, NewShopIsMadeEmptyWhereNoShopIs) {
  // Each row runs in a directory of its own, with the shop to be made in its subdirectory uj. The
  // expected line on standard output is the same for all the successful rows, whether uj was named
  // by the argument or by -C.
  struct UjBoltEset {
    const char* _mit;
    std::vector<std::string> _args;
    // No entry at all means that uj does not exist before the run. An entry with an empty name
    // makes the directory and puts no file into it.
    Elotte _elotte;  // in the working directory's subdirectory "uj", made first when given
    int _status;
    std::string _stderr;
  };
  const UjBoltEset cases[] = {
      {"a directory made", {"uj-bolt", "uj"}, {}, 0, ""},
      {"an empty directory", {"uj-bolt", "uj"}, {{"", ""}}, 0, ""},
      // -C names the directory to make, as MAPPA does.
      {"the directory of -C", {"-C", "uj", "uj-bolt"}, {{"", ""}}, 0, ""},
      {"the directory of -C made", {"-C", "uj", "uj-bolt"}, {}, 0, ""},
      {"a directory with other files", {"uj-bolt", "uj"}, {{"jegyzet.txt", "x"}}, 0, ""},
      {"a directory with a catalogue",
       {"uj-bolt", "uj"},
       {{"tetelek.dat", "t;A;B;1;1;\n"}},
       2,
       "A mappaban mar van bolt: uj/tetelek.dat\n"},
      {"a directory with an empty orders file",
       {"uj-bolt", "uj"},
       {{"rendelesek.dat", ""}},
       2,
       "A mappaban mar van bolt: uj/rendelesek.dat\n"},
      // What a run outside a shop once left: no shop, and the file stays the lock file.
      {"a directory whose only entry is an empty lock file",
       {"uj-bolt", "uj"},
       {{"mentes.zar", ""}},
       0,
       ""},
      {"a directory with a lock file that is not empty",
       {"uj-bolt", "uj"},
       {{"mentes.zar", "x"}},
       2,
       "A mappaban mar van bolt: uj/mentes.zar\n"},
      {"a directory with a journal",
       {"uj-bolt", "uj"},
       {{"mentes.naplo", ""}},
       2,
       "A mappaban mar van bolt: uj/mentes.naplo\n"},
  };
  for (const UjBoltEset& c : cases) {
    SCOPED_TRACE(c._mit);
    Munkakonyvtar dir;
    fs::path shop = dir / "uj";
    // The directory is made inside the loop, so it comes into being only when the row has an
    // entry. Each row here gives its entries a content, which the dereference of the optional
    // depends on.
    for (const auto& [name, content] : c._elotte) {
      fs::create_directories(shop);
      if (!name.empty()) std::ofstream(shop / name) << *content;
    }
    // Only names are recorded, with empty values. That is enough to show what was added or left,
    // and a refusal must leave this set as it was, including no directory where there was none.
    std::map<std::string, std::string> before;
    if (fs::exists(shop))
      for (const auto& entry : fs::directory_iterator(shop)) before[entry.path().filename()] = "";
    Eredmeny eredmeny = RunOwner(dir.Path(), c._args);
    EXPECT_EQ(DescribeWaitStatus(eredmeny._wait_status), Exited(c._status));
    EXPECT_EQ(eredmeny._stderr, c._stderr);
    std::map<std::string, std::string> after;
    if (fs::exists(shop))
      for (const auto& entry : fs::directory_iterator(shop)) after[entry.path().filename()] = "";
    if (c._status != 0) {
      EXPECT_EQ(after, before);
      continue;
    }
    EXPECT_EQ(eredmeny._stdout, "Uj bolt: uj\n");
    // All four files have to be there and empty. Each name is then added to `before`, which turns
    // it into the expected set; for a lock file that was already there this changes nothing, and a
    // file such as jegyzet.txt must still be present.
    for (const char* name : {"felhasznalok.dat", "tetelek.dat", "rendelesek.dat", "mentes.zar"}) {
      EXPECT_TRUE(fs::is_regular_file(shop / name)) << name;
      EXPECT_EQ(fs::file_size(shop / name), 0u) << name;
      before[name] = "";
    }
    EXPECT_EQ(after, before);
    // The desk opens it: a customer can register at once.
    Eredmeny desk = RunProgram({shop}, "r cili titok c@pelda.hu Ut_1 06 0\n");
    // An empty shop has to be usable, not just present: registering at the desk reads the new
    // files and writes an account.
    EXPECT_EQ(DescribeWaitStatus(desk._wait_status), Exited(0)) << desk._stderr;
    EXPECT_NE(desk._stdout.find("Udv cili!"), std::string::npos) << desk._stdout;
  }
}

// The users file holds password hashes and every customer's addresses: like the lock file, it
// is readable and writable for exactly who may write the shop, whatever the umask. The catalogue
// and the orders file get the mode of any new file.
TEST(TulajdonosTest, NewShopsLockAndUsersFilesAreForExactlyWhoMayWriteTheShop) {
  // The owner has 0600 in every row, and the group and the others each get read and write exactly
  // when they have the write bit on the directory. So 0750 gives 0600, though the group may read
  // there, and 0730 gives 0660, though it may not. The umask plays no part: 0775 gives 0660 even
  // under 077, and 0755 gives 0600 even under 0.
  struct {
    mode_t _dir;
    mode_t _umask;
    mode_t _lock;  // and the users file's
  } const cases[] = {{0755, 022, 0600}, {0775, 022, 0660}, {0777, 022, 0666},
                     {0757, 022, 0606}, {0750, 022, 0600}, {0730, 022, 0660},
                     {0755, 0, 0600},   {0775, 077, 0660}, {0770, 002, 0660}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c._dir << ", umask " << c._umask);
    Munkakonyvtar dir;
    fs::create_directory(dir / "uj");
    // Sets the mode by chmod because the one given at creation would be cut by the umask the test
    // itself runs under.
    chmod((dir / "uj").c_str(), c._dir);
    // A process inherits the umask of the one that starts it, so changing it here is what the
    // program sees. It has to stay in force until the run below is over.
    UmaskValto mask(c._umask);
    Eredmeny eredmeny = RunOwner(dir.Path(), {"uj-bolt", "uj"});
    EXPECT_EQ(DescribeWaitStatus(eredmeny._wait_status), Exited(0)) << eredmeny._stderr;
    EXPECT_EQ(ModeOf(dir / "uj" / "mentes.zar"), c._lock);
    EXPECT_EQ(ModeOf(dir / "uj" / "felhasznalok.dat"), c._lock);
    // The ordinary rule for a new file: under umask 022 this is 0644, under 077 it is 0600,
    // whatever the directory's mode.
    EXPECT_EQ(ModeOf(dir / "uj" / "tetelek.dat"), 0666 & ~c._umask);
    EXPECT_EQ(ModeOf(dir / "uj" / "rendelesek.dat"), 0666 & ~c._umask);
  }
}

// A maker who cannot give a new file the directory's group hands that group's rights to none
// other: the file's group gets no more than others have, and never what only others have.
TEST(TulajdonosTest, NewShopsFilesOfAnotherGroupGetNoMoreThanOthers) {
  if (!RunningAsRoot()) GTEST_SKIP() << "only root can give a directory a group its maker lacks";
  // The helper returns the reason as text, empty when the other user can run the program, and the
  // reason is shown as the cause of the skip.
  if (std::string why = WhyNobodyCannotRunTheProgram(); !why.empty()) GTEST_SKIP() << why;
  Munkakonyvtar dir;
  fs::create_directory(dir / "uj");
  // The maker owns the directory and so may write in it, but its group is root's, which the maker
  // cannot give to a file.
  ASSERT_EQ(chown((dir / "uj").c_str(), kNobody, 0), 0);  // a group the maker is not in
  chmod((dir / "uj").c_str(), 0755);
  UmaskValto mask(020);  // a new file: the group may read, others may read and write
  Inditas maker = Owner(dir.Path(), {"uj-bolt", "uj"});
  maker._as_nobody = true;
  Eredmeny eredmeny = RunProgram(maker, "");
  EXPECT_EQ(DescribeWaitStatus(eredmeny._wait_status), Exited(0)) << eredmeny._stderr;
  // Umask 020 turns 0666 into 0646. The group's read is within the others' read and write, so
  // limiting the group to what others have takes nothing away; the others' extra write must not be
  // passed to the group either.
  EXPECT_EQ(ModeOf(dir / "uj" / "tetelek.dat"), 0646u);
  EXPECT_EQ(ModeOf(dir / "uj" / "rendelesek.dat"), 0646u);
}

// A umask that would leave the directory or a data file unreadable for the maker makes no shop:
// it says which, fails, and leaves nothing. Root may read anything, so an unprivileged user runs.
TEST(TulajdonosTest, NewShopItsMakerCannotReadIsNotMade) {
  // Under such a umask memcheck cannot make its own files.
  if (std::getenv("DRUMBELEK_PROGRAM") != nullptr) GTEST_SKIP() << "the umask stops the wrapper";
  // Being root is no reason to skip here, only a reason to need the other user; an ordinary user
  // runs the test as itself.
  if (RunningAsRoot()) {
    if (std::string why = WhyNobodyCannotRunTheProgram(); !why.empty()) GTEST_SKIP() << why;
  }
  // The messages show the mode that the umask would produce: a new directory gets 0777 less 0444 =
  // 0333, a new file 0666 less 0444 = 0222, or 0666 less 0222 = 0444. When the directory has to be
  // made it is the first thing found unusable; when it is there already, the first data file is.
  struct {
    const char* _mit;
    bool _dir_there;
    mode_t _umask;
    std::string _stderr;
  } const cases[] = {
      {"a directory made", false, 0444,
       "A letrehozo nem olvashatja es irhatja: uj (0333, umask 0444)\n"},
      {"a directory there", true, 0444,
       "A letrehozo nem olvashatja es irhatja: uj/tetelek.dat (0222, umask 0444)\n"},
      {"a data file without writing", true, 0222,
       "A letrehozo nem olvashatja es irhatja: uj/tetelek.dat (0444, umask 0222)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c._mit);
    Munkakonyvtar dir;
    // The program may run as another user, who needs to be able to create uj in this directory.
    LetProgramWrite(dir.Path());
    if (c._dir_there) {
      fs::create_directory(dir / "uj");
      chmod((dir / "uj").c_str(), 0755);
      // Needed a second time, since uj was made just now and still belongs to the user running the
      // test.
      LetProgramWrite(dir / "uj");
    }
    Inditas how = Owner(dir.Path(), {"uj-bolt", "uj"});
    // Root passes every permission check on reading and writing, so a root run would not show the
    // refusal.
    how._as_nobody = RunningAsRoot();
    Eredmeny eredmeny;
    {
      // Held only for the run itself. The umask of the test process is back before the checks, so
      // what the test does afterwards is not affected by it.
      UmaskValto mask(c._umask);
      eredmeny = RunProgram(how, "");
    }
    EXPECT_EQ(DescribeWaitStatus(eredmeny._wait_status), Exited(3));
    EXPECT_EQ(eredmeny._stdout, "");
    EXPECT_EQ(eredmeny._stderr, c._stderr);
    // A directory the program made is taken away again, while one that was there before stays.
    EXPECT_EQ(fs::exists(dir / "uj"), c._dir_there);
    if (c._dir_there) {
      // Asked only when the directory is expected to exist, since fs::is_empty throws on a missing
      // path.
      EXPECT_TRUE(fs::is_empty(dir / "uj"));
    }
  }
}

// A command that only reads takes no lock: a user who may read the shop but not write it
// lists it as its owner does, and only a change is refused for want of the lock.
TEST(TulajdonosTest, AUserWhoMayOnlyReadTheShopListsIt) {
  if (!RunningAsRoot()) GTEST_SKIP() << "only root can run the program as another user";
  if (std::string why = WhyNobodyCannotRunTheProgram(); !why.empty()) GTEST_SKIP() << why;
  Munkakonyvtar dir;
  WriteShop(dir);
  // Lets everyone enter and list the shop, but only its owner create or change entries in it,
  // which makes the other user a reader and nothing more.
  chmod(dir.Path().c_str(), 0755);
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"rendelesek", "--mind"},
                                             {"rendelesek", "--vevo", "anna"},
                                             {"rendeles", "2"},
                                             {"keszlet"},
                                             {"forgalom"}}) {
    SCOPED_TRACE(args[0]);
    // The owner's output is the measure, so the rows need no expected text and follow any change
    // in the listings' format.
    Eredmeny by_owner = RunOwner(dir.Path(), args);
    Inditas reader = Owner(dir.Path(), args);
    reader._as_nobody = true;
    Eredmeny by_reader = RunProgram(reader, "");
    EXPECT_EQ(DescribeWaitStatus(by_reader._wait_status), Exited(0)) << by_reader._stderr;
    EXPECT_EQ(by_reader._stdout, by_owner._stdout);
    // The reader must not be told of a missing lock either: there is nothing to report when none
    // was tried for.
    EXPECT_EQ(by_reader._stderr, "");
  }
  Inditas writer = Owner(dir.Path(), {"teljesit", "1"});
  writer._as_nobody = true;
  Eredmeny refused = RunProgram(writer, "");
  EXPECT_EQ(DescribeWaitStatus(refused._wait_status), Exited(3));  // not saved: the lock not had
  // The refusal has to leave the orders as WriteShop put them, order 1 still open.
  EXPECT_EQ(dir.Files().at("rendelesek.dat"), kOrders);
}

TEST(TulajdonosTest, NewShopsFilesTakeTheDirectorysGroup) {
  if (!RunningAsRoot()) GTEST_SKIP() << "only root can give a directory another group";
  Munkakonyvtar dir;
  fs::create_directory(dir / "uj");
  // The owner stays root, who can hand files to any group. The mode set below has no setgid bit,
  // so on Linux the files would by default get the maker's group, and the directory's group has to
  // be given to them by the program.
  ASSERT_EQ(chown((dir / "uj").c_str(), 0, kNobody), 0);
  chmod((dir / "uj").c_str(), 0775);
  Eredmeny eredmeny = RunOwner(dir.Path(), {"uj-bolt", "uj"});
  EXPECT_EQ(DescribeWaitStatus(eredmeny._wait_status), Exited(0)) << eredmeny._stderr;
  for (const char* name : {"felhasznalok.dat", "tetelek.dat", "rendelesek.dat", "mentes.zar"}) {
    struct stat info;
    ASSERT_EQ(stat((dir / "uj" / name).c_str(), &info), 0);
    // Holds for the catalogue and the orders as well as for the two files with tighter modes.
    EXPECT_EQ(info.st_gid, kNobody) << name;
  }
  // The group may write the directory, so it gets the lock file too; with the wrong group on the
  // file, this 0660 would serve members of another group.
  EXPECT_EQ(ModeOf(dir / "uj" / "mentes.zar"), 0660u);
}

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads to the end of the stream byte by byte, so nothing is skipped or converted. A file that
  // cannot be opened gives an empty string and no error, so a comparison with a non-empty text is
  // what reveals it.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names in the directory `dir`.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  // A directory is iterated in no particular order; sorting makes the result comparable with the
  // lists in the tests, which therefore have to be written in byte order.
  std::sort(names.begin(), names.end());
  return names;
}

// Every entry of `dir` by name, the lock file too.
std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename());
  // Sorted for the same reason as in Names.
  std::sort(names.begin(), names.end());
  return names;
}

// A shop of kNobody whose catalogue is kNobody's link to a file in a directory beside the shop:
// root's run reads and writes through it only where kNobody could write themselves, and makes
// no lock file anywhere else.
TEST(TulajdonosTest, RootGoesThroughTheShopOwnersLinkOnlyWhereTheyCouldWrite) {
  if (!RunningAsRoot()) GTEST_SKIP() << "a shop of another user needs root";
  const std::vector<std::string> new_entry = {"uj-tetel", "t", "Kanal", "Haztartas", "300", "5"};
  // The first three rows differ in what they do but not in who owns the target. They show that a
  // plain listing is refused just as a change is, while the last row shows that the link itself is
  // no obstacle.
  struct {
    const char* _mit;
    std::vector<std::string> _args;
    bool _place_of_owner;  // the file the link leads to, and its directory, are kNobody's
    int _status;
    std::string _stdout;
    std::string _after;
  } const cases[] = {
      {"a new entry, to root's file", new_entry, false, 4, "", kCatalogueFile},
      {"a stock change, to root's file", {"keszlet", "Bogre", "+1"}, false, 4, "", kCatalogueFile},
      {"the catalogue, from root's file", {"keszlet"}, false, 4, "", kCatalogueFile},
      {"a new entry, to the owner's file", new_entry, true, 0, "Uj tetel: Kanal\n",
       kCatalogueFile + "t;Kanal;Haztartas;300;5;\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c._mit);
    Munkakonyvtar dir;
    WriteSmallShop(dir);
    // Beside the shop, not in it, so that the relative link written below, which is resolved from
    // the directory holding it, leads here.
    const fs::path place = dir.Path().parent_path() / "katalogus";
    const fs::path target = place / "tetelek.dat";
    fs::create_directory(place);
    // Moving the file keeps its content and its owner, root, which is what the refused rows need.
    fs::rename(dir / "tetelek.dat", target);
    fs::create_symlink("../katalogus/tetelek.dat", dir / "tetelek.dat");
    // lchown changes the link itself. A plain chown would follow it and give away the target
    // instead, which would turn the refused rows into the allowed one.
    ASSERT_EQ(lchown((dir / "tetelek.dat").c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown(dir.Path().c_str(), kNobody, kNobody), 0);
    if (c._place_of_owner) {
      // Both are needed for the allowed row: the directory because a lock file is made in it, the
      // catalogue because it is read and written.
      for (const fs::path& path : {place, target})
        ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
    }

    Eredmeny eredmeny = RunOwner(dir.Path(), c._args);

    EXPECT_EQ(DescribeWaitStatus(eredmeny._wait_status), Exited(c._status));
    EXPECT_EQ(eredmeny._stdout, c._stdout);
    // On success nothing may be reported. On refusal only the first line is fixed here, and the
    // program may add an explanation after it.
    if (c._status == 0)
      EXPECT_EQ(eredmeny._stderr, "");
    else
      EXPECT_TRUE(eredmeny._stderr.starts_with("Hianyzik a tetelek.dat!\n")) << eredmeny._stderr;
    EXPECT_EQ(Contents(target), c._after);
    struct stat info;
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    // Root's run must not take the file over: after a successful write it still belongs to the
    // shop's owner, and after a refusal still to root.
    EXPECT_EQ(info.st_uid, c._place_of_owner ? kNobody : 0u);
    // The link has to survive with its text unchanged, so the write went to its target and did not
    // put a regular file in its place.
    EXPECT_EQ(fs::read_symlink(dir / "tetelek.dat"), "../katalogus/tetelek.dat");
    // Where the write is allowed, the lock file appears beside the real catalogue. Where it is
    // refused, the directory holds just the file that was there.
    const std::vector<std::string> beside_target =
        c._place_of_owner ? std::vector<std::string>{"mentes.zar", "tetelek.dat"}
                          : std::vector<std::string>{"tetelek.dat"};
    EXPECT_EQ(Names(place), beside_target);
  }
}

// A new shop's directory given by a path that leads through a link: one that another user put
// in a directory that everyone may write (as /tmp) is not followed, wherever it is on the way;
// the running user's own, or root's, is.
TEST(TulajdonosTest, NewShopIsNotMadeThroughAnotherUsersLink) {
  if (!RunningAsRoot()) GTEST_SKIP() << "a link of another user needs root";
  // In the second row the message names kozos/uj, the link, and not the longer path that was asked
  // for. The last two rows use the same paths with root's link, so the link's owner is the only
  // difference between refusal and success.
  struct {
    const char* _mit;
    const char* _dir;
    uid_t _link_owner;
    int _status;
    std::string _stderr;
    // Null means the shop must not be made. The value "." stands for the link's target itself, and
    // "bolt" for a new directory in it.
    const char* _made;  // under the directory the link leads to, when the shop is made
  } const cases[] = {
      {"the directory itself", "kozos/uj", kNobody, 2,
       "Egy masik felhasznalo linkje, nem kovetjuk: kozos/uj\n", nullptr},
      {"a directory on the way", "kozos/uj/bolt", kNobody, 2,
       "Egy masik felhasznalo linkje, nem kovetjuk: kozos/uj\n", nullptr},
      {"a link of root's", "kozos/uj", 0, 0, "", "."},
      {"a directory under a link of root's", "kozos/uj/bolt", 0, 0, "", "bolt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c._mit);
    Munkakonyvtar dir;
    fs::create_directory(dir / "kozos");
    // Writable by everyone with the sticky bit set. fs::permissions sets the bits exactly, where a
    // mode given at creation would be reduced by the umask.
    fs::permissions(dir / "kozos", fs::perms(01777));
    // The planter's own directory, which the link leads to.
    fs::create_directory(dir / "sajat");
    ASSERT_EQ(chown((dir / "sajat").c_str(), kNobody, kNobody), 0);
    fs::create_symlink("../sajat", dir / "kozos" / "uj");
    // Changes the owner of the link and not of sajat, which stays kNobody's in all the rows.
    ASSERT_EQ(lchown((dir / "kozos" / "uj").c_str(), c._link_owner, c._link_owner), 0);

    Eredmeny eredmeny = RunOwner(dir.Path(), {"uj-bolt", c._dir});

    EXPECT_EQ(DescribeWaitStatus(eredmeny._wait_status), Exited(c._status));
    EXPECT_EQ(eredmeny._stderr, c._stderr);
    EXPECT_EQ(eredmeny._stdout, c._status == 0 ? "Uj bolt: " + std::string(c._dir) + "\n" : "");
    // The link is neither replaced nor removed, whether it was followed or not.
    EXPECT_TRUE(fs::is_symlink(dir / "kozos" / "uj"));
    if (c._made == nullptr) {
      // Refusing is not enough by itself: nothing may have been created behind the link before the
      // refusal.
      EXPECT_EQ(Names(dir / "sajat"), std::vector<std::string>{});
    } else {
      EXPECT_EQ(Names(dir / "sajat" / c._made),
                (std::vector<std::string>{"felhasznalok.dat", "mentes.zar", "rendelesek.dat",
                                          "tetelek.dat"}));
    }
  }
}

// A run in a directory without a shop (the owner in the wrong one, say) leaves nothing there,
// so that a shop can be made there afterwards. The owner's program says what to do after the
// desk's missing-file message; the desk's own output stays as ever.
TEST(TulajdonosTest, OutsideAShopNothingIsLeftAndTheOwnerIsToldWhatToDo) {
  const std::string hint =
      "Ebben a mappaban nincs bolt. Egy masik mappa boltja: drumbelek-bolt -C MAPPA PARANCS; uj "
      "bolt: drumbelek-bolt uj-bolt [MAPPA]\n";
  Munkakonyvtar dir;
  dir.Write("jegyzet.txt", "x");
  Eredmeny desk = RunProgram({dir.Path()}, "b anna titok 0\n");
  EXPECT_EQ(DescribeWaitStatus(desk._wait_status), Exited(1));
  // Checked as the end of the output, so the owner's hint cannot follow it on the desk.
  EXPECT_TRUE(desk._stdout.ends_with("\nHianyzik a felhasznalok.dat!\n")) << desk._stdout;
  EXPECT_EQ(desk._stderr, "");
  // Which file is named depends on what the command asks for first: the stock list wants the
  // catalogue, an order in full wants the users file. Running a command under the lock needs no
  // data file, so it succeeds with nothing printed.
  const struct {
    std::vector<std::string> _args;
    int _status;
    std::string _stderr;
  } cases[] = {
      {{"keszlet"}, 4, "Hianyzik a tetelek.dat!\n" + hint},
      {{"rendeles", "1"}, 4, "Hianyzik a felhasznalok.dat!\n" + hint},
      {{"szerkeszt", "felhasznalok.dat"}, 4, "Hianyzik a felhasznalok.dat!\n" + hint},
      {{"zar", "--", "true"}, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c._args));
    // Naming `false` as the editor means the row for szerkeszt cannot stop and wait in an
    // interactive one.
    Eredmeny eredmeny = RunProgram(Owner(dir.Path(), c._args, {"EDITOR=false"}), "");
    EXPECT_EQ(DescribeWaitStatus(eredmeny._wait_status), Exited(c._status));
    EXPECT_EQ(eredmeny._stdout, "");
    EXPECT_EQ(eredmeny._stderr, c._stderr);
  }
  // Looked at only after all the runs, so one check covers them together, the desk's and zar's
  // included. Entries lists the lock file as well, and a leftover one would show here.
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"jegyzet.txt"});
  // Without a directory argument the shop is made in the working directory, beside jegyzet.txt.
  Eredmeny made = RunOwner(dir.Path(), {"uj-bolt"});
  EXPECT_EQ(DescribeWaitStatus(made._wait_status), Exited(0)) << made._stderr;
}

// The shared shop of the README and the manual page: a member of the shop's group makes a
// setgid directory that only the group may enter, under an ordinary umask, and the shop in it.
// Then one member orders at the desk while another runs the owner's program, each writing
// files the other wrote last, and every file keeps its mode and the group.
TEST(TulajdonosTest, ASharedShopServesTwoMembersOfItsGroup) {
  if (!RunningAsRoot()) GTEST_SKIP() << "running as two other users needs root";
  if (std::string why = WhyNobodyCannotRunTheProgram(); !why.empty()) GTEST_SKIP() << why;
  // The recipe below has the same number in its chgrp, so the two have to be changed together.
  static constexpr gid_t kShopGroup = 100;
  Munkakonyvtar dir;
  LetProgramWrite(dir.Path());
  // Builds a run by one member of the group. With no arguments it is the desk, started in the shop
  // itself; otherwise it is the owner's program started one level up, which is why those calls
  // carry -C uzlet.
  auto member = [&dir](uid_t user, std::vector<std::string> owner_args) {
    Inditas how = owner_args.empty() ? Inditas{dir / "uzlet"} : Owner(dir.Path(), owner_args);
    how._as_nobody = true;
    how._user = user;
    how._groups = {kShopGroup};
    return how;
  };
  // `out` only has to occur somewhere in the output. An empty string is found in any text, so a
  // call with one checks just the status and standard error.
  auto expect_done = [](const Eredmeny& run, const std::string& out) {
    EXPECT_EQ(DescribeWaitStatus(run._wait_status), Exited(0)) << run._stderr;
    EXPECT_EQ(run._stderr, "");
    EXPECT_NE(run._stdout.find(out), std::string::npos) << run._stdout;
  };
  // The recipe, as the owner types it.
  Inditas setup = member(kNobody, {});
  // The desk's run would start in uzlet, which does not exist until this script has made it.
  setup._dir = dir.Path();
  setup._program = "/bin/sh";
  // The shell takes the first argument after the script as $0, so the program's path reaches the
  // script without being pasted into it and needs no quoting of its own.
  setup._args = {"-c",
                 "umask 022 && mkdir uzlet && chgrp 100 uzlet && chmod 2770 uzlet && "
                 "\"$0\" uj-bolt uzlet",
                 OwnerProgramPath()};
  expect_done(RunProgram(setup, ""), "Uj bolt: uzlet\n");
  const fs::path shop = dir / "uzlet";
  // The empty name stands for the shop directory. The catalogue and the orders are 0644, so a
  // member who does not own them cannot open them for writing; a change by the other member has to
  // go through the right to replace entries in the directory, and must restore this mode.
  const std::map<std::string, mode_t> modes = {{"", 02770},
                                               {"felhasznalok.dat", 0660},
                                               {"mentes.zar", 0660},
                                               {"tetelek.dat", 0644},
                                               {"rendelesek.dat", 0644}};
  auto expect_modes = [&shop, &modes] {
    for (const auto& [name, mode] : modes) {
      struct stat info;
      ASSERT_EQ(stat((shop / name).c_str(), &info), 0) << name;
      // The mask 07777 keeps the setgid bit of 02770 in view, which a mask of 0777 would drop.
      EXPECT_EQ(info.st_mode & 07777, mode) << name;
      EXPECT_EQ(info.st_gid, kShopGroup) << name;
    }
  };
  // A first look before anyone has changed a file; without it a wrong mode at the end could not be
  // told from one wrong from the start.
  expect_modes();

  // The new shop's catalogue is empty, so there has to be an entry before anything can be ordered.
  // The steps from here on build on one another and must keep their order.
  expect_done(RunProgram(member(kNobody, {"-C", "uzlet", "uj-tetel", "t", "Bogre", "Haztartas",
                                          "1500", "12"}),
                         ""),
              "");
  // The other member registers a customer and orders, so the users and orders files, made by the
  // first member, are now written by the second.
  expect_done(RunProgram(member(kOtherUser, {}), "r cili titok c@pelda.hu Ut_1 06 1 1 1 1 1 4 0\n"),
              "Udv cili!");
  expect_done(RunProgram(member(kNobody, {"-C", "uzlet", "rendelesek"}), ""),
              "        1  cili  h              1    1500\n");
  // The first member writes the orders file back after the second one wrote it last, the reverse
  // of the step before.
  expect_done(RunProgram(member(kNobody, {"-C", "uzlet", "teljesit", "1"}), ""), "Teljesitve: 1\n");
  expect_done(RunProgram(member(kNobody, {"-C", "uzlet", "jelszo", "cili"}), "uj_jelszo\n"),
              "Jelszo beallitva: cili\n");
  // The second member has to be able to read the users file that the first has just written with
  // the new password.
  expect_done(RunProgram(member(kOtherUser, {}), "b cili uj_jelszo 0\n"), "Udv cili!");
  expect_modes();
  struct stat users;
  ASSERT_EQ(stat((shop / "felhasznalok.dat").c_str(), &users), 0);
  // The login just above must not have written the file anew, or it would belong to the other
  // member.
  EXPECT_EQ(users.st_uid, kNobody) << "the owner's program wrote it last";
  EXPECT_EQ(ReadFile((shop / "rendelesek.dat").string()), "1;cili;1;t;\nBogre;1;\n");
}

TEST(TulajdonosTest, CommandUnderTheLockGivesItsExitStatus) {
  // A command's own status is passed through, as 7 shows. One ended by a signal gives 128 plus its
  // number, so SIGTERM gives 143. The shell's convention holds for a command that cannot be
  // started: 127 when it is not found, 126 when it is found but cannot be executed. The -- may be
  // left out.
  struct {
    std::vector<std::string> _args;
    int _status;
    std::string _stdout;
    std::string _stderr;
  } const cases[] = {
      {{"zar", "--", "sh", "-c", "echo fut; exit 7"}, 7, "fut\n", ""},
      {{"zar", "true"}, 0, "", ""},
      {{"zar", "--", "sh", "-c", "kill -TERM $$"}, 128 + SIGTERM, "", ""},
      {{"zar", "--", "nincs-ilyen-parancs"},
       127,
       "",
       "A parancs nem indithato: nincs-ilyen-parancs (No such file or directory)\n"},
      {{"zar", "--", "."}, 126, "", "A parancs nem indithato: . (Permission denied)\n"},
      {{"zar"}, 1, "", Usage("Hianyzik egy argumentum.", "zar -- PARANCS [ARG...]")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c._args));
    Munkakonyvtar dir;
    WriteShop(dir);
    Fajlok before = dir.Files();
    Eredmeny eredmeny = RunOwner(dir.Path(), c._args);
    EXPECT_EQ(DescribeWaitStatus(eredmeny._wait_status), Exited(c._status));
    EXPECT_EQ(eredmeny._stdout, c._stdout);
    EXPECT_EQ(eredmeny._stderr, c._stderr);
    // Holding the lock is no change by itself: whatever the command's fate, the shop's files are
    // as before.
    EXPECT_EQ(dir.Files(), before);
  }
}

// While a command holds the lock, a customer's submitted order waits to be written, and is
// written once the command has ended.
TEST(TulajdonosTest, DeskWaitsWhileACommandHoldsTheLock) {
  Munkakonyvtar dir;
  WriteShop(dir);
  std::string orders = dir.Files()["rendelesek.dat"];
  FutoProgram desk = FutoProgram::WithPipes({dir.Path()});
  // Brings the desk as far as an order ready to be submitted, before the lock is taken. Whatever
  // the desk needed the shop for until then is over, so the later wait can only be that of the
  // submit.
  desk.Send("b anna titok 1 1 2 1 1\n");  // a new order of one mug, in the editor
  ASSERT_TRUE(desk.WaitFor("Darabszam (irjon 0-t visszavonashoz): "));
  ASSERT_TRUE(desk.WaitFor("Valasztas (1/2/3/4/0): "));
  FutoProgram holder =
      FutoProgram::WithPipes(Owner(dir.Path(), {"zar", "--", "sh", "-c", "echo zarolva; read x"}));
  // The command prints this only once it is running, which means the lock is held. It then blocks
  // in `read` until the test sends a line, so the test decides how long the lock is kept.
  ASSERT_TRUE(holder.WaitFor("zarolva\n"));

  desk.Send("4\n");
  // The submit waits for the lock: the main menu does not come back meanwhile.
  EXPECT_FALSE(desk.WaitFor("Valasztas (1/2/0): ", std::chrono::milliseconds(1500)));
  // The order must not have reached the file while the command could still be working on it.
  EXPECT_EQ(dir.Files()["rendelesek.dat"], orders);

  // Ends the command's `read`, and with it the command and the lock.
  holder.Send("\n");
  Eredmeny held = holder.Finish();
  EXPECT_EQ(DescribeWaitStatus(held._wait_status), Exited(0)) << held._stderr;
  ASSERT_TRUE(desk.WaitFor("Valasztas (1/2/0): "));
  desk.Send("0\n");
  EXPECT_EQ(DescribeWaitStatus(desk.Finish()._wait_status), Exited(0));
  // The waiting order is written once, after the untouched earlier ones, and takes identifier 4
  // after 1, 2 and 3.
  EXPECT_EQ(dir.Files()["rendelesek.dat"], orders + "4;anna;1;h;\nBogre;1;\n");
}

bool IgnoredHere(int signal_number) {
  // With a null new action, sigaction only reports the current one and changes nothing. If the
  // call fails, the signal counts as not ignored.
  struct sigaction action;
  return sigaction(signal_number, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

// A signal sent to zar goes on to its command, and zar ends with it: the command's status, 128
// plus the signal's number.
TEST(TulajdonosTest, SignalToACommandUnderTheLockEndsTheCommand) {
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(signal_number));
    // What the test was started with ignoring, the programs it starts ignore too, and so does
    // zar, which then passes nothing on.
    if (IgnoredHere(signal_number)) continue;
    Munkakonyvtar dir;
    WriteShop(dir);
    // With exec the shell becomes the sleep, so the signal passed on reaches the sleep directly
    // and no shell remains that could report another status.
    FutoProgram holder = FutoProgram::WithPipes(
        Owner(dir.Path(), {"zar", "--", "sh", "-c", "echo zarolva; exec sleep 10"}));
    ASSERT_TRUE(holder.WaitFor("zarolva\n"));
    ASSERT_EQ(kill(holder.Pid(), signal_number), 0);
    // Half of the command's 10 seconds: if the signal were lost, the run would be cut off and
    // counted as timed out rather than end by itself in time and hide it.
    Eredmeny held = holder.Finish(std::chrono::seconds(5));
    EXPECT_FALSE(held._timed_out);
    EXPECT_EQ(DescribeWaitStatus(held._wait_status), Exited(128 + signal_number));
    EXPECT_EQ(held._stderr, "");
  }
}

// SIGTERM sent to zar while its command runs: the command gets it and takes its time to end,
// and the lock stays held until it has; a change meanwhile waits for it.
TEST(TulajdonosTest, CommandUnderTheLockEndsInItsOwnTimeAfterASignalAndKeepsTheLock) {
  Munkakonyvtar dir;
  WriteShop(dir);
  // Said to be running once it can take the signal in: a wait that the signal cuts short.
  const std::string command =
      "trap 'echo jelzes; read x; kill $p; exit 0' TERM; sleep 10 & p=$!; echo zarolva; wait $p";
  // The sleep runs in the background because a shell handles a trapped signal only after a
  // foreground command ends, whereas `wait` is cut short at once. The trap reports the signal,
  // blocks in `read` to imitate slow cleaning up, then ends the sleep so that none is left behind,
  // and exits with 0.
  FutoProgram holder =
      FutoProgram::WithPipes(Owner(dir.Path(), {"zar", "--", "sh", "-c", command}));
  ASSERT_TRUE(holder.WaitFor("zarolva\n"));
  // The trap is set before the line just waited for is printed, so the signal cannot arrive too
  // early and end the shell.
  ASSERT_EQ(kill(holder.Pid(), SIGTERM), 0);
  ASSERT_TRUE(holder.WaitFor("jelzes\n", std::chrono::seconds(5))) << "the command did not get it";

  // Started only after the trap has answered, so it meets a command that has its signal but has
  // not ended, with zar still holding the lock.
  FutoProgram change = FutoProgram::WithPipes(Owner(dir.Path(), {"keszlet", "Bogre", "+1"}));
  EXPECT_FALSE(change.WaitFor("keszlete", std::chrono::milliseconds(1500))) << "changed meanwhile";
  EXPECT_EQ(dir.Files()["tetelek.dat"], kCatalogueFile);

  // Lets the trap's `read` return, after which the command can finish.
  holder.Send("\n");
  Eredmeny held = holder.Finish();
  // The command chose to exit with 0, and that is zar's status, not 143: having passed a signal on
  // does not decide the result.
  EXPECT_EQ(DescribeWaitStatus(held._wait_status), Exited(0));
  EXPECT_EQ(held._stderr, "");
  Eredmeny changed = change.Finish();
  EXPECT_EQ(DescribeWaitStatus(changed._wait_status), Exited(0));
  EXPECT_EQ(changed._stdout, "Bogre keszlete: 12 -> 13\n");
  // The one who waits is told why, on standard error, so standard output stays the same as without
  // a wait.
  EXPECT_EQ(changed._stderr, "A bolt mappajat egy masik futas hasznalja, varunk...\n");
  EXPECT_EQ(dir.Files()["tetelek.dat"], CatalogueWith("t;Bogre;Haztartas;1500;13;"));
}

// One command of the manual page's examples, and the output the page shows for it.
struct Pelda {
  std::string _command;
  std::string _output;
};

// The commands of the first example block of the page (lines from "$ " on), with the roff
// escapes for a minus and a backslash read back.
std::vector<Pelda> ManualPageExamples() {
  // If the page cannot be opened no line is read and the result is empty, which the calling test
  // catches by its minimum count.
  std::ifstream page(DRUMBELEK_OWNER_PAGE);
  std::vector<Pelda> examples;
  bool in_block = false;
  for (std::string line; std::getline(page, line);) {
    if (line == ".SH EXAMPLES") in_block = true;
    if (!in_block) continue;
    // Stops at the end of the first block, so examples further down the page are not run.
    if (line == ".RE") break;
    if (line.starts_with('.')) continue;  // a request, not text
    // The minus is read back before the backslash. In the other order the text \e- would first
    // become \- and then lose its backslash. After each replacement the search moves on by one
    // character, past the one just written.
    for (const char* escape : {"\\-", "\\e"})
      for (size_t at = 0; (at = line.find(escape, at)) != std::string::npos; ++at)
        line.replace(at, 2, escape[1] == '-' ? "-" : "\\");
    // A command line starts a new example without its prompt; the lines after it are gathered as
    // its output, each with its line end. Text before the first command belongs to none and is
    // dropped.
    if (line.starts_with("$ "))
      examples.push_back({line.substr(2), ""});
    else if (!examples.empty())
      examples.back()._output += line + "\n";
  }
  return examples;
}

TEST(TulajdonosTest, TheManualPagesExamplesHoldOnTheDemoShop) {
  std::vector<Pelda> examples = ManualPageExamples();
  // Without a minimum the loop below would pass on an empty list, for example after the page's
  // heading or markup changed.
  ASSERT_GE(examples.size(), 5u);
  // One directory serves all the examples, which run in the page's order, so each shows the shop
  // as the earlier ones left it. The demo's files are copied, and the originals stay as they are.
  Munkakonyvtar dir;
  for (const char* name : {"felhasznalok.dat", "tetelek.dat", "rendelesek.dat"})
    fs::copy_file(fs::path(DRUMBELEK_DEMO_DIR) / name, dir / name);
  // The page calls the program by its name.
  fs::path bin = dir.Path().parent_path() / "bin";
  fs::create_directory(bin);
  // The link gives the program the name the page uses, whatever its file is called, and keeps it
  // out of the shop directory.
  fs::create_symlink(OwnerProgramPath(), bin / "drumbelek-bolt");
  for (const Pelda& example : examples) {
    SCOPED_TRACE(example._command);
    Inditas how{dir.Path()};
    // The examples are shell text as a reader would type them, so the shell takes care of quoting
    // and of anything else on the line.
    how._program = "/bin/sh";
    how._args = {"-c", example._command};
    // The directory with the link comes first, ahead of any installed program of that name; the
    // usual directories follow for the other commands an example may use.
    how._env = {"PATH=" + bin.string() + ":/usr/bin:/bin"};
    Eredmeny eredmeny = RunProgram(how, "");
    // Compared whole, so the page has to show the output exactly as printed, blanks included.
    EXPECT_EQ(eredmeny._stdout, example._output);
    EXPECT_EQ(eredmeny._stderr, "");
    EXPECT_EQ(DescribeWaitStatus(eredmeny._wait_status), Exited(0));
  }
  // The password the page sets is the demo's, which the README hands out.
  Eredmeny desk = RunProgram({dir.Path()}, "b anna anna123 0\n");
  EXPECT_NE(desk._stdout.find("Udv anna!"), std::string::npos) << desk._stdout;
}

}  // namespace
