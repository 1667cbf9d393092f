#ifndef DRUMBELEK_TESTS_BOLT_VALTOZASOK_H_
#define DRUMBELEK_TESTS_BOLT_VALTOZASOK_H_

// Test helpers: the shop owner's changes and what the owner's store reads, as tests of both
// stores use them.

#include <string>
#include <vector>

#include "boltadat.h"
#include "rendelesfajl.h"

// The owner's change that marks the order `id` fulfilled; refused when there is none.
inline BoltValtozas MarkFulfilled(int id) {
  return [id](BoltTartalom& tartalom) {
    std::vector<Rendeles*> found = tartalom.RendelesekOf({id});
    if (found.empty()) return false;
    found[0]->SetPostazas('t');
    tartalom.Changed(kRendelesAdat);
    return true;
  };
}

// The orders of the owner's store as it walks them, as the writer writes them.
inline std::string WalkedOrders(BoltAdat& owner) {
  std::string orders;
  owner.ForEachRendeles([&orders](Rendeles& rendeles) {
    orders += FormatRendeles(rendeles);
    return true;
  });
  return orders;
}

#endif  // DRUMBELEK_TESTS_BOLT_VALTOZASOK_H_
