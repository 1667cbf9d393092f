#ifndef DRUMBELEK_MENU_H_
#define DRUMBELEK_MENU_H_

// One run of the shop after login: the main menu and the list of earlier orders, a dialogue
// over the shop's data files.

#include <string>

#include "adattar.h"
#include "felhasznalo.h"
#include "lista.h"
#include "rendeles.h"
#include "rendelesfajl.h"
#include "tetel.h"

// The object of one run. Its constructor is the whole run from the greeting to the orders
// file being written. The users, the orders, the catalogue and the category set are those of
// its Adattar, which reads and writes the files; the members of their names refer into it.
//
// Other runs may share the shop directory. Every visit that ends (a new order submitted, a
// visit to the order list) puts its own changes onto the catalogue and orders files as they
// are on disk then, both files as one change; a visit that does not end writes nothing.
class Menu {
 public:
  // Over `adattar`, which outlives the menu; `felhasznalo` is the logged-in account.
  Menu(Adattar& adattar, Felhasznalo* felhasznalo);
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
  // Writes the end of a visit, then says what became of it: the conflict, or the failure.
  void CommitVisit(const RendelesValtozas& change);
  // Makes _rendelesek the user's orders among those held, and raises _maxid to the highest of the
  // orders file.
  void SyncRendelesek();
  // The highest identifier of an order, as the run knows the orders file.
  int HighestID() const;

  // The run from the greeting to the orders file written.
  void Run();

  Adattar& _adattar;  // before the members below, which refer into it
  // The orders the run holds as objects: the customer's own; every other order of the file
  // stays the bytes it was read as.
  Lista<Rendeles*>& _osszesrendelesek;
  Lista<Rendeles*> _rendelesek;
  Felhasznalo* _felhasznalo;
  Lista<Felhasznalo*>& _felhasznalok;
  Lista<Tetel*>* _tetelek;
  Kategoriak* _kategoriak;
  int _maxid;
};

#endif  // DRUMBELEK_MENU_H_
