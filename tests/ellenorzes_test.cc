// The check of a hand-edited data file: each kind of line that the programs would read
// otherwise than it says is found, on its own line number, and a sound file passes.
#include "ellenorzes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// For failure messages: found beside Problema by argument-dependent lookup.
void PrintTo(const Problema& p, std::ostream* os) { *os << p._sor << ": " << p._leiras; }

namespace {

// One case of the table: EveryProblemIsFoundOnItsLine passes the first two members to
// CheckDataFile and compares the result with the third.
struct Eset {
  // Picks the rules as well as the name: the same text would be judged differently as users,
  // catalogue or orders.
  const char* _fajl;
  std::string _szoveg;
  // In the order in which CheckDataFile must return them; empty for a text that has to pass.
  std::vector<Problema> _problemak;
};

const Eset kEsetek[] = {
    // users
    {"felhasznalok.dat", "anna;$y$j9T$x;a@b.hu;Ut_1;06;\nbela;plain;b@b.hu;Ut_2;07;\r\n", {}},
    {"felhasznalok.dat",
     "anna;x;a@b.hu;Ut_1;06\nbela;x;b;c;d;e;\n",
     {{1, "5 mezo kell, mindegyik utan ';', a sorban 4 van"},
      {2, "5 mezo kell, mindegyik utan ';', a sorban 6 van"}}},
    {"felhasznalok.dat",
     "anna;x;a;b;c;\n\nanna;y;a;b;c;\n;x;a;b;c;\n",
     {{2, "ures sor"},
      {3, "ez a felhasznalonev mar szerepel a(z) 1. sorban"},
      {4, "ures a felhasznalonev"}}},
    {"felhasznalok.dat",
     "anna;x;a\tb;c;d;\nbela;p\tw;a;b;c;x\n",
     {{1, "a(z) 3. mezo vezerlo karaktert tartalmaz"}, {2, "szoveg all az utolso ';' utan"}}},
    {"felhasznalok.dat",
     "anna;x;a@b.hu;Ut\xc2\x9b[2J;06;\nbela;x;b@b.hu;F\xc5\x91_ut;07;\n",
     {{1, "a(z) 4. mezo vezerlo karaktert tartalmaz"}}},
    {"felhasznalok.dat",
     "anna;x;" + std::string(1025, 'a') + ";b;c;\n",
     {{1, "a(z) 3. mezo hosszabb 1024 bajtnal"}}},
    // catalogue
    {"tetelek.dat", "t;Kave;Elelmiszer;1890;40;\nsz;Gravirozas;;2500;-3;\n", {}},
    {"tetelek.dat",
     "T;Kave;E;1;1;\nt;;E;1;1;\nt;Bogre;E;12 Ft;1;\nt;Tal;E;1;+5;\nt;Bogre;E;1;1;\n",
     {{1, "a fajta t vagy sz lehet"},
      {2, "ures a nev"},
      {3, "az egysegar nem egesz szam"},
      {4, "a keszlet nem egesz szam"},
      {5, "ez a nev mar szerepel a(z) 3. sorban"}}},
    {"tetelek.dat",
     "t;Kave;E;1;1;\n\nt;Tea;E;99999999999;1;\n",
     {{2, "ures sor"}, {3, "az egysegar nem egesz szam"}}},
    // orders
    {"rendelesek.dat",
     "1;anna;2;h;\nKave;2;\nGravirozas;1;Bogre;\n2;bela;0;t;\n3;cili;1;p;\nKave;1;",
     {}},
    {"rendelesek.dat",
     "1;anna;2;h;\nKave;2;\n2;bela;1;p;\nBogre;1;\n",
     {{1, "a rendeles 2 tetelsort jelez, de csak 1 kovetkezik"}}},
    {"rendelesek.dat",
     "1;anna;1;h;\n",
     {{1, "a rendeles 1 tetelsort jelez, de csak 0 kovetkezik"}}},
    {"rendelesek.dat",
     "x;anna;1;h;\nKave;1;\n2;;0;h;\n3;anna;a;h;\n4;anna;0;hp;\n1;bela;0;t;\n",
     {{1, "az azonosito nem egesz szam"},
      {3, "ures a felhasznalonev"},
      {4, "a tetelek szama nem egesz szam"},
      {5, "az atvetel h, p vagy t lehet"}}},
    {"rendelesek.dat",
     "1;anna;0;h;\n1;bela;0;t;\n",
     {{2, "ez az azonosito mar szerepel a(z) 1. sorban"}}},
    // Identifiers beyond the int range would be read as its limits, the same as others.
    {"rendelesek.dat",
     "2147483647;anna;0;h;\n2147483648;bela;0;h;\n-2147483649;bela;0;h;\n-2147483648;cili;0;h;\n"
     "2147483647;cili;0;p;\n",
     {{2, "az azonosito nem egesz szam"},
      {3, "az azonosito nem egesz szam"},
      {5, "ez az azonosito mar szerepel a(z) 1. sorban"}}},
    {"rendelesek.dat",
     "1;anna;3;h;\nKave;x;\n;1;\nKave\n2;bela;1;h;extra;\nKave;1;\n",
     {{2, "a darabszam nem egesz szam"},
      {3, "ures a tetel neve"},
      {4, "2 vagy 3 mezo kell, mindegyik utan ';', a sorban 0 van"},
      // Read with its count all the same, so the line after it is its item.
      {5, "4 mezo kell, mindegyik utan ';', a sorban 5 van"}}},
    // Every problem of a line, in the order of its fields.
    {"tetelek.dat",
     "x;Pohar;Haztartas;8a0;5;\nt;;E;1;x;y\nsz;Tal;E\x01;1;\n",
     {{1, "a fajta t vagy sz lehet"},
      {1, "az egysegar nem egesz szam"},
      {2, "szoveg all az utolso ';' utan"},
      {2, "ures a nev"},
      {2, "a keszlet nem egesz szam"},
      {3, "5 mezo kell, mindegyik utan ';', a sorban 4 van"},
      {3, "a(z) 3. mezo vezerlo karaktert tartalmaz"}}},
    {"felhasznalok.dat",
     ";x;a\tb;c;d\x7f;\n;y;a;b;c;\n",
     {{1, "a(z) 3. mezo vezerlo karaktert tartalmaz"},
      {1, "a(z) 5. mezo vezerlo karaktert tartalmaz"},
      {1, "ures a felhasznalonev"},
      {2, "ures a felhasznalonev"},
      {2, "ez a felhasznalonev mar szerepel a(z) 1. sorban"}}},
    {"rendelesek.dat",
     "x;;a;q;\n1;anna;1;hp;z\n;-;\n",
     {{1, "az azonosito nem egesz szam"},
      {1, "ures a felhasznalonev"},
      {1, "a tetelek szama nem egesz szam"},
      {1, "az atvetel h, p vagy t lehet"},
      {2, "szoveg all az utolso ';' utan"},
      {2, "az atvetel h, p vagy t lehet"},
      {3, "ures a tetel neve"},
      {3, "a darabszam nem egesz szam"}}},
    {"rendelesek.dat", "1;anna;2;h;\n\nKave;1;\n\n", {{2, "ures sor"}, {4, "ures sor"}}},
};

TEST(EllenorzesTest, EveryProblemIsFoundOnItsLine) {
  for (const Eset& eset : kEsetek) {
    // All cases fail at the same source line, so the trace is what tells them apart.
    SCOPED_TRACE(std::string(eset._fajl) + ":\n" + eset._szoveg);
    // Vector equality also fails on an extra problem or a different order, and as an EXPECT it
    // lets the remaining cases run.
    EXPECT_EQ(CheckDataFile(eset._fajl, eset._szoveg), eset._problemak);
  }
}

// The accounts an edit of the users file removes whose names orders still bear: each once, in
// the order of the file as it was; not one that stays, nor one no order names.
TEST(EllenorzesTest, NamesTheRemovedAccountsThatOrdersStillName) {
  const std::string before =
      "anna;x;a;b;c;\nbela;x;a;b;c;\ncili;x;a;b;c;\n\ndora;x;a;b;c;\nbela;y;a;b;c;\n";
  // An item line named "dora" names no user.
  const std::string orders =
      "1;dora;0;h;\n2;bela;1;h;\ndora;1;\n3;cili;0;t;\n4;anna;0;h;\n5;bela;0;h;\n";
  struct {
    std::string _after;
    std::vector<std::string> _named;
  } const cases[] = {
      {before, {}},
      {"anna;x;a;b;c;\n", {"bela", "cili", "dora"}},
      {"dora;x;a;b;c;\ncili;z;a;b;c;\n", {"anna", "bela"}},
      {"", {"anna", "bela", "cili", "dora"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c._after);
    EXPECT_EQ(RemovedAccountsWithOrders(before, c._after, orders), c._named);
  }
  EXPECT_EQ(RemovedAccountsWithOrders(before, "", "2;dora;1;h;\nbela;1;\n"),
            (std::vector<std::string>{"dora"}));
  EXPECT_EQ(RemovedAccountsWithOrders(before, "", ""), (std::vector<std::string>{}));
}

TEST(EllenorzesTest, OnlyTheDataFilesCanBeChecked) {
  for (const char* name : {"felhasznalok.dat", "tetelek.dat", "rendelesek.dat"})
    EXPECT_TRUE(IsDataFileName(name)) << name;
  // Near misses: a path in front, an empty name and a missing extension must each be refused, so
  // only the bare name will do.
  for (const char* name : {"mentes.zar", "mentes.naplo", "./tetelek.dat", "", "tetelek"})
    EXPECT_FALSE(IsDataFileName(name)) << name;
}

}  // namespace
