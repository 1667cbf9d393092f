#ifndef DRUMBELEK_TESTS_KATALOGUS_H_
#define DRUMBELEK_TESTS_KATALOGUS_H_

// Test helpers: a catalogue read from a text, and items described field by field, so that a
// test compares whole catalogues and carts.

#include <string>
#include <string_view>
#include <vector>

#include "lista.h"
#include "lista_vector.h"
#include "rendeles.h"
#include "tetel.h"
#include "tetelfajl.h"

// Every field of an item, the comment through the virtual call.
inline std::string Describe(const Tetel& t) {
  return t.GetT() + "|" + t.GetName() + "|" + t.GetCategory() + "|" + std::to_string(t.GetValue()) +
         "|" + std::to_string(t.GetQuantity()) + "|" + t.GetComment();
}

inline std::vector<std::string> Describe(const Lista<Tetel*>& tetelek) {
  std::vector<std::string> entries;
  for (Tetel* t : ToVector(tetelek)) entries.push_back(Describe(*t));
  return entries;
}

using Strings = std::vector<std::string>;

// A catalogue read from a text, released at the end of the test.
struct Katalogus {
  explicit Katalogus(std::string_view text) { ParseTetelData(text, tetelek, kategoriak); }
  ~Katalogus() { ClearTetelek(tetelek); }
  Katalogus(const Katalogus&) = delete;
  Katalogus& operator=(const Katalogus&) = delete;

  Strings Categories() const { return Strings(kategoriak.begin(), kategoriak.end()); }

  Lista<Tetel*> tetelek;
  Kategoriak kategoriak;
};

#endif  // DRUMBELEK_TESTS_KATALOGUS_H_
