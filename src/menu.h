#ifndef DRUMBELEK_MENU_H_
#define DRUMBELEK_MENU_H_

// One run of the shop after login: the main menu, and the catalogue and orders files.

#include <string>
#include <string_view>

#include "fajl.h"
#include "felhasznalo.h"
#include "lista.h"
#include "rendeles.h"
#include "tetel.h"

// The object of one run: owns the orders, the catalogue and the category set. Its
// constructor is the whole run from the greeting to the orders file being written.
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
  void SaveTetelData();
  void LoadRendelesData();
  void SaveRendelesData();

 private:
  // Chosen from _rendelesek by its number in the listing; ends with the catalogue written.
  void ReopenRendeles(Iterator<Rendeles*> chosen);
  void RemoveFromAll(Rendeles* rendeles);

  Lista<Rendeles*> _osszesrendelesek;
  Lista<Rendeles*> _rendelesek;
  Felhasznalo* _felhasznalo;
  Lista<Felhasznalo*> _felhasznalok;
  Lista<Tetel*>* _tetelek;
  Kategoriak* _kategoriak;
  int _maxid;
};

// Releases every entry of a catalogue and empties it.
void ClearTetelek(Lista<Tetel*>& tetelek);

// Fills an empty catalogue and category set from a catalogue file's text.
void ParseTetelData(std::string_view text, Lista<Tetel*>& tetelek, Kategoriak& kategoriak);

// The catalogue file's text for `tetelek`, whole or into `out`.
std::string FormatTetelData(const Lista<Tetel*>& tetelek);
void WriteTetelData(const Lista<Tetel*>& tetelek, Kimenet& out);

// Appends to `rendelesek` every order of an orders file's text, each bound to the first user
// of its name; an order whose user is not in the list keeps the name alone. Every cart is
// kept as its item lines until it is needed: then each line is bound to the first catalogue
// entry of its name, and a line that matches no entry is kept as it is, so that writing the
// orders back loses nothing.
void ParseRendelesData(std::string text, const Lista<Felhasznalo*>& felhasznalok,
                       Lista<Tetel*>* tetelek, Kategoriak* kategoriak,
                       Lista<Rendeles*>& rendelesek);

// The orders file's text for `rendelesek`, whole or into `out`. A cart still kept as its lines
// is copied when they are already in the writer's form for `tetelek`, and read first
// otherwise.
std::string FormatRendelesData(const Lista<Rendeles*>& rendelesek, const Lista<Tetel*>& tetelek);
void WriteRendelesData(const Lista<Rendeles*>& rendelesek, const Lista<Tetel*>& tetelek,
                       Kimenet& out);

#endif  // DRUMBELEK_MENU_H_
