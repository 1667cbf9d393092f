/*
 * Turns catalogue text into a list of heap-allocated entries and back, and carries stock changes
 * from an older reading of the file over to a newer one. Text arrives through _allapot; from it
 * Parse rebuilds the entries, the categories and the stock snapshot _keszlet together. Refresh
 * compares that snapshot with the present stock to decide whether a new read is needed. Merge
 * reduces the run's edits to differences, reloads the file and adds them back, after which
 * NewContent supplies the writer for the result.
 */
#include "tetelfajl.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <map>
#include <utility>

#include "sor.h"

namespace {

// One search serves both the duplicate test and the insertion: lower_bound gives either the equal
// category or the place to insert before.
void InsertCategory(Kategoriak& kategoriak, std::string_view category) {
  auto position = kategoriak.lower_bound(category);
  if (position == kategoriak.end() || *position != category)
    kategoriak.emplace_hint(position, category);
}

// The entry that a stock change belongs to in another catalogue: the entry of that name with
// the same count, or else the first of that name; null when there is none.
Tetel* FindChanged(const Lista<Tetel*>& tetelek, const KeszletValtozas& change) {
  Tetel* first = nullptr;
  int occurrence = 0;
  for (Iterator<Tetel*> it = tetelek.Begin(); it != tetelek.End(); ++it) {
    if ((*it)->GetName() != change._name) continue;
    // With names A, B, A, A and _occurrence 2, the counter is 0, 1 and 2 at the three A entries,
    // so the last is returned.
    if (occurrence++ == change._occurrence) return *it;
    if (first == nullptr) first = *it;
  }
  return first;
}

int ApplyChange(int stock, long long change) {
  long long sum = stock + change;  // both within 33 bits: no overflow
  // Clamped before narrowing: stock 2147483640 with change 10 sums to 2147483650 and becomes
  // 2147483647.
  return static_cast<int>(std::clamp<long long>(sum, INT_MIN, INT_MAX));
}

}  // namespace

void ClearTetelek(Lista<Tetel*>& tetelek) {
  for (Iterator<Tetel*> it = tetelek.Begin(); it != tetelek.End(); ++it) delete *it;
  tetelek.Clear();
}

void ParseTetelData(std::string_view text, Lista<Tetel*>& tetelek, Kategoriak& kategoriak) {
  SorOlvaso lines(text);
  std::string_view line;
  while (lines.Next(line)) {
    std::string_view fields[5];  // type tag, name, category, price, stock
    SplitFields(line, fields);
    // Done before the type tag is looked at, so a line of another type adds its category but no
    // entry.
    InsertCategory(kategoriak, fields[2]);
    if (fields[0] == "t") {
      tetelek.InsertLast(new Termek(std::string(fields[1]), std::string(fields[2]),
                                    ParseInt(fields[3]), ParseInt(fields[4])));
    } else if (fields[0] == "sz") {
      tetelek.InsertLast(new Szolgaltatas(std::string(fields[1]), std::string(fields[2]),
                                          ParseInt(fields[3]), ParseInt(fields[4]), ""));
    }
  }
}

std::string FormatTetelData(const Lista<Tetel*>& tetelek) {
  return CollectText([&](Kimenet& out) { WriteTetelData(tetelek, out); });
}

void WriteTetelData(const Lista<Tetel*>& tetelek, Kimenet& out) {
  std::string& text = out.Text();
  for (Iterator<Tetel*> it = tetelek.Begin(); it != tetelek.End(); ++it) {
    const Tetel& entry = **it;
    // The field order must stay the one ParseTetelData reads.
    AppendField(text, entry.GetT());
    AppendField(text, entry.GetName());
    AppendField(text, entry.GetCategory());
    AppendField(text, entry.GetValue());
    AppendField(text, entry.GetQuantity());
    text.push_back('\n');
    out.Spill();
  }
}

std::vector<KeszletValtozas> StockChanges(std::string_view read, const Lista<Tetel*>& now) {
  Lista<Tetel*> before;
  Kategoriak unused;
  ParseTetelData(read, before, unused);
  std::vector<KeszletValtozas> changes;
  std::map<std::string_view, int> seen;
  Iterator<Tetel*> b = before.Begin();
  for (Iterator<Tetel*> n = now.Begin(); n != now.End() && b != before.End(); ++n, ++b) {
    // Counted for unchanged entries too, to match the count in FindChanged: A, B, A with stock 5,
    // 7, 9 before and 5, 7, 6 now gives the one change {A, 1, -3}.
    int occurrence = seen[(*b)->GetName()]++;
    // Widened first, since the difference of two ints may not fit an int.
    long long change = static_cast<long long>((*n)->GetQuantity()) - (*b)->GetQuantity();
    if (change != 0) changes.push_back({(*b)->GetName(), occurrence, change});
  }
  ClearTetelek(before);
  return changes;
}

void ApplyStockChanges(const std::vector<KeszletValtozas>& changes, Lista<Tetel*>& tetelek) {
  // Each change starts from the quantity the previous one left, so two landing on the same entry
  // both count.
  for (const KeszletValtozas& change : changes)
    if (Tetel* entry = FindChanged(tetelek, change))
      entry->SetQuantity(ApplyChange(entry->GetQuantity(), change._change));
}

int TetelFajl::Read() {
  if (int err = _allapot.ReadAfresh(kCatalogueFile)) return err;
  Parse();
  return 0;
}

int TetelFajl::Refresh() {
  // After a write no text is held, which a commit needs to tell that it changes nothing.
  if (_keszlet && _allapot.CurrentText(kCatalogueFile) != nullptr && *_keszlet == Stock()) return 0;
  return Read();
}

const NevIndex<Tetel>& TetelFajl::Index() {
  // Parse and Take drop the index with the entries it was built over, so a returned reference must
  // not be kept past them.
  if (_index == nullptr) _index = std::make_unique<NevIndex<Tetel>>(_tetelek);
  return *_index;
}

std::string TetelFajl::Fingerprint() const {
  std::string fingerprint;
  for (Iterator<Tetel*> it = _tetelek.Begin(); it != _tetelek.End(); ++it) {
    fingerprint += (*it)->GetName();
    fingerprint += '\0';
    fingerprint += (*it)->GetT();
    fingerprint += '\n';
  }
  return fingerprint;
}

int TetelFajl::Merge() {
  if (_allapot.Unchanged(kCatalogueFile)) return 0;
  // Shared ownership keeps the old text alive while ReadAfresh replaces it.
  std::shared_ptr<const Szoveg> at_start = _allapot.SharedText();
  if (int err = _allapot.ReadAfresh(kCatalogueFile)) return err;
  std::vector<KeszletValtozas> changes;
  // Must precede Parse, which deletes the edited entries. If 10 was read, the run has 7 and the
  // file now says 8, the change is -3 and the result 5.
  if (at_start != nullptr) changes = StockChanges(*at_start, _tetelek);
  Parse();
  // Comes after Parse has set _keszlet, so the snapshot stays the file's own stock and Refresh
  // still notices the difference.
  ApplyStockChanges(changes, _tetelek);
  return 0;
}

UjTartalom TetelFajl::NewContent() const {
  // The writer reads the entries when it is called, so this object must outlive it.
  return {kCatalogueFile, [this](Kimenet& out) { WriteTetelData(_tetelek, out); },
          _allapot.CurrentText(kCatalogueFile)};
}

void TetelFajl::Take(TetelFajl& other) {
  ClearTetelek(_tetelek);
  _tetelek = other._tetelek;
  // Emptied without deleting: the entries now belong to this object, and two owners would release
  // them twice.
  other._tetelek.Clear();
  _kategoriak = std::move(other._kategoriak);
  other._kategoriak.clear();
  _allapot = std::move(other._allapot);
  _keszlet = std::move(other._keszlet);
  _index.reset();
}

void TetelFajl::Take(FajlAllapot allapot) {
  _allapot = std::move(allapot);
  Parse();
}

void TetelFajl::Parse() {
  const Szoveg* text = _allapot.Text();
  if (text == nullptr) return;  // after a write the run holds what the file holds
  _index.reset();
  // ParseTetelData only adds, so the entries and the categories are emptied first.
  ClearTetelek(_tetelek);
  _kategoriak.clear();
  ParseTetelData(*text, _tetelek, _kategoriak);
  _keszlet = Stock();
}

std::vector<int> TetelFajl::Stock() const {
  std::vector<int> stock;
  stock.reserve(static_cast<size_t>(_tetelek.Size()));
  for (Iterator<Tetel*> it = _tetelek.Begin(); it != _tetelek.End(); ++it)
    stock.push_back((*it)->GetQuantity());
  return stock;
}
