#include "menu.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iostream>
#include <optional>

#include "fajlnevek.h"
#include "konzol.h"

namespace {

constexpr const char* kConflictMessage =
    "A rendeles idokozben megvaltozott, a modositast nem mentettuk.";
constexpr const char* kNoFreshID =
    "Nincs tobb szabad rendelesazonosito, uj rendeles nem keszulhet.\n";

// std::exit does not unwind the stack, so a failed load ends the process before Run can reach
// SaveRendelesData.
[[noreturn]] void ReportMissing(const char* name) {
  std::cout << MissingFileMessage(name) << '\n';
  std::exit(MissingFileStatus(name));
}

}  // namespace

Menu::Menu(Adattar& adattar, Felhasznalo* felhasznalo)
    : _adattar(adattar),
      _osszesrendelesek(_adattar.GetRendelesek()),
      _felhasznalo(felhasznalo),
      _felhasznalok(_adattar.GetFelhasznalok()),
      _tetelek(&_adattar.GetTetelek()),
      _kategoriak(&_adattar.GetKategoriak()),
      _maxid(0) {
  Run();
}

void Menu::Run() {
  std::cout << "\nUdv " << _felhasznalo->GetName() << "!\n";
  LoadTetelData();
  LoadRendelesData();
  WriteMainMenu();
  SaveRendelesData();
  // Input ran out before the customer chose to leave: end the last prompt's line.
  if (InputEnded(std::cin)) std::cout << '\n';
}

Menu::~Menu() = default;  // the Adattar releases the orders and the catalogue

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
    // Without this check the loop would print the menu once more before finding that there is no
    // input left.
    if (InputEnded(std::cin)) return;
  }
}

void Menu::AddRendeles() {
  // An order holds the largest identifier: a new one could not be told from it, so the customer
  // does not fill a cart that cannot be saved.
  if (HighestID() == INT_MAX) {
    std::cerr << kNoFreshID;
    return;
  }
  LoadTetelData();
  _maxid = AddSaturated(_maxid, 1);
  Rendeles* rendeles = new Rendeles(_maxid, *_felhasznalo, _tetelek, false, _kategoriak);
  // An order left unfinished because input ended counts as dropped.
  if (rendeles->GetTorol() || InputEnded(std::cin)) {
    delete rendeles;
    return;
  }
  RendelesValtozas change;
  change._fajta = RendelesValtozas::kUj;
  change._rendeles = rendeles;
  CommitVisit(change);
}

void Menu::ModifyRendeles() {
  if (_adattar.RefreshRendelesek()) SyncRendelesek();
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
    // The listing counts from 1 and Begin() is already number 1, so choice 3 takes two steps.
    for (int i = 1; i < chosen_index; ++i) ++chosen;
    bool abandoned = false;
    change = ReopenRendeles(chosen, abandoned);
    if (abandoned) return;  // a visit that did not end writes nothing
  }
  // Also reached with the kind of change left at its default: after a 0, no answer, an already
  // fulfilled order, or an edit that altered nothing.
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
  change._user = rendeles->GetFelhasznalo().GetName();
  change._eredeti = FormatRendeles(*rendeles);
  rendeles->Edit(false);
  if (rendeles->GetTorol()) {
    // A dropped order no longer holds its goods: they go back on the shelf.
    rendeles->ReturnStock();
    change._fajta = RendelesValtozas::kTorolt;
    change._rendeles = rendeles;
  } else if (InputEnded(std::cin)) {
    _adattar.RestoreRendeles(rendeles, change._eredeti);
    SyncRendelesek();
    abandoned = true;
    return {};
  } else if (FormatRendeles(*rendeles) != change._eredeti) {
    change._fajta = RendelesValtozas::kModositott;
    change._rendeles = rendeles;
  }
  return change;
}

void Menu::LoadTetelData() {
  if (_adattar.ReadTetelek() != 0) ReportMissing(kCatalogueFile);
}

void Menu::SaveTetelData() { CommitVisit(RendelesValtozas()); }

void Menu::LoadRendelesData() {
  if (_adattar.ReadRendelesek(_felhasznalo->GetName()) != 0) ReportMissing(kOrdersFile);
  SyncRendelesek();
}

void Menu::SaveRendelesData() {
  if (_adattar.SaveRendelesek() == MentesEredmeny::kHiba) ReportWriteFailure(_adattar.Hiba());
}

void Menu::CommitVisit(const RendelesValtozas& change) {
  MentesEredmeny result = _adattar.CommitVisit(change);
  SyncRendelesek();
  if (result == MentesEredmeny::kUtkozes) std::cout << '\n' << kConflictMessage << '\n';
  if (result == MentesEredmeny::kHiba && _adattar.HibaLepese() == HibasLepes::kAzonosito)
    std::cerr << kNoFreshID;
  else if (result == MentesEredmeny::kHiba)
    ReportWriteFailure(_adattar.Hiba());
}

int Menu::HighestID() const {
  int highest = _adattar.GetMaxID();
  for (Iterator<Rendeles*> it = _osszesrendelesek.Begin(); it != _osszesrendelesek.End(); ++it)
    highest = std::max(highest, (*it)->GetID());
  return highest;
}

void Menu::SyncRendelesek() {
  _rendelesek.Clear();
  const std::string& name = _felhasznalo->GetName();
  if (_adattar.GetMaxID() > _maxid) _maxid = _adattar.GetMaxID();
  for (Iterator<Rendeles*> it = _osszesrendelesek.Begin(); it != _osszesrendelesek.End(); ++it) {
    if ((*it)->GetID() > _maxid) _maxid = (*it)->GetID();
    if ((*it)->GetFelhasznalo().GetName() == name) _rendelesek.InsertLast(*it);
  }
}
