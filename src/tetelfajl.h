#ifndef DRUMBELEK_TETELFAJL_H_
#define DRUMBELEK_TETELFAJL_H_

// The catalogue file: reading it into catalogue entries and the category set, writing them
// back, and putting the stock changes of one visit onto the file as another run may have left
// it meanwhile.

#include <string>
#include <string_view>
#include <vector>

#include "fajl.h"
#include "fajlnevek.h"
#include "lista.h"
#include "rendeles.h"
#include "tetel.h"

// Releases every entry of a catalogue and empties it.
void ClearTetelek(Lista<Tetel*>& tetelek);

// Fills an empty catalogue and category set from a catalogue file's text.
void ParseTetelData(std::string_view text, Lista<Tetel*>& tetelek, Kategoriak& kategoriak);

// The catalogue file's text for `tetelek`, whole or into `out`.
std::string FormatTetelData(const Lista<Tetel*>& tetelek);
void WriteTetelData(const Lista<Tetel*>& tetelek, Kimenet& out);

// One entry's stock change in a visit. An entry is known by its name and by which entry of
// that name it is, counted from 0 at the first.
struct KeszletValtozas {
  std::string _name;
  int _occurrence = 0;
  long long _change = 0;

  bool operator==(const KeszletValtozas&) const = default;
};

// How the stock of `now` differs from the catalogue file's text `read`, the text that `now`
// was read from: the editor changes stock only, so entries pair up by their place.
std::vector<KeszletValtozas> StockChanges(std::string_view read, const Lista<Tetel*>& now);

// Puts `changes` onto `tetelek`, the catalogue as the file holds it now: each change onto the
// entry of its name with the same count, or else onto the first of that name, or nowhere when
// the name has gone. A stock that would leave the int range stays at its limit.
void ApplyStockChanges(const std::vector<KeszletValtozas>& changes, Lista<Tetel*>& tetelek);

#endif  // DRUMBELEK_TETELFAJL_H_
