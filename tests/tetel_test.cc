/*
 * Checks the item classes Tetel, Termek and Szolgaltatas, and the int addition AddSaturated.
 * Describe joins an item's tag, name, category, value, quantity and comment with '|', so one
 * string comparison covers the whole item. The tests build items from fields or out of other
 * items, by converting or slicing, and then compare these strings or change one object to see that
 * the other keeps its quantity. AddSaturated is run over a table of sums, in both operand orders.
 */
#include "tetel.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

namespace {

// Every field of an item, the comment through the virtual call.
std::string Describe(const Tetel& t) {
  return t.GetT() + "|" + t.GetName() + "|" + t.GetCategory() + "|" + std::to_string(t.GetValue()) +
         "|" + std::to_string(t.GetQuantity()) + "|" + t.GetComment();
}

TEST(Tetel, FieldConstructors) {
  Termek product("kalapacs", "szerszam", 120, 4);
  EXPECT_EQ(Describe(product), "t|kalapacs|szerszam|120|4|");
  Szolgaltatas service("elezes", "szerviz", 500, 2, "");
  EXPECT_EQ(Describe(service), "sz|elezes|szerviz|500|2|");
  Szolgaltatas with_comment("elezes", "szerviz", 500, 2, "kesek");
  EXPECT_EQ(Describe(with_comment), "sz|elezes|szerviz|500|2|kesek");
  // Through the base, the override answers.
  const Tetel& base = with_comment;
  EXPECT_EQ(base.GetComment(), "kesek");
}

// The tag is data that travels with the copy and does not follow the class: this Termek answers
// "sz". A tag alone therefore does not tell which class an object has. The service's comment is
// lost on the way.
TEST(Tetel, TermekCopiesTheTagOfAService) {
  Szolgaltatas service("elezes", "szerviz", 500, 2, "kesek");
  Termek copy(service);
  EXPECT_EQ(Describe(copy), "sz|elezes|szerviz|500|2|");
}

TEST(Tetel, SzolgaltatasCopiesTheTagOfAProduct) {
  Termek product("kalapacs", "szerszam", 120, 4);
  Szolgaltatas copy(product, "megjegyzes");
  EXPECT_EQ(Describe(copy), "t|kalapacs|szerszam|120|4|megjegyzes");
}

TEST(Tetel, SzolgaltatasFromAServiceTakesTheNewComment) {
  Szolgaltatas service("elezes", "szerviz", 500, 2, "regi");
  Szolgaltatas copy(service, "uj");
  EXPECT_EQ(Describe(copy), "sz|elezes|szerviz|500|2|uj");
  EXPECT_EQ(service.GetComment(), "regi");
}

TEST(Tetel, SetQuantityStoresZeroAndNegativesUnchanged) {
  Termek product("kalapacs", "szerszam", 120, 4);
  // The two int limits are in the list to show that the setter neither clamps nor rejects; a
  // negative stock is a value that can be stored.
  for (int quantity : {0, -1, -5, INT_MIN, INT_MAX, 7}) {
    product.SetQuantity(quantity);
    EXPECT_EQ(product.GetQuantity(), quantity);
  }
  EXPECT_EQ(product.GetValue(), 120);  // nothing else moves
}

TEST(Tetel, SlicedCopyOfAServiceHasNoComment) {
  Szolgaltatas service("elezes", "szerviz", 500, 2, "kesek");
  // Only the Tetel part is copied, so the object's class is Tetel and GetComment runs the base
  // version, which gives an empty string. The assignment below slices in the same way.
  Tetel sliced = service;
  EXPECT_EQ(Describe(sliced), "sz|elezes|szerviz|500|2|");
  Tetel assigned;
  assigned = service;
  EXPECT_EQ(Describe(assigned), "sz|elezes|szerviz|500|2|");
}

TEST(Tetel, DefaultTetelHasEmptyStrings) {
  Tetel t;
  EXPECT_EQ(t.GetT(), "");
  EXPECT_EQ(t.GetName(), "");
  EXPECT_EQ(t.GetCategory(), "");
  EXPECT_EQ(t.GetComment(), "");
}

TEST(Tetel, CopyQuantityIsIndependentOfItsSource) {
  Termek entry("kalapacs", "szerszam", 120, 4);
  // The cast makes the argument a plain Tetel, so this goes through the constructor that converts
  // from the base, not Termek's own copy constructor.
  Termek cart_entry(static_cast<const Tetel&>(entry));
  cart_entry.SetQuantity(1);
  EXPECT_EQ(entry.GetQuantity(), 4);
  entry.SetQuantity(9);
  EXPECT_EQ(cart_entry.GetQuantity(), 1);

  Szolgaltatas service("elezes", "szerviz", 500, 2, "");
  Szolgaltatas service_copy(service, "kesek");
  service_copy.SetQuantity(1);
  EXPECT_EQ(service.GetQuantity(), 2);
  service.SetQuantity(0);
  EXPECT_EQ(service_copy.GetQuantity(), 1);

  Tetel sliced = service_copy;
  sliced.SetQuantity(5);
  EXPECT_EQ(service_copy.GetQuantity(), 1);
}

TEST(Tetel, SetCommentReplacesTheComment) {
  Szolgaltatas service("elezes", "szerviz", 500, 2, "regi");
  service.SetComment("uj");
  EXPECT_EQ(service.GetComment(), "uj");
}

TEST(Tetel, DeletedThroughTheBaseReleasesTheWholeObject) {
  // The comment is longer than the small-string buffer, so it lives on the heap: without a
  // virtual destructor the ASan build reports it as leaked (and the delete as mismatched).
  Tetel* t = new Szolgaltatas("elezes", std::string(40, 'k'), 500, 2,
                              "a comment well beyond the small-string buffer");
  EXPECT_EQ(t->GetComment(), "a comment well beyond the small-string buffer");
  delete t;
  // unique_ptr<Tetel> also deletes through the base pointer, here at the end of the test; the
  // 40-character name is the heap memory that would show as leaked.
  std::unique_ptr<Tetel> product = std::make_unique<Termek>(std::string(40, 'n'), "c", 1, 1);
  EXPECT_EQ(product->GetT(), "t");
}

struct AddCase {
  int a;
  int b;
  int sum;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AddCase.
void PrintTo(const AddCase& c, std::ostream* os) { *os << c.a << " + " << c.b; }

class AddSaturatedTest : public ::testing::TestWithParam<AddCase> {};

TEST_P(AddSaturatedTest, Sum) {
  const AddCase& c = GetParam();
  EXPECT_EQ(AddSaturated(c.a, c.b), c.sum) << c.a << " + " << c.b;
  EXPECT_EQ(AddSaturated(c.b, c.a), c.sum) << c.b << " + " << c.a;
}

// The rows sit on both sides of each limit: INT_MAX - 1 + 1 reaches the limit exactly, INT_MAX + 1
// has to stay there. Operands of opposite sign cannot overflow, so INT_MAX + INT_MIN is the exact
// sum, -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddSaturatedTest,
    ::testing::Values(AddCase{2, 3, 5}, AddCase{-2, 3, 1}, AddCase{0, 0, 0},
                      AddCase{INT_MAX, 0, INT_MAX}, AddCase{INT_MAX, 1, INT_MAX},
                      AddCase{INT_MAX - 1, 1, INT_MAX}, AddCase{INT_MAX, INT_MAX, INT_MAX},
                      AddCase{INT_MAX, -1, INT_MAX - 1}, AddCase{INT_MAX, INT_MIN, -1},
                      AddCase{INT_MIN, 0, INT_MIN}, AddCase{INT_MIN, -1, INT_MIN},
                      AddCase{INT_MIN + 1, -1, INT_MIN}, AddCase{INT_MIN, INT_MIN, INT_MIN},
                      AddCase{INT_MIN, 1, INT_MIN + 1}));

}  // namespace
