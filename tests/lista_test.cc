/*
 * Runs the pointer list through insertion, removal, copying and assignment, and after the changes
 * reads it back in both directions. The list owns its nodes but not the objects that its elements
 * point to, so removing, clearing or destroying leaves those alone, and a copy holds the same
 * pointers in nodes of its own. The elements lie between the positions REnd() and End(), and an
 * iterator may step onto either and back.
 */
#include "lista.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "lista_vector.h"

namespace {

using IntLista = Lista<int*>;

// Three objects owned by the test, not by any list: a list that destroyed them would
// make the ASan build report a double free, and reading them after a list operation
// would report a use after free.
class ListaTest : public ::testing::Test {
 protected:
  std::unique_ptr<int> _x = std::make_unique<int>(1);
  std::unique_ptr<int> _y = std::make_unique<int>(2);
  std::unique_ptr<int> _z = std::make_unique<int>(3);
  // Members are initialised in the order of their declaration, so these must stay below the owners
  // they read.
  int* x = _x.get();
  int* y = _y.get();
  int* z = _z.get();

  // Reads through the raw pointers, so it belongs after the operation that might have freed or
  // changed the objects.
  void ExpectPointeesAlive() const {
    EXPECT_EQ(*x, 1);
    EXPECT_EQ(*y, 2);
    EXPECT_EQ(*z, 3);
  }
};

// The list holds `expected` in this order: walked forwards, walked backwards (which checks
// the _prev links), and by Size().
void ExpectList(const IntLista& l, const std::vector<int*>& expected) {
  // Compares the pointers, not the numbers behind them, so a list holding a copy of an object
  // would fail.
  EXPECT_EQ(ToVector(l), expected);
  std::vector<int*> backwards(expected.rbegin(), expected.rend());
  EXPECT_EQ(ToVectorBackwards(l), backwards);
  EXPECT_EQ(l.Size(), static_cast<int>(expected.size()));
}

TEST_F(ListaTest, NewListIsEmpty) {
  IntLista l;
  EXPECT_EQ(l.Size(), 0);
  EXPECT_FALSE(l.Begin() != l.End());
  EXPECT_TRUE(l.Begin() == l.End());
  // The reverse walk is empty too, and the two sentinels are distinct nodes.
  EXPECT_TRUE(l.RBegin() == l.REnd());
  EXPECT_TRUE(l.REnd() != l.End());
  ExpectList(l, {});
}

TEST_F(ListaTest, InsertLastKeepsOrderAndREndPlusOneIsFirst) {
  IntLista l;
  l.InsertLast(x);
  l.InsertLast(y);
  l.InsertLast(z);
  ExpectList(l, {x, y, z});
  Iterator<int*> it = l.REnd();
  ++it;
  EXPECT_TRUE(it == l.Begin());
  EXPECT_EQ(*it, x);
  // And back: one step before Begin() is REnd(), one step after RBegin() is End().
  --it;
  EXPECT_TRUE(it == l.REnd());
  Iterator<int*> last = l.RBegin();
  EXPECT_EQ(*last, z);
  ++last;
  EXPECT_TRUE(last == l.End());
}

TEST_F(ListaTest, JthElementByStepsFromREnd) {
  IntLista l;
  l.InsertLast(x);
  l.InsertLast(y);
  l.InsertLast(z);
  Iterator<int*> it = l.REnd();
  // From REnd() the first step reaches the first element, so the j-th element, counted from 1,
  // takes j steps: two give y.
  for (int i = 0; i < 2; ++i) ++it;
  EXPECT_EQ(*it, y);
}

TEST_F(ListaTest, RemoveInTheMiddle) {
  IntLista l;
  l.InsertLast(x);
  l.InsertLast(y);
  l.InsertLast(z);
  Iterator<int*> it = l.Begin();
  ++it;
  EXPECT_EQ(l.Remove(it), y);
  ExpectList(l, {x, z});
  ExpectPointeesAlive();
}

TEST_F(ListaTest, RemoveTheOnlyElementLeavesAnEmptyListThatWorks) {
  IntLista l;
  l.InsertLast(x);
  Iterator<int*> it = l.Begin();
  EXPECT_EQ(l.Remove(it), x);
  ExpectList(l, {});
  // An end of the list still linked to the removed node would show in this insertion.
  l.InsertLast(y);
  ExpectList(l, {y});
}

TEST_F(ListaTest, RemoveFirstAndLastElements) {
  IntLista l;
  l.InsertLast(x);
  l.InsertLast(y);
  l.InsertLast(z);
  Iterator<int*> first = l.Begin();
  EXPECT_EQ(l.Remove(first), x);
  ExpectList(l, {y, z});
  Iterator<int*> last = l.RBegin();
  EXPECT_EQ(l.Remove(last), z);
  ExpectList(l, {y});
}

TEST_F(ListaTest, RemoveOnEmptyThrowsAndTheListStaysUsable) {
  IntLista l;
  // Begin() equals End() here, so the iterator stands on no element that could be removed.
  Iterator<int*> it = l.Begin();
  // Caught by hand because the value of the exception is checked; EXPECT_THROW looks only at its
  // type.
  try {
    l.Remove(it);
    FAIL() << "Remove on an empty list did not throw";
  } catch (IntLista::Kivetelek e) {
    EXPECT_EQ(e, IntLista::LIST_IS_EMPTY);
  }
  // Pins the number too: an enumerator put in front of this one would change it.
  EXPECT_EQ(IntLista::LIST_IS_EMPTY, 0);
  ExpectList(l, {});
  EXPECT_THROW(l.RemoveFirst(), IntLista::Kivetelek);
  EXPECT_THROW(l.RemoveLast(), IntLista::Kivetelek);
  ExpectList(l, {});
  l.InsertLast(x);
  l.InsertLast(y);
  ExpectList(l, {x, y});
}

// A list emptied by removal must refuse a further one just as a new list does.
TEST_F(ListaTest, RemoveAfterEmptyingAgainThrows) {
  IntLista l;
  l.InsertLast(x);
  EXPECT_EQ(l.RemoveFirst(), x);
  EXPECT_THROW(l.RemoveLast(), IntLista::Kivetelek);
  ExpectList(l, {});
}

TEST_F(ListaTest, ClearThenReuse) {
  IntLista l;
  l.InsertLast(x);
  l.InsertLast(y);
  l.InsertLast(z);
  l.Clear();
  ExpectList(l, {});
  ExpectPointeesAlive();
  l.InsertLast(z);
  l.InsertLast(x);
  ExpectList(l, {z, x});
  l.Clear();
  l.Clear();  // on an empty list too
  ExpectList(l, {});
}

TEST_F(ListaTest, CopyIsIndependentOfItsSource) {
  IntLista source;
  source.InsertLast(x);
  source.InsertLast(y);
  source.InsertLast(z);
  IntLista copy(source);
  ExpectList(copy, {x, y, z});
  EXPECT_TRUE(copy.Begin() != source.Begin());  // nodes of its own
  Iterator<int*> it = copy.Begin();
  ++it;
  // With shared nodes, y would vanish from the source as well.
  EXPECT_EQ(copy.Remove(it), y);
  ExpectList(copy, {x, z});
  ExpectList(source, {x, y, z});
  // Changes in the other direction do not reach the copy either.
  source.InsertLast(x);
  // The source was x, y, z, x at this point: a pointer may stand in a list twice, and only the one
  // at the front goes.
  source.RemoveFirst();
  ExpectList(source, {y, z, x});
  ExpectList(copy, {x, z});
}

TEST_F(ListaTest, CopyThroughConstReference) {
  IntLista source;
  source.InsertLast(x);
  source.InsertLast(y);
  const IntLista& const_source = source;
  // A copy constructor that took a non-const reference would not compile with this source.
  IntLista copy(const_source);
  ExpectList(copy, {x, y});
}

TEST_F(ListaTest, CopyOfEmptyIsEmptyAndUsable) {
  IntLista source;
  IntLista copy(source);
  ExpectList(copy, {});
  copy.InsertLast(x);
  ExpectList(copy, {x});
  ExpectList(source, {});
}

TEST_F(ListaTest, AssignEmptyToAListOfThree) {
  IntLista l;
  l.InsertLast(x);
  l.InsertLast(y);
  l.InsertLast(z);
  IntLista empty;
  // The assignment must return the list on its left itself, neither the source nor a copy.
  IntLista& result = (l = empty);
  EXPECT_EQ(&result, &l);
  ExpectList(l, {});
  l.InsertLast(y);
  ExpectList(l, {y});
  ExpectList(empty, {});
  ExpectPointeesAlive();
}

TEST_F(ListaTest, AssignReplacesTheOldElementsAndIsIndependent) {
  IntLista l;
  l.InsertLast(z);
  IntLista source;
  source.InsertLast(x);
  source.InsertLast(y);
  l = source;
  ExpectList(l, {x, y});
  l.RemoveLast();
  ExpectList(source, {x, y});
  const IntLista& const_source = source;
  // The const source needs an assignment operator that accepts one; the earlier assignment was
  // from a non-const list.
  l = const_source;
  ExpectList(l, {x, y});
}

TEST_F(ListaTest, SelfAssignmentChangesNothing) {
  IntLista l;
  l.InsertLast(x);
  l.InsertLast(y);
  l.InsertLast(z);
  IntLista& alias = l;
  // An assignment that cleared its target first would empty its source too and have nothing left
  // to copy. The alias keeps compilers from warning about a plain l = l.
  l = alias;
  ExpectList(l, {x, y, z});
  const IntLista& const_alias = l;
  l = const_alias;
  ExpectList(l, {x, y, z});
}

TEST_F(ListaTest, DestroyingAListDoesNotDestroyThePointees) {
  {
    IntLista l;
    l.InsertLast(x);
    l.InsertLast(y);
    l.InsertLast(z);
    // Holds the same three pointers as l, and both lists die at the end of the block; if lists
    // deleted their elements, each object would be freed twice.
    IntLista copy(l);
  }
  ExpectPointeesAlive();
}

TEST_F(ListaTest, InsertBeforeAnIterator) {
  IntLista l;
  Iterator<int*> end = l.End();
  // Insert puts the new element in front of the iterator's position, which at End() means after
  // the last element.
  l.Insert(end, z);  // End() appends
  Iterator<int*> first = l.Begin();
  l.Insert(first, x);  // before the first element
  ExpectList(l, {x, z});
  Iterator<int*> at_z = l.RBegin();
  l.Insert(at_z, y);  // in the middle
  ExpectList(l, {x, y, z});
  // The iterator still stands on z.
  EXPECT_EQ(*at_z, z);
}

// Each insertion goes in front of the earlier ones, so z, y, x in this order of calls gives x, y,
// z.
TEST_F(ListaTest, InsertFirstPrepends) {
  IntLista l;
  l.InsertFirst(z);
  l.InsertFirst(y);
  l.InsertFirst(x);
  ExpectList(l, {x, y, z});
}

TEST_F(ListaTest, RemoveFirstAndRemoveLastReturnTheEnds) {
  IntLista l;
  l.InsertLast(x);
  l.InsertLast(y);
  l.InsertLast(z);
  EXPECT_EQ(l.RemoveFirst(), x);
  ExpectList(l, {y, z});
  EXPECT_EQ(l.RemoveLast(), z);
  ExpectList(l, {y});
  EXPECT_EQ(l.RemoveLast(), y);
  ExpectList(l, {});
}

TEST_F(ListaTest, DereferenceGivesAReferenceToTheElement) {
  IntLista l;
  l.InsertLast(x);
  Iterator<int*> it = l.Begin();
  *it = y;
  // The assignment replaced the pointer stored in the node; the int that x points to was not
  // written.
  ExpectList(l, {y});
}

TEST_F(ListaTest, IteratorCopiesAndNodeConversion) {
  IntLista l;
  l.InsertLast(x);
  l.InsertLast(y);
  Iterator<int*> a = l.Begin();
  Iterator<int*> b(a);
  EXPECT_TRUE(a == b);
  // Moves b alone: a copied iterator has a position of its own.
  ++b;
  EXPECT_TRUE(a != b);
  EXPECT_FALSE(a == b);
  a = b;
  EXPECT_TRUE(a == b);
  // An iterator converts to the node it stands on, so equal iterators give the same node.
  EXPECT_EQ(static_cast<ListaTetel<int*>*>(a), static_cast<ListaTetel<int*>*>(b));
  EXPECT_EQ(static_cast<ListaTetel<int*>*>(a)->_data, y);
  // Made without a list, it stands on no node, which the conversion shows as a null pointer.
  Iterator<int*> none;
  EXPECT_EQ(static_cast<ListaTetel<int*>*>(none), nullptr);
}

}  // namespace
