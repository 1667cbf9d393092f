// The orders file's reader and writer, and one visit's change put onto the orders on disk.

#include <gtest/gtest.h>

#include <climits>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "katalogus.h"
#include "lista_vector.h"
#include "rendelesfajl.h"
#include "tetelfajl.h"

namespace {

// Five fields a line: name, password, e-mail, address, phone. The e-mail is what tells the two
// users named "anna" apart in the expected texts: an order of "anna" must show anna@x, not
// masik@x.
const char kUsers[] =
    "anna;pw;anna@x;A utca;1;\n"
    "bela;pw;bela@x;B utca;2;\n"
    "anna;pw;masik@x;C utca;3;\n";  // a second "anna": orders go to the first

// Lines starting with t are products and those with sz services, followed by name, category, price
// and stock. The two "kalapacs" differ in category and price, so a cart entry showing szerszam and
// 120 proves that the first was taken; 999 would mean the second.
const char kCatalogue[] =
    "t;kalapacs;szerszam;120;4;\n"
    "sz;elezes;szerviz;500;2;\n"
    "t;csavar;apro;5;100;\n"
    "t;kalapacs;masik;999;1;\n"  // a second "kalapacs": carts take the first
    "sz;Hangolas;Szerviz;3000;10;\n"
    "t;Dob;Hangszer;12000;5;\n";

// A small shop: users, catalogue and the orders read from a text, all released at the end.
class Bolt {
 public:
  // The catalogue is filled in the initializer list and the users on the first line of the body,
  // because the order reader needs both: it looks users up by name and takes the addresses of the
  // catalogue's lists.
  explicit Bolt(std::string_view orders) : _katalogus(kCatalogue) {
    ParseFelhasznaloData(kUsers, _felhasznalok);
    std::ostringstream printed;
    // Standard output is diverted into a local buffer while the orders are read, so that a test
    // can check that the reader prints nothing.
    std::streambuf* cout = std::cout.rdbuf(printed.rdbuf());
    // The carts are not built here. Their lines are stored and turned into entries when a cart is
    // first needed, using the two lists whose addresses are passed, so those lists must stay in
    // place as long as the orders are in use.
    ParseRendelesData(std::string(orders), _felhasznalok, &_katalogus.tetelek,
                      &_katalogus.kategoriak, rendelesek);
    // The old buffer must be put back before the constructor returns: `printed` dies there, and
    // std::cout would be left writing into a destroyed buffer.
    std::cout.rdbuf(cout);
    output = printed.str();
  }
  // The lists hold plain pointers, so what they point to is deleted here. The body of a destructor
  // runs before the members are destroyed, so the orders go while the users and the catalogue
  // still exist.
  ~Bolt() {
    for (Rendeles* r : ToVector(rendelesek)) delete r;
    for (Felhasznalo* f : ToVector(_felhasznalok)) delete f;
  }
  // A copy would hold the same pointers and delete them a second time, and its orders would still
  // refer to the catalogue of the first object.
  Bolt(const Bolt&) = delete;
  Bolt& operator=(const Bolt&) = delete;

  // Const for the shop's lists, but not without effect on the orders: a cart whose stored lines
  // are not in the writer's form is read into entries on the way. A test about unread carts has to
  // look at them before it calls this.
  std::string Format() const { return FormatRendelesData(rendelesek, _katalogus.tetelek); }

  // One line per order: id|user name|user e-mail|mode|dropped, then [entry] for each entry.
  Strings Orders() const {
    Strings orders;
    // GetKosar reads a stored cart into entries, so after this call no cart in the shop is unread.
    // Tests of the stored form therefore compare the stored text and do not call Orders first.
    for (Rendeles* r : ToVector(rendelesek)) {
      std::string line = std::to_string(r->GetID()) + "|" + r->GetFelhasznalo().GetName() + "|" +
                         r->GetFelhasznalo().GetEmail() + "|" + r->GetPostazas() + "|" +
                         (r->GetTorol() ? "dropped" : "kept");
      // An entry reads type|name|category|price|quantity|comment, as in
      // [sz|elezes|szerviz|500|1|kesek]. A product has an empty last part, and an item the
      // catalogue lacks has no category and a price of 0.
      for (const std::string& entry : Describe(*r->GetKosar())) line += " [" + entry + "]";
      orders.push_back(line);
    }
    return orders;
  }

  // The same form as cart entries, but the quantity here is the stock: the first "kalapacs" gives
  // t|kalapacs|szerszam|120|4|.
  Strings Catalogue() const { return Describe(_katalogus.tetelek); }
  const Lista<Tetel*>& Tetelek() const { return _katalogus.tetelek; }

  // Public because tests call the orders directly, append to the list, take an order out of it or
  // hand it to the merge. An order taken out with RemoveFirst is no longer deleted by the
  // destructor.
  Lista<Rendeles*> rendelesek;
  std::string output;  // what the reader printed

 private:
  Lista<Felhasznalo*> _felhasznalok;
  Katalogus _katalogus;
};

// `out` equals `in` when the input is already in the writer's form; where they differ, the pair
// shows how loading and saving once normalizes the text.
struct OrdersCase {
  const char* about;
  std::string in;
  Strings orders;   // as Bolt::Orders describes them
  std::string out;  // FormatRendelesData of what was read
};

// GoogleTest finds this overload through the namespace of the type and prints the case's
// description on a failure instead of the raw bytes of the struct.
void PrintTo(const OrdersCase& c, std::ostream* os) { *os << c.about; }

class OrdersFileTest : public ::testing::TestWithParam<OrdersCase> {};

TEST_P(OrdersFileTest, Read) {
  const OrdersCase& c = GetParam();
  Bolt bolt(c.in);
  EXPECT_EQ(bolt.Orders(), c.orders);
  EXPECT_EQ(bolt.output, "");  // orders are built with l true: no editor, no output
}

// Formats a shop nobody has called Orders on, so the writer meets the carts as stored lines and
// has to decide itself which it can copy.
TEST_P(OrdersFileTest, Written) {
  const OrdersCase& c = GetParam();
  Bolt bolt(c.in);
  EXPECT_EQ(bolt.Format(), c.out);
}

// Holds for malformed input too: whatever the reader made of the text, the first writing must
// settle it, so that a second load and save changes nothing more. Without this an orders file
// could drift with each run.
TEST_P(OrdersFileTest, WrittenReadsBackTheSame) {
  const OrdersCase& c = GetParam();
  Bolt first(c.in);
  Bolt again(first.Format());
  EXPECT_EQ(again.Orders(), first.Orders());
  EXPECT_EQ(again.Format(), first.Format());
}

// Carts are kept as their lines until read: writing must not depend on whether anything has
// looked at a cart.
TEST_P(OrdersFileTest, WrittenTheSameWhetherTheCartsWereReadOrNot) {
  const OrdersCase& c = GetParam();
  Bolt read(c.in);
  // The result is dropped on purpose; the call is made for its effect of turning the stored lines
  // into entries. The other shop below goes to the writer with its carts untouched, and both texts
  // must agree.
  for (Rendeles* r : ToVector(read.rendelesek)) r->GetKosar();
  Bolt unread(c.in);
  EXPECT_EQ(unread.Format(), read.Format());
}

// Compares the catalogue after the load with one read afresh from the same text. An order for 12
// "kalapacs" against a stock of 4 must leave the 4 alone, since the quantities in saved orders are
// no longer part of the stock.
TEST_P(OrdersFileTest, ReadingChangesNoStock) {
  const OrdersCase& c = GetParam();
  Bolt bolt(c.in);
  Katalogus fresh(kCatalogue);
  EXPECT_EQ(bolt.Catalogue(), Describe(fresh.tetelek));
}

// Written exactly as the writer writes, so it serves as input and as expected output: the count
// equals the number of item lines, a product has a name and a quantity, and a service has a
// comment as well.
const std::string kTwoUsers =
    "1;anna;1;h;\nkalapacs;3;\n"
    "2;bela;0;p;\n"
    "3;anna;2;t;\nelezes;1;kesek;\ncsavar;10;\n";

// Each case goes through all the OrdersFileTest bodies above. A line's meaning depends on where
// the reader stands: after "1;anna;-2;h;" no item is due, so "kalapacs;1;" is taken as an order
// line. Its name read as a number gives identifier 0, its second field the user "1", and the
// missing count and mode become 0 and h, hence "0;1;0;h;". A field counts only if a semicolon
// closes it, which is why a line with no semicolon has none of its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrdersFileTest,
    ::testing::Values(
        OrdersCase{"two users' orders in file order, modes h p t, count 0",
                   kTwoUsers,
                   {"1|anna|anna@x|h|kept [t|kalapacs|szerszam|120|3|]", "2|bela|bela@x|p|kept",
                    "3|anna|anna@x|t|kept [sz|elezes|szerviz|500|1|kesek] [t|csavar|apro|5|10|]"},
                   kTwoUsers},
        OrdersCase{"a product line with a third field: the comment is dropped",
                   "1;anna;1;h;\nkalapacs;2;felesleges;\n",
                   {"1|anna|anna@x|h|kept [t|kalapacs|szerszam|120|2|]"},
                   "1;anna;1;h;\nkalapacs;2;\n"},
        OrdersCase{"a service line without a comment field: an empty comment",
                   "1;anna;1;h;\nelezes;1;\n",
                   {"1|anna|anna@x|h|kept [sz|elezes|szerviz|500|1|]"},
                   "1;anna;1;h;\nelezes;1;;\n"},
        OrdersCase{"items unknown to the catalogue are kept",
                   "1;anna;2;p;\nfantom;2;\nszellem;1;megj;\n",
                   {"1|anna|anna@x|p|kept [t|fantom||0|2|] [sz|szellem||0|1|megj]"},
                   "1;anna;2;p;\nfantom;2;\nszellem;1;megj;\n"},
        OrdersCase{"item names compare exactly",
                   "1;anna;1;h;\nKalapacs;2;\n",
                   {"1|anna|anna@x|h|kept [t|Kalapacs||0|2|]"},
                   "1;anna;1;h;\nKalapacs;2;\n"},
        OrdersCase{"an order of an unknown user is kept with that name",
                   "5;zoli;1;p;\nkalapacs;1;\n6;Anna;0;h;\n",
                   {"5|zoli||p|kept [t|kalapacs|szerszam|120|1|]", "6|Anna||h|kept"},
                   "5;zoli;1;p;\nkalapacs;1;\n6;Anna;0;h;\n"},
        OrdersCase{"an empty line or one without ';' where an order line is due is skipped",
                   "\n1;anna;0;h;\n\nszemet\n2;bela;0;h;\n\n",
                   {"1|anna|anna@x|h|kept", "2|bela|bela@x|h|kept"},
                   "1;anna;0;h;\n2;bela;0;h;\n"},
        OrdersCase{"missing count: no items; missing or empty mode: h",
                   "1;anna;\n2;bela;0;\n3;bela;0;;\n",
                   {"1|anna|anna@x|h|kept", "2|bela|bela@x|h|kept", "3|bela|bela@x|h|kept"},
                   "1;anna;0;h;\n2;bela;0;h;\n3;bela;0;h;\n"},
        OrdersCase{"a longer mode text: its first character",
                   "1;anna;0;post;\n",
                   {"1|anna|anna@x|p|kept"},
                   "1;anna;0;p;\n"},
        OrdersCase{"fields beyond the fourth of an order line are dropped",
                   "1;anna;1;h;extra;\nelezes;1;kesek;\n",
                   {"1|anna|anna@x|h|kept [sz|elezes|szerviz|500|1|kesek]"},
                   "1;anna;1;h;\nelezes;1;kesek;\n"},
        OrdersCase{"a line of four fields ends the cart: a count too large swallows no order",
                   "1;anna;2000000000;h;\nkalapacs;1;\n2;bela;1;p;\nelezes;1;kesek;\n",
                   {"1|anna|anna@x|h|kept [t|kalapacs|szerszam|120|1|]",
                    "2|bela|bela@x|p|kept [sz|elezes|szerviz|500|1|kesek]"},
                   "1;anna;1;h;\nkalapacs;1;\n2;bela;1;p;\nelezes;1;kesek;\n"},
        OrdersCase{"the file ends before the announced items",
                   "1;anna;3;p;\nkalapacs;1;\n",
                   {"1|anna|anna@x|p|kept [t|kalapacs|szerszam|120|1|]"},
                   "1;anna;1;p;\nkalapacs;1;\n"},
        OrdersCase{"the file ends right after an order line announcing items",
                   "1;anna;2;h;",
                   {"1|anna|anna@x|h|kept"},
                   "1;anna;0;h;\n"},
        OrdersCase{"a negative count reads no item line: the next line is an order line",
                   "1;anna;-2;h;\nkalapacs;1;\n",
                   {"1|anna|anna@x|h|kept", "0|1||h|kept"},
                   "1;anna;0;h;\n0;1;0;h;\n"},
        OrdersCase{"a count too small: the rest are read as order lines",
                   "1;anna;1;h;\nkalapacs;1;\ncsavar;2;\n",
                   {"1|anna|anna@x|h|kept [t|kalapacs|szerszam|120|1|]", "0|2||h|kept"},
                   "1;anna;1;h;\nkalapacs;1;\n0;2;0;h;\n"},
        // A field an item line lacks keeps its value from the line before in the same order;
        // an item the catalogue lacks is a service only by a comment on its own line.
        OrdersCase{"a field missing from an item line keeps the value of the line before",
                   "1;anna;4;h;\nelezes;2;kesek;\nszellem;\ncsavar;\nnincs\n",
                   {"1|anna|anna@x|h|kept [sz|elezes|szerviz|500|2|kesek] [t|szellem||0|2|]"
                    " [t|csavar|apro|5|2|] [t|csavar|apro|5|2|]"},
                   "1;anna;4;h;\nelezes;2;kesek;\nszellem;2;\ncsavar;2;\ncsavar;2;\n"},
        OrdersCase{"a service's comment missing: the one of the service line before",
                   "1;anna;2;h;\nHangolas;2;gitar;\nHangolas;1;\n",
                   {"1|anna|anna@x|h|kept [sz|Hangolas|Szerviz|3000|2|gitar]"
                    " [sz|Hangolas|Szerviz|3000|1|gitar]"},
                   "1;anna;2;h;\nHangolas;2;gitar;\nHangolas;1;gitar;\n"},
        OrdersCase{"names alone: quantity and comment of the line before, written back whole",
                   "1;anna;4;h;\nHangolas;2;gitar;\nHangolas;\nDob;3;\nDob;\n",
                   {"1|anna|anna@x|h|kept [sz|Hangolas|Szerviz|3000|2|gitar]"
                    " [sz|Hangolas|Szerviz|3000|2|gitar] [t|Dob|Hangszer|12000|3|]"
                    " [t|Dob|Hangszer|12000|3|]"},
                   "1;anna;4;h;\nHangolas;2;gitar;\nHangolas;2;gitar;\nDob;3;\nDob;3;\n"},
        OrdersCase{"a product's quantity missing: 0 on the first line, the one before later",
                   "1;anna;3;h;\ncsavar;\nkalapacs;3;\ncsavar;\n",
                   {"1|anna|anna@x|h|kept [t|csavar|apro|5|0|] [t|kalapacs|szerszam|120|3|]"
                    " [t|csavar|apro|5|3|]"},
                   "1;anna;3;h;\ncsavar;0;\nkalapacs;3;\ncsavar;3;\n"},
        OrdersCase{"a comment is carried over a product line to the next service",
                   "1;anna;3;p;\nelezes;1;kesek;\nkalapacs;2;\nelezes;3;\n",
                   {"1|anna|anna@x|p|kept [sz|elezes|szerviz|500|1|kesek]"
                    " [t|kalapacs|szerszam|120|2|] [sz|elezes|szerviz|500|3|kesek]"},
                   "1;anna;3;p;\nelezes;1;kesek;\nkalapacs;2;\nelezes;3;kesek;\n"},
        OrdersCase{"an unknown item after a service: a product, its quantity carried over",
                   "1;anna;4;h;\nelezes;2;kesek;\nfantom;\nszellem;1;megj;\nfantom;\n",
                   {"1|anna|anna@x|h|kept [sz|elezes|szerviz|500|2|kesek] [t|fantom||0|2|]"
                    " [sz|szellem||0|1|megj] [t|fantom||0|1|]"},
                   "1;anna;4;h;\nelezes;2;kesek;\nfantom;2;\nszellem;1;megj;\nfantom;1;\n"},
        OrdersCase{"an item line without ';' repeats every field of the line before",
                   "1;anna;3;h;\nelezes;2;kesek;\nujra\n\n",
                   {"1|anna|anna@x|h|kept [sz|elezes|szerviz|500|2|kesek]"
                    " [sz|elezes|szerviz|500|2|kesek] [sz|elezes|szerviz|500|2|kesek]"},
                   "1;anna;3;h;\nelezes;2;kesek;\nelezes;2;kesek;\nelezes;2;kesek;\n"},
        OrdersCase{"nothing is carried over from another order's item lines",
                   "1;anna;1;h;\nelezes;2;kesek;\n2;anna;1;h;\nfantom;\n",
                   {"1|anna|anna@x|h|kept [sz|elezes|szerviz|500|2|kesek]",
                    "2|anna|anna@x|h|kept [t|fantom||0|0|]"},
                   "1;anna;1;h;\nelezes;2;kesek;\n2;anna;1;h;\nfantom;0;\n"},
        OrdersCase{"an empty field is present, not missing",
                   "1;anna;2;h;\nelezes;3;megj;\nelezes;;;\n",
                   {"1|anna|anna@x|h|kept [sz|elezes|szerviz|500|3|megj]"
                    " [sz|elezes|szerviz|500|0|]"},
                   "1;anna;2;h;\nelezes;3;megj;\nelezes;0;;\n"},
        OrdersCase{"CRLF loads like LF",
                   "1;anna;2;p;\r\nkalapacs;3;\r\nelezes;1;kesek;\r\n\r\n2;bela;0;h;\r\n",
                   {"1|anna|anna@x|p|kept [t|kalapacs|szerszam|120|3|]"
                    " [sz|elezes|szerviz|500|1|kesek]",
                    "2|bela|bela@x|h|kept"},
                   "1;anna;2;p;\nkalapacs;3;\nelezes;1;kesek;\n2;bela;0;h;\n"},
        OrdersCase{"identifiers out of order and duplicates all load",
                   "7;anna;0;h;\n3;bela;0;h;\n7;anna;0;p;\n",
                   {"7|anna|anna@x|h|kept", "3|bela|bela@x|h|kept", "7|anna|anna@x|p|kept"},
                   "7;anna;0;h;\n3;bela;0;h;\n7;anna;0;p;\n"},
        OrdersCase{"numbers read as atoi, saturated beyond the int range",
                   "99999999999;anna;2;h;\nkalapacs;12 db;\ncsavar;-3;\n-99999999999;bela;0;h;\n",
                   {"2147483647|anna|anna@x|h|kept [t|kalapacs|szerszam|120|12|]"
                    " [t|csavar|apro|5|-3|]",
                    "-2147483648|bela|bela@x|h|kept"},
                   "2147483647;anna;2;h;\nkalapacs;12;\ncsavar;-3;\n-2147483648;bela;0;h;\n"},
        OrdersCase{"last line without line end",
                   "1;anna;1;h;\nkalapacs;3;",
                   {"1|anna|anna@x|h|kept [t|kalapacs|szerszam|120|3|]"},
                   "1;anna;1;h;\nkalapacs;3;\n"},
        OrdersCase{"empty file", "", {}, ""}),
    [](const ::testing::TestParamInfo<OrdersCase>& info) {
      // Test names may hold only letters, digits and underscores, and the descriptions have blanks
      // and quotes, so the index is used. A case inserted in the middle renumbers those after it.
      return "Case" + std::to_string(info.index);
    });

// `copied` concerns the item lines alone; whether the order line is copied is decided separately
// and tested further down.
struct StoredCase {
  const char* about;
  std::string in;  // one order
  bool copied;     // whether the writer copies its item lines as they are
};

void PrintTo(const StoredCase& c, std::ostream* os) { *os << c.about; }

class StoredCartTest : public ::testing::TestWithParam<StoredCase> {};

// Every cart is read lazily; the writer copies only lines in its own form and reads the
// others into cart entries first.
TEST_P(StoredCartTest, KeptUnreadAndCopiedOnlyInTheWritersForm) {
  // The stored text is checked twice, before and after the writer has run, because the writer's
  // choice shows only in what it leaves behind: copied lines stay stored, while lines it had to
  // read are gone from the store.
  const StoredCase& c = GetParam();
  Bolt bolt(c.in);
  // Must be an ASSERT: the next line dereferences the first element, which an empty list does not
  // have.
  ASSERT_EQ(bolt.rendelesek.Size(), 1);
  Rendeles& order = **bolt.rendelesek.Begin();
  // What follows the first line end is the cart. This is a view into the parameter's own string,
  // which lives through the test, so nothing is copied.
  std::string_view item_lines = std::string_view(c.in).substr(c.in.find('\n') + 1);
  // At this point the lines must be there byte for byte, with a carriage return or a missing last
  // line end included: the reader has corrected nothing yet.
  EXPECT_EQ(order.GetTaroltSorok(), item_lines);
  bolt.Format();
  // An empty text means the lines were turned into entries. One line out of form is enough to have
  // the whole cart read, not just that line.
  EXPECT_EQ(order.GetTaroltSorok(), c.copied ? item_lines : "");
}

// The refused quantities are those whose text would change if read and written again: 03 and +3
// become 3, -0 becomes 0, and 2147483648 saturates to 2147483647. "fantom;3;" is refused although
// it would come out the same, because its name is not in the catalogue. Too high a count on the
// order line does not stop the copying of the item lines.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredCartTest,
    ::testing::Values(
        StoredCase{"products and services as the writer writes them",
                   "1;anna;3;h;\nkalapacs;3;\nelezes;1;kesek;\ncsavar;-20;\n", true},
        StoredCase{"a service with an empty comment", "1;anna;1;h;\nelezes;0;;\n", true},
        StoredCase{"a carriage return after the last field", "1;anna;1;h;\nkalapacs;3;\r\n", false},
        StoredCase{"a product with a comment field", "1;anna;1;h;\nkalapacs;3;x;\n", false},
        StoredCase{"a service without its comment field", "1;anna;1;h;\nelezes;3;\n", false},
        StoredCase{"a quantity taken from the line before", "1;anna;2;h;\nkalapacs;3;\ncsavar;\n",
                   false},
        StoredCase{"a line without ';'", "1;anna;2;h;\nelezes;1;kesek;\nujra\n", false},
        StoredCase{"text after the last field", "1;anna;1;h;\nelezes;3;x;y\n", false},
        StoredCase{"an item the catalogue lacks", "1;anna;1;h;\nfantom;3;\n", false},
        StoredCase{"a quantity with a leading zero", "1;anna;1;h;\nkalapacs;03;\n", false},
        StoredCase{"a quantity with a plus sign", "1;anna;1;h;\nkalapacs;+3;\n", false},
        StoredCase{"a quantity after a blank", "1;anna;1;h;\nkalapacs; 3;\n", false},
        StoredCase{"a quantity followed by text", "1;anna;1;h;\nkalapacs;3 db;\n", false},
        StoredCase{"an empty quantity", "1;anna;1;h;\nkalapacs;;\n", false},
        StoredCase{"minus zero", "1;anna;1;h;\nkalapacs;-0;\n", false},
        StoredCase{"a quantity beyond the int range", "1;anna;1;h;\nkalapacs;2147483648;\n", false},
        StoredCase{"the last line without its line end", "1;anna;1;h;\nkalapacs;3;", false},
        // The count written is that of the lines there are.
        StoredCase{"fewer item lines than announced", "1;anna;2;h;\nkalapacs;3;\n", true},
        StoredCase{"one bad line among good ones",
                   "1;anna;3;h;\nkalapacs;3;\nelezes;1;\ncsavar;2;\n", false}),
    [](const ::testing::TestParamInfo<StoredCase>& info) {
      return "Case" + std::to_string(info.index);
    });

// A stored cart takes category and price from the catalogue as it is when the cart is first
// needed: here a catalogue reloaded with a new price in between.
TEST(OrdersFile, AStoredCartIsBoundToTheCatalogueWhenItIsRead) {
  // Built by hand instead of with Bolt, because the catalogue has to be emptied and refilled
  // between loading the order and reading its cart.
  Katalogus k(kCatalogue);
  Lista<Felhasznalo*> none;
  Lista<Rendeles*> orders;
  ParseRendelesData("1;anna;2;h;\nkalapacs;3;\nelezes;1;kesek;\n", none, &k.tetelek, &k.kategoriak,
                    orders);
  Rendeles& order = **orders.Begin();
  // The size must be answerable without reading the cart. Were the entries built here, they would
  // take the old price and the check after the reload would fail.
  EXPECT_EQ(order.GetKosarSize(), 2);
  // Both lists are emptied and refilled in place, not replaced: the order was given their
  // addresses when it was loaded and looks there when its cart is first needed.
  ClearTetelek(k.tetelek);
  k.kategoriak.clear();
  ParseTetelData("t;kalapacs;uj;130;4;\nsz;elezes;szerviz;500;2;\n", k.tetelek, k.kategoriak);
  // Category "uj" and price 130 come from the new catalogue, the quantity 3 from the order's line.
  // An entry made at load time would say szerszam and 120.
  EXPECT_EQ(Describe(*order.GetKosar()),
            (Strings{"t|kalapacs|uj|130|3|", "sz|elezes|szerviz|500|1|kesek"}));
  // Once entries exist the stored lines are dropped, so the order has one source for its cart, and
  // the size and the written text below come from the entries.
  EXPECT_EQ(order.GetTaroltSorok(), "");
  EXPECT_EQ(order.GetKosarSize(), 2);
  EXPECT_EQ(FormatRendelesData(orders, k.tetelek), "1;anna;2;h;\nkalapacs;3;\nelezes;1;kesek;\n");
  // No Bolt owns this order, so the test releases it itself.
  delete &order;
}

// An order line in the writer's form is copied as well, as long as the order is unread.
TEST(OrdersFile, AnOrderLineIsKeptOnlyInTheWritersForm) {
  struct Case {
    std::string_view in;  // one order
    bool kept;
  };
  // An order line is kept only if the writer would produce the same bytes, line end included. That
  // takes in the count: "1;anna;2;h;" with a single item line would be written with 1, so it
  // cannot be copied. A negative identifier or an unknown user is no obstacle.
  const Case cases[] = {
      {"1;anna;1;h;\nkalapacs;3;\n", true},
      {"-5;zoli;0;t;\n", true},
      {"1;anna;1;h;\nkalapacs;3;x;\n", true},  // the item lines are another matter
      {"01;anna;0;h;\n", false},
      {"1;anna;+0;h;\n", false},
      {"1;anna;2;h;\nkalapacs;3;\n", false},  // one item line fewer than announced
      {"1;anna;0;hp;\n", false},
      {"1;anna;0;;\n", false},
      {"1;anna;0;h;x;\n", false},
      {"1;anna;0;h; \n", false},
      {"1;anna;0;h;\r\n", false},
      {"1;anna;0;h;", false},
  };
  for (const Case& c : cases) {
    Bolt bolt(c.in);
    ASSERT_EQ(bolt.rendelesek.Size(), 1) << c.in;
    // In the case without a line end, find returns npos, and adding one wraps it to 0, so the view
    // is empty. That is harmless, as the case expects nothing to be kept.
    std::string_view order_line = c.in.substr(0, c.in.find('\n') + 1);
    EXPECT_EQ((*bolt.rendelesek.Begin())->GetTaroltFejlec(), c.kept ? order_line : "") << c.in;
  }
}

// The loaded order line is in the writer's form and would be copied as it stands, so a change of
// mode must make the writer build a new one; otherwise the old h would return to the file. The
// cart's line has to survive unchanged.
TEST(OrdersFile, ANewDeliveryModeIsWrittenForAnUnreadOrder) {
  Bolt bolt("1;anna;1;h;\nkalapacs;3;\n");
  Rendeles& order = **bolt.rendelesek.Begin();
  order.SetPostazas('p');
  EXPECT_EQ(bolt.Format(), "1;anna;1;p;\nkalapacs;3;\n");
}

TEST(OrdersFile, AnEntryAddedToAStoredCartComesAfterItsLines) {
  Bolt bolt("1;anna;1;h;\nkalapacs;3;\n");
  Rendeles& order = **bolt.rendelesek.Begin();
  // The new entry is a product of price 5 and quantity 7, of which the orders file holds only the
  // name and the quantity. The count on the order line has to rise from 1 to 2 as well, or the
  // next load would take "csavar;7;" for an order line.
  order.AddTetel(new Termek("csavar", "apro", 5, 7));
  EXPECT_EQ(bolt.Format(), "1;anna;2;h;\nkalapacs;3;\ncsavar;7;\n");
}

// Names of 18 bytes or fewer and longer ones are compared in different ways by the lookup.
TEST(OrdersFile, ShortAndLongNamesAreFoundExactly) {
  // The short name is the beginning of both long ones, and these differ from each other only in
  // their last byte. A lookup that compared just the first 18 bytes, or accepted a prefix, would
  // confuse the three.
  const std::string a18 = "hosszu nevu termek";  // 18 bytes
  const std::string long1 = a18 + " 1";
  const std::string long2 = a18 + " 2";
  Katalogus k("t;" + a18 + ";rovid;1;0;\n" + "t;" + long1 + ";elso;2;0;\n" + "sz;" + long2 +
              ";masodik;3;0;\n");
  Lista<Felhasznalo*> users;
  // The two user names also differ only in their last character, and only the second has an
  // e-mail, so "e2" on the order proves the right one was found.
  ParseFelhasznaloData("hosszu.nevu.vasarlo.1;;;;;\nhosszu.nevu.vasarlo.2;;e2;;;\n", users);
  Lista<Rendeles*> orders;
  // The items come in another order than in the catalogue, so a match by position would show. The
  // second order names a user and an item that differ from existing ones only at the end; neither
  // may be matched to a near neighbour.
  ParseRendelesData("1;hosszu.nevu.vasarlo.2;3;h;\n" + long2 + ";1;x;\n" + long1 + ";1;\n" + a18 +
                        ";1;\n" + "2;hosszu.nevu.vasarlo.3;1;h;\n" + a18 + " 3;1;\n",
                    users, &k.tetelek, &k.kategoriak, orders);
  std::vector<Rendeles*> read = ToVector(orders);
  // Stops the test here if the count is wrong, since the checks below index both orders.
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0]->GetFelhasznalo().GetEmail(), "e2");
  EXPECT_EQ(Describe(*read[0]->GetKosar()),
            (Strings{"sz|" + long2 + "|masodik|3|1|x", "t|" + long1 + "|elso|2|1|",
                     "t|" + a18 + "|rovid|1|1|"}));
  EXPECT_EQ(read[1]->GetFelhasznalo().GetEmail(), "");  // no such user
  EXPECT_EQ(Describe(*read[1]->GetKosar()), Strings{"t|" + a18 + " 3||0|1|"});
  for (Rendeles* r : read) delete r;
  for (Felhasznalo* f : ToVector(users)) delete f;
}

TEST(OrdersFile, UnknownItemWithAnEmptyCommentFieldAfterAServiceIsAProduct) {
  // The comment field is there, empty, so the unknown item is a product.
  Bolt bolt("1;anna;2;h;\nszellem;3;megj;\nfantom;1;;\n");
  EXPECT_EQ(bolt.Orders(), Strings{"1|anna|anna@x|h|kept [sz|szellem||0|3|megj] [t|fantom||0|1|]"});
  // Written as a product line of two fields, as the format wants, and read again a product.
  EXPECT_EQ(bolt.Format(), "1;anna;2;h;\nszellem;3;megj;\nfantom;1;\n");
  Bolt again(bolt.Format());
  EXPECT_EQ(again.Orders(), bolt.Orders());
}

TEST(OrdersFile, CartEntriesAreObjectsOfTheirOwnWithTheCataloguesClass) {
  Bolt bolt("1;anna;2;h;\nkalapacs;3;\nelezes;1;kesek;\n");
  ASSERT_EQ(bolt.rendelesek.Size(), 1);
  Rendeles* order = *bolt.rendelesek.Begin();
  std::vector<Tetel*> cart = ToVector(*order->GetKosar());
  ASSERT_EQ(cart.size(), 2u);
  // The saved line does not say which class an item has; the catalogue entry of that name decides
  // it, product for "kalapacs" and service for "elezes".
  EXPECT_NE(dynamic_cast<Termek*>(cart[0]), nullptr);
  EXPECT_NE(dynamic_cast<Szolgaltatas*>(cart[1]), nullptr);
  for (Tetel* catalogue_entry : ToVector(bolt.Tetelek())) {
    EXPECT_NE(cart[0], catalogue_entry);
    EXPECT_NE(cart[1], catalogue_entry);
  }
  // If the cart shared its objects with the catalogue, this 50 would appear there as the stock of
  // "kalapacs" instead of 4.
  cart[0]->SetQuantity(50);
  EXPECT_EQ(bolt.Catalogue().front(), "t|kalapacs|szerszam|120|4|");
}

TEST(OrdersFile, TheTotalFollowsTheCataloguePrices) {
  Bolt bolt("1;anna;3;h;\nkalapacs;3;\nelezes;2;x;\nfantom;9;\n");
  ASSERT_EQ(bolt.rendelesek.Size(), 1);
  // 360 for the products and 1000 for the services, 1360 together. The nine pieces of "fantom" add
  // nothing, because an item missing from the catalogue has price 0.
  EXPECT_EQ((*bolt.rendelesek.Begin())->GetValue(), 120 * 3 + 500 * 2);
}

TEST(OrdersFile, TheReaderAppends) {
  Bolt bolt("1;anna;0;h;\n");
  Katalogus k(kCatalogue);
  Lista<Felhasznalo*> none;
  // The list already holds order 1, which must stay in front. The user list is empty, so "bela" is
  // unknown here, yet the name is kept and written back.
  ParseRendelesData("2;bela;0;p;\n", none, &k.tetelek, &k.kategoriak, bolt.rendelesek);
  EXPECT_EQ(bolt.Format(), "1;anna;0;h;\n2;bela;0;p;\n");
}

// ---------------------------------------------------------------- one visit's change merged

// The change of one visit put onto the orders as another run has left them on disk.
struct MergeCase {
  const char* about;
  std::string disk;
  // kUj adds an order, kModositott replaces one, kTorolt removes one and kNincs leaves the orders
  // alone. The last two come without an order of their own.
  RendelesValtozas::Fajta fajta;
  std::string order;  // the visit's new or changed order, as an orders file holds it
  int id;             // of the reopened order
  std::string user;
  std::string eredeti;  // the reopened order's text when the visit began
  // False means a conflict: the order on disk is no longer what the visit started from. The orders
  // must then be exactly as they were.
  bool applied;
  std::string after;
};

void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.about; }

class MergeTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeTest, PutsOnlyTheVisitsChangeOntoTheDisksOrders) {
  const MergeCase& c = GetParam();
  Bolt disk(c.disk);
  Bolt visit(c.order);
  // RemoveFirst takes the order out of the visit's list, so that shop will not delete it. A drop
  // or a visit without a change has no order text, and the pointer is null.
  Rendeles* order = c.order.empty() ? nullptr : visit.rendelesek.RemoveFirst();
  RendelesValtozas change{c.fajta, order, c.id, c.user, c.eredeti};
  bool applied = ApplyRendelesValtozas(change, disk.rendelesek);
  EXPECT_EQ(applied, c.applied);
  EXPECT_EQ(disk.Format(), c.after);
  // After a successful merge the order is in the disk's list and is deleted with it. After a
  // refusal no list holds it, so it is released here; for a refused drop the pointer is null, and
  // deleting null does nothing.
  if (!applied) delete order;
}

// The highest identifier, 5, stands in the middle. Numbering from the last line would give 3 and
// from the highest gives 6, and a replacement that moved the order to the end would be visible.
const std::string kOnDisk = "1;anna;1;h;\nkalapacs;3;\n5;bela;0;p;\n2;anna;0;h;\n";

// A new order keeps its identifier while it is free, even below the highest: 3 stays 3, but 2 is
// taken and becomes 6. For a reopened order the text from the start of the visit must match the
// disk: 4 "kalapacs" against 3, or mode h against t, is a conflict. So is an identifier now held
// by another user, as with anna's order 5, which on disk is bela's.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeTest,
    ::testing::Values(
        MergeCase{"a new order is appended", kOnDisk, RendelesValtozas::kUj,
                  "3;anna;1;p;\ncsavar;2;\n", 0, "", "", true,
                  kOnDisk + "3;anna;1;p;\ncsavar;2;\n"},
        MergeCase{"a new order whose identifier was taken gets the highest plus one", kOnDisk,
                  RendelesValtozas::kUj, "2;anna;0;h;\n", 0, "", "", true,
                  kOnDisk + "6;anna;0;h;\n"},
        MergeCase{"a changed order replaces its old self in place", kOnDisk,
                  RendelesValtozas::kModositott, "1;anna;2;p;\nkalapacs;3;\ncsavar;1;\n", 1, "anna",
                  "1;anna;1;h;\nkalapacs;3;\n", true,
                  "1;anna;2;p;\nkalapacs;3;\ncsavar;1;\n5;bela;0;p;\n2;anna;0;h;\n"},
        MergeCase{"an order the shop marked fulfilled meanwhile is a conflict",
                  "1;anna;1;t;\nkalapacs;3;\n", RendelesValtozas::kModositott, "1;anna;0;h;\n", 1,
                  "anna", "1;anna;1;h;\nkalapacs;3;\n", false, "1;anna;1;t;\nkalapacs;3;\n"},
        MergeCase{"an order changed at another terminal is a conflict for a drop", kOnDisk,
                  RendelesValtozas::kTorolt, "", 1, "anna", "1;anna;1;h;\nkalapacs;4;\n", false,
                  kOnDisk},
        MergeCase{"a dropped order is removed", kOnDisk, RendelesValtozas::kTorolt, "", 1, "anna",
                  "1;anna;1;h;\nkalapacs;3;\n", true, "5;bela;0;p;\n2;anna;0;h;\n"},
        MergeCase{"an order dropped meanwhile is a conflict", kOnDisk, RendelesValtozas::kTorolt,
                  "", 5, "anna", "5;anna;0;p;\n", false, kOnDisk},
        MergeCase{"a visit without a change changes nothing", kOnDisk, RendelesValtozas::kNincs, "",
                  0, "", "", true, kOnDisk}),
    [](const ::testing::TestParamInfo<MergeCase>& info) {
      // Numbered by index for the same reason as the cases above; the description appears in the
      // failure message through PrintTo.
      return "Case" + std::to_string(info.index);
    });

}  // namespace
