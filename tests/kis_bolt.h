#ifndef DRUMBELEK_TESTS_KIS_BOLT_H_
#define DRUMBELEK_TESTS_KIS_BOLT_H_

// Test helper: a shop directory with a small catalogue and two orders in it, anna's and bela's,
// for the tests of the stores.

#include <gtest/gtest.h>

#include "fajlnevek.h"
#include "ideiglenes_mappa.h"

inline constexpr char kCatalogue[] =
    "t;Kave 250g;Elelmiszer;1890;40;\n"
    "t;Bogre;Haztartas;1500;12;\n";
inline constexpr char kOrders[] =
    "1;anna;1;h;\nKave 250g;2;\n"
    "2;bela;1;p;\nBogre;1;\n";

// The shop's directory, the current one, with the small shop in it.
class KisBoltTest : public ::testing::Test {
 protected:
  KisBoltTest() {
    IdeiglenesMappa::Replace(kCatalogueFile, kCatalogue);
    IdeiglenesMappa::Replace(kOrdersFile, kOrders);
  }

  IdeiglenesMappa _dir;
};

#endif  // DRUMBELEK_TESTS_KIS_BOLT_H_
