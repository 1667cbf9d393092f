// The catalogue file's reader and writer, and one visit's stock changes put onto the file as
// another run left it.

#include "tetelfajl.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ideiglenes_mappa.h"
#include "katalogus.h"
#include "kis_bolt.h"
#include "lista_vector.h"

namespace {

// One input text for the catalogue reader with all that is expected of it. Three tests take each
// row: one compares the entries and categories read, one the text written from them, one reads
// that text a second time. A new row therefore needs in, entries, categories and out to agree with
// one another.
struct CatalogueCase {
  const char* about;
  std::string in;
  Strings entries;     // type|name|category|price|stock|comment
  Strings categories;  // in the set's order
  std::string out;     // FormatTetelData of what was read
};

// GoogleTest finds this by the argument's namespace and prints it for a failing row. It matters
// because the test names carry only an index, so this text is what tells the reader which case
// failed.
void PrintTo(const CatalogueCase& c, std::ostream* os) { *os << c.about; }

class CatalogueFileTest : public ::testing::TestWithParam<CatalogueCase> {};

// Both comparisons depend on order: entries stand in the order of their lines, duplicates
// included, while categories follow the set's own order.
TEST_P(CatalogueFileTest, Read) {
  const CatalogueCase& c = GetParam();
  Katalogus k(c.in);
  EXPECT_EQ(Describe(k.tetelek), c.entries);
  EXPECT_EQ(k.Categories(), c.categories);
}

// The expected text is separate from the input because writing normalises: a price read from "120
// Ft" comes out as 120, CRLF comes out as LF, and lines with odd tags are gone.
TEST_P(CatalogueFileTest, Written) {
  const CatalogueCase& c = GetParam();
  Katalogus k(c.in);
  EXPECT_EQ(FormatTetelData(k.tetelek), c.out);
}

// Text written once must be stable: reading and writing it again changes nothing. Categories are
// left out of the comparison on purpose, since they may shrink. The line "T;nagy;Nagybetus;1;1;"
// puts Nagybetus into the set but adds no entry, so the written text no longer mentions it.
TEST_P(CatalogueFileTest, WrittenReadsBackTheSame) {
  const CatalogueCase& c = GetParam();
  Katalogus first(c.in);
  std::string written = FormatTetelData(first.tetelek);
  Katalogus again(written);
  EXPECT_EQ(Describe(again.tetelek), Describe(first.tetelek));
  EXPECT_EQ(FormatTetelData(again.tetelek), written);
}

// This text is already in the form the writer produces, so it serves as input and as expected
// output, also for the rows that differ from it only in line ends.
const std::string kProductAndService = "t;kalapacs;szerszam;120;4;\nsz;elezes;szerviz;500;2;\n";

// A field counts only when a ';' closes it. "t;kalapacs;szerszam;120;4" has no fifth ';', so its
// stock is 0 and not 4, with LF or CRLF alike, whereas a last line that lacks only its line end
// loses nothing. A line's category enters the set whatever its tag, so an empty line contributes
// the empty category, but an empty file contributes none. Numbers outside the int range stop at
// the nearer limit: 2147483648 is read as 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Cases, CatalogueFileTest,
    ::testing::Values(
        CatalogueCase{"a product and a service",
                      kProductAndService,
                      {"t|kalapacs|szerszam|120|4|", "sz|elezes|szerviz|500|2|"},
                      {"szerszam", "szerviz"},
                      kProductAndService},
        CatalogueCase{"categories once each, in byte order",
                      "t;a1;b;1;1;\nt;a2;ab;1;1;\nt;a3;a;1;1;\nt;a4;B;1;1;\nt;a5;b;1;1;\n"
                      "t;a6;\xc3\xa1;1;1;\nt;a7;Z;1;1;\nt;a8;A;1;1;\nt;a9;a;1;1;\n",
                      {"t|a1|b|1|1|", "t|a2|ab|1|1|", "t|a3|a|1|1|", "t|a4|B|1|1|", "t|a5|b|1|1|",
                       "t|a6|\xc3\xa1|1|1|", "t|a7|Z|1|1|", "t|a8|A|1|1|", "t|a9|a|1|1|"},
                      // Upper case before lower case, a prefix before what it begins, and a
                      // byte above 127 after every ASCII letter (compared as unsigned).
                      {"A", "B", "Z", "a", "ab", "b", "\xc3\xa1"},
                      "t;a1;b;1;1;\nt;a2;ab;1;1;\nt;a3;a;1;1;\nt;a4;B;1;1;\nt;a5;b;1;1;\n"
                      "t;a6;\xc3\xa1;1;1;\nt;a7;Z;1;1;\nt;a8;A;1;1;\nt;a9;a;1;1;\n"},
        CatalogueCase{"odd tags add no entry, their category enters the set",
                      "T;nagy;Nagybetus;1;1;\nx;iksz;egyeb;1;1;\nSZ;sz2;szolg;1;1;\n"
                      "t ;t2;szokoz;1;1;\nt;kalapacs;szerszam;120;4;\n",
                      {"t|kalapacs|szerszam|120|4|"},
                      {"Nagybetus", "egyeb", "szerszam", "szokoz", "szolg"},
                      "t;kalapacs;szerszam;120;4;\n"},
        CatalogueCase{"an empty line adds the empty category",
                      "t;kalapacs;szerszam;120;4;\n\n",
                      {"t|kalapacs|szerszam|120|4|"},
                      {"", "szerszam"},
                      "t;kalapacs;szerszam;120;4;\n"},
        CatalogueCase{"a line without ';' is like an empty line", "szemet\n", {}, {""}, ""},
        CatalogueCase{"fifth field without ';': stock 0",
                      "t;kalapacs;szerszam;120;4\n",
                      {"t|kalapacs|szerszam|120|0|"},
                      {"szerszam"},
                      "t;kalapacs;szerszam;120;0;\n"},
        CatalogueCase{"missing fields: empty category, price and stock 0",
                      "t;kalapacs;\nsz;elezes;\n",
                      {"t|kalapacs||0|0|", "sz|elezes||0|0|"},
                      {""},
                      "t;kalapacs;;0;0;\nsz;elezes;;0;0;\n"},
        CatalogueCase{"more than five fields: the rest dropped",
                      "t;kalapacs;szerszam;120;4;extra;more;\n",
                      {"t|kalapacs|szerszam|120|4|"},
                      {"szerszam"},
                      "t;kalapacs;szerszam;120;4;\n"},
        CatalogueCase{"numbers read as atoi: junk after digits, blanks, signs, no digits",
                      "t;a;c;120 Ft;4 db;\nt;b;c; 42;+7;\nt;d;c;-3;abc;\nt;e;c;;;\n",
                      {"t|a|c|120|4|", "t|b|c|42|7|", "t|d|c|-3|0|", "t|e|c|0|0|"},
                      {"c"},
                      "t;a;c;120;4;\nt;b;c;42;7;\nt;d;c;-3;0;\nt;e;c;0;0;\n"},
        CatalogueCase{"numbers beyond the int range saturate",
                      "t;a;c;99999999999;-99999999999;\nt;b;c;2147483648;-2147483649;\n"
                      "t;d;c;2147483647;-2147483648;\n",
                      {"t|a|c|2147483647|-2147483648|", "t|b|c|2147483647|-2147483648|",
                       "t|d|c|2147483647|-2147483648|"},
                      {"c"},
                      "t;a;c;2147483647;-2147483648;\nt;b;c;2147483647;-2147483648;\n"
                      "t;d;c;2147483647;-2147483648;\n"},
        CatalogueCase{"CRLF loads like LF",
                      "t;kalapacs;szerszam;120;4;\r\nsz;elezes;szerviz;500;2;\r\n\r\n",
                      {"t|kalapacs|szerszam|120|4|", "sz|elezes|szerviz|500|2|"},
                      {"", "szerszam", "szerviz"},
                      kProductAndService},
        CatalogueCase{"CRLF after a missing fifth ';': stock 0",
                      "t;kalapacs;szerszam;120;4\r\n",
                      {"t|kalapacs|szerszam|120|0|"},
                      {"szerszam"},
                      "t;kalapacs;szerszam;120;0;\n"},
        CatalogueCase{
            "duplicates kept",
            "t;kalapacs;szerszam;120;4;\nt;kalapacs;szerszam;120;4;\n"
            "sz;kalapacs;masik;1;1;\n",
            {"t|kalapacs|szerszam|120|4|", "t|kalapacs|szerszam|120|4|", "sz|kalapacs|masik|1|1|"},
            {"masik", "szerszam"},
            "t;kalapacs;szerszam;120;4;\nt;kalapacs;szerszam;120;4;\n"
            "sz;kalapacs;masik;1;1;\n"},
        CatalogueCase{"stock 0 and negative stock are kept and written",
                      "t;a;c;1;0;\nt;b;c;1;-5;\n",
                      {"t|a|c|1|0|", "t|b|c|1|-5|"},
                      {"c"},
                      "t;a;c;1;0;\nt;b;c;1;-5;\n"},
        CatalogueCase{"blanks inside fields are kept",
                      "t; nagy kalapacs ;kezi szerszam;120;4;\n",
                      {"t| nagy kalapacs |kezi szerszam|120|4|"},
                      {"kezi szerszam"},
                      "t; nagy kalapacs ;kezi szerszam;120;4;\n"},
        CatalogueCase{"last line without line end",
                      "t;kalapacs;szerszam;120;4;\nsz;elezes;szerviz;500;2;",
                      {"t|kalapacs|szerszam|120|4|", "sz|elezes|szerviz|500|2|"},
                      {"szerszam", "szerviz"},
                      kProductAndService},
        CatalogueCase{"empty file", "", {}, {}, ""}),
    [](const ::testing::TestParamInfo<CatalogueCase>& info) {
      // Test names may not contain the blanks and punctuation of the about texts, so the row's
      // position is used, counted from 0. A row inserted in the middle renumbers those after it.
      return "Case" + std::to_string(info.index);
    });

TEST(CatalogueFile, ClassesFollowTheTags) {
  // The "t" line comes first and the "sz" line second, which fixes the class expected at each
  // index below.
  Katalogus k(kProductAndService);
  std::vector<Tetel*> entries = ToVector(k.tetelek);
  // The size is asserted, not merely expected, because the lines below index the vector and must
  // not run on a shorter one.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_NE(dynamic_cast<Termek*>(entries[0]), nullptr);
  EXPECT_NE(dynamic_cast<Szolgaltatas*>(entries[1]), nullptr);
}

// Clearing must leave a list that can be filled again, so the test parses a new line into the same
// list afterwards. Only the list is handed over to be cleared, and nothing is checked about the
// categories.
TEST(CatalogueFile, ClearTetelekEmptiesTheCatalogue) {
  Katalogus k(kProductAndService);
  ClearTetelek(k.tetelek);  // the ASan build reports the entries if they are not released
  EXPECT_EQ(k.tetelek.Size(), 0);
  ParseTetelData("t;csavar;apro;5;100;\n", k.tetelek, k.kategoriak);
  EXPECT_EQ(Describe(k.tetelek), Strings{"t|csavar|apro|5|100|"});
}

// No entries means no text at all, not even a line end.
TEST(CatalogueFile, EmptyCatalogueWritesNothing) {
  Lista<Tetel*> empty;
  EXPECT_EQ(FormatTetelData(empty), "");
}

// ---------------------------------------------------------------- one visit's stock merged

struct MergeCase {
  // A three-way merge in text form: the difference between read and visit is put onto disk and
  // must give after. In each row read and visit list the same entries in the same order and differ
  // only in stock.
  const char* about;
  std::string read;   // the catalogue file when the visit began
  std::string visit;  // the same catalogue after the visit's stock changes
  std::string disk;   // the file as another run left it meanwhile
  std::string after;  // the visit's stock changes put onto it
};

void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.about; }

class StockMergeTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(StockMergeTest, PutsOnlyTheVisitsStockChangesOntoTheFileOnDisk) {
  const MergeCase& c = GetParam();
  Katalogus visit(c.visit);
  Katalogus disk(c.disk);
  // The visit's stock is compared with the text it began from, and only the differences travel on.
  // With 10 read and 7 left by the visit the change is -3, so a stock of 20 on disk becomes 17;
  // copying the visit's 7 would lose what the other run did.
  ApplyStockChanges(StockChanges(c.read, visit.tetelek), disk.tetelek);
  EXPECT_EQ(FormatTetelData(disk.tetelek), c.after);
}

// In the row with a second entry gone, the second "a" fell from 10 to 4, so its -6 goes to the one
// "a" on disk: 10 becomes 4. In the row on limits, going from -100 to 2147483647 is a change of
// 2147483747, which is itself beyond the int range; put onto 10 it must end at 2147483647 and not
// wrap round.
INSTANTIATE_TEST_SUITE_P(
    Cases, StockMergeTest,
    ::testing::Values(
        MergeCase{"a change goes onto the stock on disk", "t;a;c;1;10;\n", "t;a;c;1;7;\n",
                  "t;a;c;1;20;\n", "t;a;c;1;17;\n"},
        MergeCase{"entries and prices changed on disk stay", "t;a;c;1;10;\nsz;b;d;1;5;\n",
                  "t;a;c;1;8;\nsz;b;d;1;6;\n", "t;uj;c;3;1;\nt;a;c;2;10;\nsz;b;d;1;5;\n",
                  "t;uj;c;3;1;\nt;a;c;2;8;\nsz;b;d;1;6;\n"},
        MergeCase{"an entry of a name shared with another keeps its own change",
                  "t;a;c;1;10;\nt;a;d;1;10;\n", "t;a;c;1;10;\nt;a;d;1;4;\n",
                  "t;a;c;1;10;\nt;a;d;1;10;\n", "t;a;c;1;10;\nt;a;d;1;4;\n"},
        MergeCase{"a second entry of a name gone on disk: its change goes to the first",
                  "t;a;c;1;10;\nt;a;d;1;10;\n", "t;a;c;1;10;\nt;a;d;1;4;\n", "t;a;c;1;10;\n",
                  "t;a;c;1;4;\n"},
        MergeCase{"a name gone on disk takes nothing", "t;a;c;1;10;\n", "t;a;c;1;7;\n",
                  "t;b;c;1;3;\n", "t;b;c;1;3;\n"},
        MergeCase{"a sum beyond the int range stays at its limit", "t;a;c;1;0;\nt;b;c;1;-100;\n",
                  "t;a;c;1;-2147483648;\nt;b;c;1;2147483647;\n", "t;a;c;1;-5;\nt;b;c;1;10;\n",
                  "t;a;c;1;-2147483648;\nt;b;c;1;2147483647;\n"},
        MergeCase{"a visit without a stock change changes nothing", "t;a;c;1;10;\n",
                  "t;a;c;1;10;\n", "t;a;c;1;3;\n", "t;a;c;1;3;\n"}),
    [](const ::testing::TestParamInfo<MergeCase>& info) {
      return "Case" + std::to_string(info.index);
    });

// A change holds the name, how many entries of that name stand before it, and the difference. The
// first "a" stays at 10 and yields no change, yet it still counts, so the second "a", going from 3
// to 1, is {"a", 1, -2}. The "b" between them does not affect that count.
TEST(StockChanges, NameTheEntryByItsNameAndCount) {
  Katalogus visit("t;a;c;1;10;\nt;b;c;1;6;\nt;a;d;1;1;\n");
  // The vector needs its own parentheses, because the macro would otherwise split its arguments at
  // the commas inside the braces.
  EXPECT_EQ(StockChanges("t;a;c;1;10;\nt;b;c;1;5;\nt;a;d;1;3;\n", visit.tetelek),
            (std::vector<KeszletValtozas>{{"b", 0, 1}, {"a", 1, -2}}));
}

}  // namespace

namespace {

// The catalogue of the small shop, held by a run.
class TetelFajlTest : public KisBoltTest {
 protected:
  // Asked for anew at each use, since a refresh may load the entries again and pointers from
  // before it should not be relied on.
  std::vector<Tetel*> Entries() { return ToVector(_katalogus.Tetelek()); }

  TetelFajl _katalogus;
};

// The steps build on one another: each starts from the text and entries that the step before left,
// so their order matters.
TEST_F(TetelFajlTest, ARefreshReadsTheFileOnlyWhenTheEntriesAreNoLongerWhatItHolds) {
  // The text held, kept alive here, tells whether a refresh read the file: a read makes a new one.
  auto reads_again = [this] {
    // Holding the old text keeps its address in use. Were it released during the refresh, the new
    // text could land at the same address and a read would look like none.
    auto held = _katalogus.Allapot().SharedText();
    EXPECT_EQ(_katalogus.Refresh(), 0);
    // Addresses are compared, not contents, so a read shows even when the file holds the same
    // bytes as before.
    return _katalogus.Allapot().Text() != held.get();
  };
  EXPECT_TRUE(reads_again());  // never read yet

  // The file as read, the stock as read.
  EXPECT_FALSE(reads_again());

  // A cart took stock and was dropped: the entries are the file's again.
  Entries()[1]->SetQuantity(Entries()[1]->GetQuantity() - 3);
  // The file has not changed here; the 3 taken from the second entry's stock in memory are reason
  // enough to read. The next two checks show that the stock is back and that the run then has no
  // cause to read again.
  EXPECT_TRUE(reads_again());
  EXPECT_EQ(FormatTetelData(_katalogus.Tetelek()), kCatalogue);
  EXPECT_FALSE(reads_again());

  // After a write the run holds no text to tell a later change from.
  Entries()[0]->SetQuantity(39);
  // The text is made from the entries themselves, so file and memory agree after the replacement.
  // The refresh must read all the same, and the stock of 39 must come back from the file.
  const std::string written = FormatTetelData(_katalogus.Tetelek());
  IdeiglenesMappa::Replace(kCatalogueFile, written);
  // Called once the new file is in place, to tell the catalogue that what it read earlier is no
  // longer the file's text.
  _katalogus.Written();
  EXPECT_TRUE(reads_again());
  EXPECT_EQ(FormatTetelData(_katalogus.Tetelek()), written);

  // Another run replaced the file meanwhile.
  IdeiglenesMappa::Replace(kCatalogueFile, "t;Bogre;Haztartas;1500;2;\n");
  EXPECT_TRUE(reads_again());
  EXPECT_EQ(FormatTetelData(_katalogus.Tetelek()), "t;Bogre;Haztartas;1500;2;\n");

  std::filesystem::remove(kCatalogueFile);
  // Refresh returns an errno value, with 0 for success. It is called directly here because the
  // lambda expects 0.
  EXPECT_EQ(_katalogus.Refresh(), ENOENT);
}

// Unlike the removal at the end of the test above, no earlier read has succeeded here: a file
// missing from the start must be reported too, not taken for an empty catalogue.
TEST_F(TetelFajlTest, ARefreshBeforeAnyReadOfAMissingFileSaysSo) {
  std::filesystem::remove(kCatalogueFile);
  EXPECT_EQ(_katalogus.Refresh(), ENOENT);
}

}  // namespace
