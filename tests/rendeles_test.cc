/*
 * Checks an order and its cart: exact totals within and beyond 64 bits, the state a new order
 * starts in, the menu words, the stock given back to the catalogue and the release of the cart.
 * The fixture holds a small catalogue and a customer, and the tests build orders against them.
 * Entries are created with new and handed over by AddTetel; the order deletes them with itself, so
 * the tests do not. Where printing or reading matters, a Console supplies the input and collects
 * the output.
 */
#include "rendeles.h"

#include <gtest/gtest.h>

#include <climits>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "konzol_csere.h"
#include "lista_vector.h"
#include "tetelfajl.h"

namespace {

// Turns each entry into one string of kind, name, category, price, quantity and comment, so whole
// lists compare at once. A product without a comment ends in a bar, as in
// "t|kalapacs|szerszam|120|4|".
std::vector<std::string> Describe(const Lista<Tetel*>& tetelek) {
  std::vector<std::string> entries;
  for (Tetel* t : ToVector(tetelek))
    entries.push_back(t->GetT() + "|" + t->GetName() + "|" + t->GetCategory() + "|" +
                      std::to_string(t->GetValue()) + "|" + std::to_string(t->GetQuantity()) + "|" +
                      t->GetComment());
  return entries;
}

// A catalogue, a category set and a customer for orders built with l true.
class RendelesTest : public ::testing::Test {
 protected:
  // The name kalapacs is there twice with another category, price and quantity, so a test can tell
  // which of the two entries was touched.
  RendelesTest() {
    ParseTetelData(
        "t;kalapacs;szerszam;120;4;\nsz;elezes;szerviz;500;2;\nt;kalapacs;masik;999;1;\n", _tetelek,
        _kategoriak);
  }
  // The catalogue entries belong to the fixture. Orders are given a pointer to this list, so they
  // should be gone before it is cleared.
  ~RendelesTest() override { ClearTetelek(_tetelek); }

  // The caller owns the order and has to delete it.
  Rendeles* NewOrder(int id = 1) {
    return new Rendeles(id, _customer, &_tetelek, true, &_kategoriak);
  }

  Felhasznalo _customer{"anna", "pw", "anna@x", "A utca", "1"};
  Lista<Tetel*> _tetelek;
  Kategoriak _kategoriak;
};

TEST_F(RendelesTest, TotalOfAProductAndAService) {
  Rendeles order(1, _customer, &_tetelek, true, &_kategoriak);
  order.AddTetel(new Termek("kalapacs", "szerszam", 100, 3));
  order.AddTetel(new Szolgaltatas("elezes", "szerviz", 500, 2, "kesek"));
  // 3 * 100 for the product and 2 * 500 for the service.
  EXPECT_EQ(order.GetValue(), 1300);
}

TEST_F(RendelesTest, EmptyCartTotalsZero) {
  Rendeles order(1, _customer, &_tetelek, true, &_kategoriak);
  EXPECT_EQ(order.GetValue(), 0);
}

TEST_F(RendelesTest, LargeTotalsAreExactIn64Bits) {
  Rendeles order(1, _customer, &_tetelek, true, &_kategoriak);
  order.AddTetel(new Termek("a", "c", INT_MAX, INT_MAX));
  order.AddTetel(new Szolgaltatas("b", "c", INT_MAX, 2, "x"));
  EXPECT_EQ(order.GetValue(), 4611686018427387903LL);  // (2^31 - 1)(2^31 + 1) = 2^62 - 1

  Rendeles negative(2, _customer, &_tetelek, true, &_kategoriak);
  negative.AddTetel(new Termek("a", "c", INT_MIN, INT_MAX));
  negative.AddTetel(new Termek("b", "c", 1, -1));
  // The first entry gives -2^31 * (2^31 - 1) = -(2^62 - 2^31), and the second takes off 1 more.
  EXPECT_EQ(negative.GetValue(), -4611686016279904256LL - 1);
}

// Totals are compared as text, because C++ has no standard integer literal for values beyond 64
// bits.
std::string Printed(Osszeg total) {
  std::ostringstream text;
  text << total;
  return text.str();
}

// Entries as unit price and quantity, and the exact total of a cart of them.
struct TotalCase {
  std::vector<std::pair<int, int>> entries;
  std::string total;
};

TEST_F(RendelesTest, TotalsBeyond64BitsAreExactInBothDirections) {
  // Three entries of INT_MAX * INT_MAX already pass the signed 64-bit limit of
  // 9223372036854775807. The last case climbs past it and comes back: each pair of opposite
  // entries leaves -2147483647, and three pairs give -6442450941. A running total held at the
  // 64-bit limit would miss that.
  const TotalCase cases[] = {
      {{}, "0"},
      {{{1, -5}}, "-5"},
      {{{INT_MAX, INT_MAX}, {INT_MAX, INT_MAX}, {INT_MAX, INT_MAX}}, "13835058042397261827"},
      {{{INT_MIN, INT_MIN}, {INT_MIN, INT_MIN}, {INT_MIN, INT_MIN}}, "13835058055282163712"},
      {{{INT_MIN, INT_MAX}, {INT_MAX, INT_MIN}, {INT_MIN, INT_MAX}}, "-13835058048839712768"},
      {{{INT_MIN, INT_MAX}, {INT_MIN, INT_MAX}, {INT_MIN, INT_MAX}, {INT_MIN, INT_MAX}},
       "-18446744065119617024"},
      {{{INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}}, "-2147483647"},  // a wide sum that comes back
      {{{INT_MAX, INT_MAX},
        {INT_MAX, INT_MAX},
        {INT_MAX, INT_MAX},
        {INT_MIN, INT_MAX},
        {INT_MIN, INT_MAX},
        {INT_MIN, INT_MAX}},
       "-6442450941"},
  };
  int id = 0;
  for (const TotalCase& c : cases) {
    Rendeles order(++id, _customer, &_tetelek, true, &_kategoriak);
    char name = 'a';
    // Entries are named a, b, c and so on, so that no two in a cart share a name.
    for (auto [price, quantity] : c.entries)
      order.AddTetel(new Termek(std::string(1, name++), "c", price, quantity));
    EXPECT_EQ(Printed(order.GetValue()), c.total) << "case " << id;
  }
}

TEST_F(RendelesTest, TheScreenShowsTheExactTotal) {
  Rendeles order(1, _customer, &_tetelek, true, &_kategoriak);
  for (const char* name : {"a", "b", "c"}) order.AddTetel(new Termek(name, "c", INT_MAX, INT_MAX));
  // One word of input is enough, as "4" submits the order and ends the editing.
  Console console("4\n");
  order.Edit(false);
  EXPECT_NE(console.Printed().find("\nTeljes osszeg: 13835058042397261827\n"), std::string::npos)
      << console.Printed();
}

TEST_F(RendelesTest, BuiltWithLTruePrintsNothingAndStartsEmpty) {
  // Set up before the order is built, so that anything the constructor printed or read would show.
  Console console("4\n");
  Rendeles order(7, _customer, &_tetelek, true, &_kategoriak);
  EXPECT_EQ(console.Printed(), "");
  EXPECT_EQ(order.GetID(), 7);
  EXPECT_EQ(order.GetPostazas(), 'h');
  EXPECT_FALSE(order.GetTorol());
  EXPECT_EQ(order.GetKosar()->Size(), 0);
  EXPECT_EQ(order.GetValue(), 0);
  // Nothing was read either.
  std::string left;
  std::cin >> left;
  EXPECT_EQ(left, "4");
}

TEST_F(RendelesTest, HoldsACopyOfTheCustomer) {
  Rendeles order(1, _customer, &_tetelek, true, &_kategoriak);
  // The fixture's customer is overwritten after the order was built; an order that held a
  // reference would now show bela.
  _customer = Felhasznalo("bela", "", "", "", "");
  EXPECT_EQ(order.GetFelhasznalo().GetName(), "anna");
  EXPECT_EQ(order.GetFelhasznalo().GetEmail(), "anna@x");
  EXPECT_TRUE(order.GetFelhasznalo().TryPassword("pw"));
}

TEST_F(RendelesTest, AddTetelTwiceWithTheSameNameGivesTwoEntries) {
  std::vector<std::string> catalogue = Describe(_tetelek);
  Rendeles order(1, _customer, &_tetelek, true, &_kategoriak);
  Tetel* first = new Termek("kalapacs", "szerszam", 120, 1);
  Tetel* second = new Termek("kalapacs", "szerszam", 120, 2);
  order.AddTetel(first);
  order.AddTetel(second);
  // Compares pointers, so the cart must hold the very objects handed over, in order, neither
  // copied nor merged by name.
  EXPECT_EQ(ToVector(*order.GetKosar()), (std::vector<Tetel*>{first, second}));
  EXPECT_EQ(first->GetQuantity(), 1);
  EXPECT_EQ(second->GetQuantity(), 2);
  // Adding to a cart takes nothing from the catalogue's stock.
  EXPECT_EQ(Describe(_tetelek), catalogue);
}

TEST_F(RendelesTest, SetPostazasStoresAnyCharacter) {
  Rendeles order(1, _customer, &_tetelek, true, &_kategoriak);
  // No check is made on the character. The 'h' comes last because a new order starts with it, so
  // storing it here is a real change.
  for (char mode : {'t', 'p', 'x', 'h'}) {
    order.SetPostazas(mode);
    EXPECT_EQ(order.GetPostazas(), mode);
  }
}

TEST_F(RendelesTest, SelectFunctionSubmitAndDrop) {
  Console console;
  Rendeles submitted(1, _customer, &_tetelek, true, &_kategoriak);
  // Submitting and dropping both return 0; only the drop mark tells them apart.
  EXPECT_EQ(submitted.SelectFunction("4"), 0);
  EXPECT_FALSE(submitted.GetTorol());
  Rendeles dropped(2, _customer, &_tetelek, true, &_kategoriak);
  EXPECT_EQ(dropped.SelectFunction("0"), 0);
  EXPECT_TRUE(dropped.GetTorol());
  EXPECT_EQ(dropped.SelectFunction("4"), 0);
  EXPECT_TRUE(dropped.GetTorol());  // never cleared
  EXPECT_EQ(console.Printed(), "");
}

TEST_F(RendelesTest, SelectFunctionOtherWordsChangeNothing) {
  Console console("1\n");
  Rendeles order(1, _customer, &_tetelek, true, &_kategoriak);
  // Words are matched whole and not as numbers: "01", " 1" and "-0" are other words than "1" and
  // "0", and get 2.
  for (const char* word : {"", "x", "01", "1.", "5", "10", " 1", "00", "-0"}) {
    EXPECT_EQ(order.SelectFunction(word), 2) << word;
  }
  EXPECT_FALSE(order.GetTorol());
  EXPECT_EQ(order.GetKosar()->Size(), 0);
  // Deleting from an empty cart says nothing and reads nothing.
  EXPECT_EQ(order.SelectFunction("2"), 2);
  EXPECT_EQ(console.Printed(), "");
  std::string left;
  std::cin >> left;
  EXPECT_EQ(left, "1");
}

TEST_F(RendelesTest, ReturnStockGivesBackToTheFirstEntryOfTheName) {
  Rendeles order(1, _customer, &_tetelek, true, &_kategoriak);
  order.AddTetel(new Termek("kalapacs", "masik", 999, 3));
  order.AddTetel(new Szolgaltatas("elezes", "szerviz", 500, 1, "kesek"));
  order.AddTetel(new Termek("fantom", "", 0, 5));  // no catalogue entry: gives to nothing
  order.AddTetel(new Termek("kalapacs", "szerszam", 120, 2));
  order.ReturnStock();
  // Stock goes back by name alone, to the first match: kalapacs gets 4 + 3 + 2 = 9 although one
  // cart entry has the category and price of the second, which stays at 1. The service goes from 2
  // to 3.
  EXPECT_EQ(Describe(_tetelek),
            (std::vector<std::string>{"t|kalapacs|szerszam|120|9|", "sz|elezes|szerviz|500|3|",
                                      "t|kalapacs|masik|999|1|"}));
  EXPECT_EQ(order.GetKosar()->Size(), 4);  // the cart itself is left as it was
}

TEST_F(RendelesTest, ReturnStockSaturates) {
  // The first entry of the name, which is the one ReturnStock adds to.
  Tetel* kalapacs = *_tetelek.Begin();
  kalapacs->SetQuantity(INT_MAX - 1);
  Rendeles order(1, _customer, &_tetelek, true, &_kategoriak);
  order.AddTetel(new Termek("kalapacs", "szerszam", 120, 5));
  order.ReturnStock();
  // INT_MAX - 1 + 5 would overflow an int, so the stock stops at the limit. The negative quantity
  // below does the same at INT_MIN.
  EXPECT_EQ(kalapacs->GetQuantity(), INT_MAX);

  kalapacs->SetQuantity(INT_MIN + 1);
  Rendeles negative(2, _customer, &_tetelek, true, &_kategoriak);
  negative.AddTetel(new Termek("kalapacs", "szerszam", 120, -5));
  negative.ReturnStock();
  EXPECT_EQ(kalapacs->GetQuantity(), INT_MIN);
}

TEST_F(RendelesTest, DestroyedThroughAPointerReleasesItsCart) {
  // The ASan build reports the cart entries (and the long comment) if they stay behind.
  Rendeles* order = NewOrder();
  order->AddTetel(new Szolgaltatas("elezes", "szerviz", 500, 1,
                                   "a comment well beyond the small-string buffer"));
  order->AddTetel(new Termek("kalapacs", "szerszam", 120, 1));
  delete order;
  // Only the cart's own entries went with the order; the catalogue keeps its three.
  EXPECT_EQ(_tetelek.Size(), 3);
}

}  // namespace
