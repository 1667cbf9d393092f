#include "menu.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "fajl.h"
#include "konzol.h"
#include "mappa.h"
#include "sor.h"

namespace {

constexpr const char* kConflictMessage =
    "A rendeles idokozben megvaltozott, a modositast nem mentettuk.";

void InsertCategory(Kategoriak& kategoriak, std::string_view category) {
  auto position = kategoriak.lower_bound(category);
  if (position == kategoriak.end() || *position != category)
    kategoriak.emplace_hint(position, category);
}

[[noreturn]] void ReportMissing(const char* name, int exit_status) {
  std::cout << "Hianyzik a " << name << "!\n";
  std::exit(exit_status);
}

// One entry's stock change in a visit. An entry is known by its name and by which entry of
// that name it is, counted from the first.
struct KeszletValtozas {
  std::string_view _name;
  int _occurrence;
  long long _change;
};

// How the stock of `now` differs from `before`, the same catalogue as it was read. The
// changes name the entries of `before`.
std::vector<KeszletValtozas> StockChanges(const Lista<Tetel*>& before, const Lista<Tetel*>& now) {
  std::vector<KeszletValtozas> changes;
  std::map<std::string_view, int> seen;
  Iterator<Tetel*> b = before.Begin();
  for (Iterator<Tetel*> n = now.Begin(); n != now.End() && b != before.End(); ++n, ++b) {
    int occurrence = seen[(*b)->Name()]++;
    long long change = static_cast<long long>((*n)->GetQuantity()) - (*b)->GetQuantity();
    if (change != 0) changes.push_back({(*b)->Name(), occurrence, change});
  }
  return changes;
}

// The entry that a stock change belongs to in another catalogue: the entry of that name with
// the same count, or else the first of that name; null when there is none.
Tetel* FindChanged(const Lista<Tetel*>& tetelek, const KeszletValtozas& change) {
  Tetel* first = nullptr;
  int occurrence = 0;
  for (Iterator<Tetel*> it = tetelek.Begin(); it != tetelek.End(); ++it) {
    if ((*it)->Name() != change._name) continue;
    if (occurrence++ == change._occurrence) return *it;
    if (first == nullptr) first = *it;
  }
  return first;
}

int ApplyChange(int stock, long long change) {
  long long sum = stock + change;  // both within 33 bits: no overflow
  return static_cast<int>(std::clamp<long long>(sum, INT_MIN, INT_MAX));
}

// What a new content of `path` is compared with: the text this run last read, while the file
// is there. A file that has gone is written whatever its text was.
const std::string* CurrentText(const FajlAllapot& allapot, const char* path) {
  return FileVersion(path)._letezik ? allapot._szoveg.get() : nullptr;
}

}  // namespace

Menu::Menu(Felhasznalo* felhasznalo, Lista<Felhasznalo*> felhasznalok)
    : _felhasznalo(felhasznalo),
      _tetelek(new Lista<Tetel*>),
      _kategoriak(new Kategoriak),
      _maxid(0) {
  std::cout << "\nUdv " << _felhasznalo->GetName() << "!\n";
  _felhasznalok = felhasznalok;
  LoadTetelData();
  LoadRendelesData();
  WriteMainMenu();
  SaveRendelesData();
  // Input ran out before the customer chose to leave: end the last prompt's line.
  if (InputEnded(std::cin)) std::cout << '\n';
}

Menu::~Menu() {
  for (Iterator<Rendeles*> it = _osszesrendelesek.Begin(); it != _osszesrendelesek.End(); ++it)
    delete *it;
  ClearTetelek(*_tetelek);
  delete _tetelek;
  delete _kategoriak;
}

void Menu::WriteMainMenu() {
  for (;;) {
    std::cout << "\n=== Menu ===\n"
                 "1. Uj rendeles\n"
                 "2. Korabbi rendelesek\n"
                 "0. Kilepes\n";
    std::optional<std::string> v =
        AskWord(std::cin, std::cout, "Valasztas (1/2/0): ", [](const std::string& w) {
          return w == "0" || w == "1" || w == "2";
        });
    if (!v || *v == "0") return;
    if (*v == "1") {
      AddRendeles();
    } else {
      ModifyRendeles();
    }
    if (InputEnded(std::cin)) return;
  }
}

void Menu::AddRendeles() {
  LoadTetelData();
  _maxid = AddSaturated(_maxid, 1);
  Rendeles* rendeles = new Rendeles(_maxid, *_felhasznalo, _tetelek, false, _kategoriak);
  // An order left unfinished because input ended counts as dropped.
  if (rendeles->GetTorol() || InputEnded(std::cin)) {
    delete rendeles;
    return;
  }
  _rendelesek.InsertLast(rendeles);
  _osszesrendelesek.InsertLast(rendeles);
  RendelesValtozas change;
  change._fajta = RendelesValtozas::kUj;
  change._rendeles = rendeles;
  CommitVisit(change);
}

void Menu::ModifyRendeles() {
  RefreshRendelesData();
  if (_rendelesek.Size() == 0) return;
  LoadTetelData();
  int listed = 0;
  for (Iterator<Rendeles*> it = _rendelesek.Begin(); it != _rendelesek.End(); ++it)
    std::cout << ++listed << " - Azonosito: " << (*it)->GetID() << ";\n";
  std::optional<int> index = AskNumber(
      std::cin, std::cout, "Valasszon rendeles indexet (irjon 0-t visszavonashoz): ", 0, listed);
  // Not `index && *index > 0`: the compiler may test an empty optional's value before its
  // flag, which is harmless but makes memcheck report a jump on an uninitialised value.
  int chosen_index = index.value_or(0);
  RendelesValtozas change;
  if (chosen_index > 0) {
    Iterator<Rendeles*> chosen = _rendelesek.Begin();
    for (int i = 1; i < chosen_index; ++i) ++chosen;
    bool abandoned = false;
    change = ReopenRendeles(chosen, abandoned);
    if (abandoned) return;  // a visit that did not end writes nothing
  }
  CommitVisit(change);
}

RendelesValtozas Menu::ReopenRendeles(Iterator<Rendeles*> chosen, bool& abandoned) {
  Rendeles* rendeles = *chosen;
  if (rendeles->GetPostazas() == 't') {
    std::cout << "A rendelest mar teljesitettuk, nem modosithato.";
    return {};
  }
  RendelesValtozas change;
  change._id = rendeles->GetID();
  change._user = rendeles->GetFelhasznalo().Name();
  change._eredeti = FormatRendeles(*rendeles);
  rendeles->Edit(false);
  if (rendeles->GetTorol()) {
    // A dropped order no longer holds its goods: they go back on the shelf.
    rendeles->ReturnStock();
    _rendelesek.Remove(chosen);
    RemoveFromAll(rendeles);
    delete rendeles;
    change._fajta = RendelesValtozas::kTorolt;
  } else if (InputEnded(std::cin)) {
    RestoreRendeles(rendeles, change._eredeti);
    abandoned = true;
    return {};
  } else if (FormatRendeles(*rendeles) != change._eredeti) {
    change._fajta = RendelesValtozas::kModositott;
    change._rendeles = rendeles;
  }
  return change;
}

void Menu::RemoveFromAll(Rendeles* rendeles) {
  for (Iterator<Rendeles*> it = _osszesrendelesek.Begin(); it != _osszesrendelesek.End(); ++it) {
    if (*it == rendeles) {
      _osszesrendelesek.Remove(it);
      return;
    }
  }
}

void Menu::RestoreRendeles(Rendeles* rendeles, const std::string& text) {
  Lista<Rendeles*> restored;
  ParseRendelesData(text, _felhasznalok, _tetelek, _kategoriak, restored);
  for (Lista<Rendeles*>* lista : {&_osszesrendelesek, &_rendelesek}) {
    for (Iterator<Rendeles*> it = lista->Begin(); it != lista->End(); ++it) {
      if (*it != rendeles) continue;
      lista->Insert(it, *restored.Begin());
      lista->Remove(it);
      break;
    }
  }
  delete rendeles;
}

void Menu::LoadTetelData() {
  MappaZar zar;
  if (!_tetelfajl.Read(kCatalogueFile)) ReportMissing(kCatalogueFile, 2);
  ClearTetelek(*_tetelek);
  _kategoriak->clear();
  ParseTetelData(*_tetelfajl._szoveg, *_tetelek, *_kategoriak);
}

void Menu::SaveTetelData() { CommitVisit(RendelesValtozas()); }

void Menu::LoadRendelesData() {
  MappaZar zar;
  if (!ReadRendelesFile(_osszesrendelesek)) ReportMissing(kOrdersFile, 3);
  AdoptRendelesek(_osszesrendelesek, nullptr);
}

void Menu::SaveRendelesData() {
  MappaZar zar;
  Valtozat now = FileVersion(kOrdersFile);
  bool ours = now == _rendelesfajl._valtozat;
  // Another run has written the file since: every visit of this run is in it already.
  if (now._letezik && !ours) return;
  // The file holds what this run last wrote.
  if (ours && _rendelesfajl._szoveg == nullptr) return;
  auto write = [this](Kimenet& out) { WriteRendelesData(_osszesrendelesek, *_tetelek, out); };
  if (ReplaceFile(kOrdersFile, write, ProgramLemez(), ours ? _rendelesfajl._szoveg.get() : nullptr))
    _rendelesfajl.Written(kOrdersFile);
}

void Menu::CommitVisit(const RendelesValtozas& change) {
  MappaZar zar;
  if (!_tetelfajl.Unchanged(kCatalogueFile)) MergeTetelData();
  if (!_rendelesfajl.Unchanged(kOrdersFile)) {
    Lista<Rendeles*> rendelesek;
    if (ReadRendelesFile(rendelesek)) {
      bool applied = ApplyRendelesValtozas(change, rendelesek);
      AdoptRendelesek(rendelesek, applied ? change._rendeles : nullptr);
      if (!applied) {
        std::cout << '\n' << kConflictMessage << '\n';
        return;
      }
    }
  }
  std::vector<UjTartalom> files;
  files.push_back({kCatalogueFile, [this](Kimenet& out) { WriteTetelData(*_tetelek, out); },
                   CurrentText(_tetelfajl, kCatalogueFile)});
  // Without a change, and unless the run holds the text it read, the orders file holds what
  // the run wrote last, if it is there.
  const std::string* orders = CurrentText(_rendelesfajl, kOrdersFile);
  if (orders != nullptr || change._fajta != RendelesValtozas::kNincs ||
      !FileVersion(kOrdersFile)._letezik)
    files.push_back({kOrdersFile,
                     [this](Kimenet& out) { WriteRendelesData(_osszesrendelesek, *_tetelek, out); },
                     orders});
  if (!CommitFiles(files)) return;
  _tetelfajl.Written(kCatalogueFile);
  _rendelesfajl.Written(kOrdersFile);
}

void Menu::MergeTetelData() {
  std::shared_ptr<const std::string> read_before = _tetelfajl._szoveg;  // at the visit's start
  if (!_tetelfajl.Read(kCatalogueFile)) return;  // gone: what the run holds is written
  Lista<Tetel*> before;
  Kategoriak unused;
  ParseTetelData(*read_before, before, unused);
  std::vector<KeszletValtozas> changes = StockChanges(before, *_tetelek);
  ClearTetelek(*_tetelek);
  _kategoriak->clear();
  ParseTetelData(*_tetelfajl._szoveg, *_tetelek, *_kategoriak);
  for (const KeszletValtozas& change : changes)
    if (Tetel* entry = FindChanged(*_tetelek, change))
      entry->SetQuantity(ApplyChange(entry->GetQuantity(), change._change));
  ClearTetelek(before);
}

bool Menu::ReadRendelesFile(Lista<Rendeles*>& rendelesek) {
  if (!_rendelesfajl.Read(kOrdersFile)) return false;
  ParseRendelesData(_rendelesfajl._szoveg, _felhasznalok, _tetelek, _kategoriak, rendelesek);
  return true;
}

void Menu::RefreshRendelesData() {
  Lista<Rendeles*> rendelesek;
  MappaZar zar;
  if (!_rendelesfajl.Unchanged(kOrdersFile) && ReadRendelesFile(rendelesek))
    AdoptRendelesek(rendelesek, nullptr);
}

void Menu::AdoptRendelesek(Lista<Rendeles*>& rendelesek, const Rendeles* kept) {
  if (&rendelesek != &_osszesrendelesek) {
    for (Iterator<Rendeles*> it = _osszesrendelesek.Begin(); it != _osszesrendelesek.End(); ++it)
      if (*it != kept) delete *it;
    _osszesrendelesek = rendelesek;
  }
  _rendelesek.Clear();
  const std::string& name = _felhasznalo->Name();
  for (Iterator<Rendeles*> it = _osszesrendelesek.Begin(); it != _osszesrendelesek.End(); ++it) {
    if ((*it)->GetID() > _maxid) _maxid = (*it)->GetID();
    if ((*it)->GetFelhasznalo().Name() == name) _rendelesek.InsertLast(*it);
  }
}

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
    AppendField(text, entry.GetT());
    AppendField(text, entry.Name());
    AppendField(text, entry.Category());
    AppendField(text, entry.GetValue());
    AppendField(text, entry.GetQuantity());
    text.push_back('\n');
    out.Spill();
  }
}
