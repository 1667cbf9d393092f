#include "lista.h"

#include <gtest/gtest.h>

TEST(ListaTest, Placeholder) {
  Lista<int*> l;
  EXPECT_EQ(l.Size(), 0);
}
