#ifndef DRUMBELEK_TETELFAJL_H_
#define DRUMBELEK_TETELFAJL_H_

// The catalogue file: reading it into catalogue entries and the category set, writing them
// back, and putting the stock changes of one visit onto the file as another run may have left
// it meanwhile.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fajl.h"
#include "fajlallapot.h"
#include "fajlnevek.h"
#include "lista.h"
#include "mappa.h"
#include "nevindex.h"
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

// The catalogue file as one run holds it: its entries and category set, which stay the same
// objects for the whole run (every order holds their address), and what the run last read or
// wrote of the file.
class TetelFajl {
 public:
  TetelFajl() = default;
  ~TetelFajl() { ClearTetelek(_tetelek); }
  TetelFajl(const TetelFajl&) = delete;
  TetelFajl& operator=(const TetelFajl&) = delete;

  Lista<Tetel*>& Tetelek() { return _tetelek; }
  const Lista<Tetel*>& Tetelek() const { return _tetelek; }
  Kategoriak& GetKategoriak() { return _kategoriak; }

  // Reads the file afresh into the entries: 0, or why it could not be read (ENOENT: there is
  // none), and then the entries stay.
  int Read();
  // The same, unless the entries are still what the file holds as the run last read it: the
  // same version, no stock moved since (stock is all that a run changes of an entry).
  int Refresh();
  // The first entry of each name, indexed when first asked for after a read.
  const NevIndex<Tetel>& Index();
  // The entries' names and kinds in order: a map of the orders file made against a catalogue
  // of the same holds for this one, as only the first entry of a name and its kind count.
  std::string Fingerprint() const;

  // For a change. REQUIRES: the shop's lock held.
  // Puts the stock changes since the last read onto the file as it is now, when it has changed
  // since: 0, ENOENT when it has gone (what the run holds is then written), or why it could not
  // be read.
  int Merge();
  // The entries as the file's new content.
  UjTartalom NewContent() const;
  // After that content was written.
  void Written() { _allapot.Written(kCatalogueFile); }

  // The entries as last read, the run's changes of them dropped.
  void DropChanges() { Parse(); }
  // What the run knows of the file; and a read of it made the run's, the entries as then read:
  // one made ahead, or one put back after a change that failed.
  const FajlAllapot& Allapot() const { return _allapot; }
  void Take(FajlAllapot allapot);
  // The same with the entries `other` made of its read, which it is left without.
  void Take(TetelFajl& other);

 private:
  // The entries and categories of the text last read, if the run keeps one.
  void Parse();
  std::vector<int> Stock() const;

  Lista<Tetel*> _tetelek;
  Kategoriak _kategoriak;
  FajlAllapot _allapot;
  // The stock of each entry as the file of `_allapot` holds it; none before the first read.
  std::optional<std::vector<int>> _keszlet;
  std::unique_ptr<NevIndex<Tetel>> _index;
};

#endif  // DRUMBELEK_TETELFAJL_H_
