#ifndef DRUMBELEK_MENU_H_
#define DRUMBELEK_MENU_H_

// One run of the shop after login: the main menu, and the catalogue and orders files.

#include <string>
#include <string_view>

#include "fajl.h"
#include "felhasznalo.h"
#include "lista.h"
#include "rendeles.h"
#include "rendelesfajl.h"
#include "tetel.h"

// The object of one run: owns the orders, the catalogue and the category set. Its
// constructor is the whole run from the greeting to the orders file being written.
//
// Other runs may share the shop directory. Every visit that ends (a new order submitted, a
// visit to the order list) puts its own changes onto the catalogue and orders files as they
// are on disk then, both files as one change; a visit that does not end writes nothing.
class Menu {
 public:
  Menu(Felhasznalo* felhasznalo, Lista<Felhasznalo*> felhasznalok);
  ~Menu();
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  void WriteMainMenu();
  void AddRendeles();
  void ModifyRendeles();

  void LoadTetelData();
  // Ends a visit that changed no order: the catalogue and orders files as one change.
  void SaveTetelData();
  void LoadRendelesData();
  void SaveRendelesData();

 private:
  // Chosen from _rendelesek by its number in the listing. Returns what the visit did to it;
  // `abandoned` is set when input ended in the editor, and the order is then as it was.
  RendelesValtozas ReopenRendeles(Iterator<Rendeles*> chosen, bool& abandoned);
  void RemoveFromAll(Rendeles* rendeles);
  // Replaces `rendeles` in both lists by the order that `text` holds, and deletes it.
  void RestoreRendeles(Rendeles* rendeles, const std::string& text);

  // Writes the end of a visit: this run's stock changes and `change`, put onto the files as
  // they are on disk, with the directory locked.
  void CommitVisit(const RendelesValtozas& change);
  // Puts this visit's stock changes onto the catalogue file's current content, in _tetelek.
  void MergeTetelData();
  // Reads the orders file into `rendelesek`; false when it cannot be read.
  bool ReadRendelesFile(Lista<Rendeles*>& rendelesek);
  // The orders as the file holds them now, when another run has changed it.
  void RefreshRendelesData();
  // Makes `rendelesek` the run's orders; every order held before but `kept` is deleted.
  void AdoptRendelesek(Lista<Rendeles*>& rendelesek, const Rendeles* kept);

  Lista<Rendeles*> _osszesrendelesek;
  Lista<Rendeles*> _rendelesek;
  Felhasznalo* _felhasznalo;
  Lista<Felhasznalo*> _felhasznalok;
  Lista<Tetel*>* _tetelek;
  Kategoriak* _kategoriak;
  int _maxid;
  // What the run last read or wrote of the catalogue and orders files.
  FajlAllapot _tetelfajl;
  FajlAllapot _rendelesfajl;
};

// Releases every entry of a catalogue and empties it.
void ClearTetelek(Lista<Tetel*>& tetelek);

inline constexpr const char* kCatalogueFile = "tetelek.dat";

// Fills an empty catalogue and category set from a catalogue file's text.
void ParseTetelData(std::string_view text, Lista<Tetel*>& tetelek, Kategoriak& kategoriak);

// The catalogue file's text for `tetelek`, whole or into `out`.
std::string FormatTetelData(const Lista<Tetel*>& tetelek);
void WriteTetelData(const Lista<Tetel*>& tetelek, Kimenet& out);

#endif  // DRUMBELEK_MENU_H_
