// The data files as keyed records for the merge of a hand edit: each file cut by its key and
// put back byte for byte, odd lines included; a hand edit merged onto a file that other runs
// changed, for each of the three files; and what the owner is shown of a conflict or a sum.
#include "adatrekordok.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Keys(const std::vector<Rekord>& rekordok) {
  std::vector<std::string> keys;
  for (const Rekord& rekord : rekordok) keys.push_back(rekord._kulcs);
  return keys;
}

TEST(AdatrekordokTest, EachFileIsCutByItsKeyAndComesBackAsItWas) {
  struct {
    const char* _fajl;
    std::string _szoveg;
    std::vector<std::string> _kulcsok;
  } const cases[] = {
      {"tetelek.dat",
       "t;Kave;E;1890;40;\r\nsz;Tal;;1;2;extra;\n\nx\nT;Kanal;H;1;1\n",
       {"Kave", "Tal", "\n", "\nx", "Kanal"}},
      {"felhasznalok.dat", "anna;$y$x;a@b;Ut;06;\nbela;\n;\n\n", {"anna", "bela", "", "\n"}},
      // An order's item lines go with it, as many as it counts while none has four fields;
      // a line without ';' where an order line is due is no order.
      {"rendelesek.dat",
       "1;anna;2;h;\nKave;2;\nGravirozas;1;Bogre;\n\n2;bela;0;t;\n3;cili;2;p;\nKave;1;\n"
       "4;dora;1;h;\n\n5;anna;1;h;extra;\nTal;1;",
       {"1", "\n", "2", "3", "4", "5"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c._fajl);
    std::vector<Rekord> rekordok = SplitRecords(c._fajl, c._szoveg);
    EXPECT_EQ(Keys(rekordok), c._kulcsok);
    std::string expected = c._szoveg;
    if (!expected.ends_with('\n')) expected += '\n';
    EXPECT_EQ(JoinRecords(c._fajl, rekordok), expected);
  }
}

// The owner's copy as made, as edited, and the file as other runs left it meanwhile.
struct Szerkesztes {
  const char* _mit;
  const char* _fajl;
  std::string _alap, _sajat, _masik;
  std::string _eredmeny;                   // the merged file
  std::vector<std::string> _mondott = {};  // every conflict's lines, then every sum's
};

const std::vector<Szerkesztes>& Szerkesztesek() {
  static const std::vector<Szerkesztes> esetek = {
      {"a price changed while customers took stock, a new entry added meanwhile", "tetelek.dat",
       "t;Kave;E;1890;40;\nt;Bogre;H;1500;12;\n", "t;Kave;E;1890;40;\nt;Bogre;H;1600;12;\n",
       "t;Kave;E;1890;38;\nt;Bogre;H;1500;11;\nt;Tal;H;900;3;\n",
       "t;Kave;E;1890;38;\nt;Bogre;H;1600;11;\nt;Tal;H;900;3;\n"},
      {"a stock counted while customers took some",
       "tetelek.dat",
       "t;Kave;E;1890;40;\n",
       "t;Kave;E;1890;50;\n",
       "t;Kave;E;1890;38;\n",
       "t;Kave;E;1890;48;\n",
       {"Kave: a keszlet 48 lett (a masolatban 50, kozben a fajlban -2)"}},
      {"a price set on both sides",
       "tetelek.dat",
       "t;Kave;E;1890;40;\nt;Bogre;H;1500;12;\n",
       "t;Kave;E;1990;40;\nt;Bogre;H;1600;12;\n",
       "t;Kave;E;1890;39;\nt;Bogre;H;1700;12;\n",
       "t;Kave;E;1990;39;\nt;Bogre;H;1700;12;\n",
       {"Bogre: egysegar: a masolatban 1600, a fajlban most 1700"}},
      {"an entry removed by the owner that another run changed",
       "tetelek.dat",
       "t;Kave;E;1890;40;\nt;Bogre;H;1500;12;\n",
       "t;Kave;E;1890;40;\n",
       "t;Kave;E;1890;40;\nt;Bogre;H;1500;11;\n",
       "t;Kave;E;1890;40;\nt;Bogre;H;1500;11;\n",
       {"Bogre: a masolatban torolve, a fajlban most t;Bogre;H;1500;11;"}},
      {"an address changed while the desk hashed the account's password and another registered",
       "felhasznalok.dat", "anna;titok;a@b;Ut_1;06;\n", "anna;titok;a@b;Ut_2;06;\n",
       "anna;$y$hash;a@b;Ut_1;06;\nbela;$y$h2;b@b;Ut_3;07;\n",
       "anna;$y$hash;a@b;Ut_2;06;\nbela;$y$h2;b@b;Ut_3;07;\n"},
      {"a password set on both sides is never shown, not even whole",
       "felhasznalok.dat",
       "anna;regi;a@b;Ut_1;06;\nbela;x;b;c;d;\n",
       "anna;uj;a@b;Ut_1;06;\nbela;y;b;c;d;\n",
       "anna;$y$hash;a@b;Ut_1;06;\n",
       "anna;$y$hash;a@b;Ut_1;06;\n",
       {"anna: jelszo: a masolatban es a fajlban is megvaltozott",
        "bela: a masolatban bela;(jelszo);b;c;d;, a fajlban most torolve"}},
      {"an order marked fulfilled while its customer changed its cart, and a new order",
       "rendelesek.dat", "1;anna;1;h;\nKave;2;\n2;bela;1;p;\nBogre;1;\n",
       "1;anna;1;t;\nKave;2;\n2;bela;1;p;\nBogre;1;\n",
       "1;anna;2;h;\nKave;3;\nTal;1;\n2;bela;1;p;\nBogre;1;\n3;cili;1;h;\nKave;1;\n",
       "1;anna;2;t;\nKave;3;\nTal;1;\n2;bela;1;p;\nBogre;1;\n3;cili;1;h;\nKave;1;\n"},
      {"a cart changed on both sides",
       "rendelesek.dat",
       "1;anna;1;h;\nKave;2;\n",
       "1;anna;1;h;\nKave;5;\n",
       "1;anna;2;h;\nKave;3;\nTal\x1b[1m;1;\n",
       "1;anna;2;h;\nKave;3;\nTal\x1b[1m;1;\n",
       {"1: tetelsorok: a masolatban Kave;5;, a fajlban most Kave;3; | Tal\\x1b[1m;1;"}},
  };
  return esetek;
}

TEST(AdatrekordokTest, AHandEditMergesOntoTheFileAsOtherRunsLeftIt) {
  for (const Szerkesztes& sz : Szerkesztesek()) {
    SCOPED_TRACE(sz._mit);
    Osszefesules out = Merge(SplitRecords(sz._fajl, sz._alap), SplitRecords(sz._fajl, sz._sajat),
                             SplitRecords(sz._fajl, sz._masik), SummedField(sz._fajl));
    EXPECT_EQ(JoinRecords(sz._fajl, out._rekordok), sz._eredmeny);
    std::vector<std::string> said;
    for (const Utkozes& utkozes : out._utkozesek)
      for (std::string& line : DescribeConflict(sz._fajl, utkozes)) said.push_back(line);
    for (const Osszegzes& osszegzes : out._osszegzesek)
      said.push_back(DescribeSum(sz._fajl, osszegzes));
    EXPECT_EQ(said, sz._mondott);
  }
}

}  // namespace
