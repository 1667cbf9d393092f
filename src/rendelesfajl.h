#ifndef DRUMBELEK_RENDELESFAJL_H_
#define DRUMBELEK_RENDELESFAJL_H_

// The orders file: reading it into orders, writing orders back, and putting the change of one
// visit onto the file as another run may have left it meanwhile.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fajl.h"
#include "fajlnevek.h"
#include "felhasznalo.h"
#include "lista.h"
#include "nevindex.h"
#include "rendeles.h"
#include "sor.h"
#include "tetel.h"

// Reads an orders file's text one order at a time, as ParseRendelesData does, so that a walk
// over every order holds one of them at a time.
class RendelesOlvaso {
 public:
  RendelesOlvaso(std::shared_ptr<const Szoveg> fajl, const Lista<Felhasznalo*>& felhasznalok,
                 Lista<Tetel*>* tetelek, Kategoriak* kategoriak);
  RendelesOlvaso(const RendelesOlvaso&) = delete;
  RendelesOlvaso& operator=(const RendelesOlvaso&) = delete;

  // The next order, or null at the end of the text.
  std::unique_ptr<Rendeles> Next();

 private:
  std::shared_ptr<const Szoveg> _fajl;
  NevIndex<Felhasznalo> _users;
  Lista<Tetel*>* _tetelek;
  Kategoriak* _kategoriak;
  SorOlvaso _lines;
};

// Appends to `rendelesek` every order of an orders file's text, each bound to the first user
// of its name; an order whose user is not in the list keeps the name alone. Every cart is
// kept as its item lines until it is needed: then each line is bound to the first catalogue
// entry of its name, and a line that matches no entry is kept as it is, so that writing the
// orders back loses nothing. A line of four or more fields is never an item line: it ends the
// cart before it, whatever count the order line gave.
void ParseRendelesData(std::shared_ptr<const Szoveg> text, const Lista<Felhasznalo*>& felhasznalok,
                       Lista<Tetel*>* tetelek, Kategoriak* kategoriak,
                       Lista<Rendeles*>& rendelesek);
void ParseRendelesData(std::string text, const Lista<Felhasznalo*>& felhasznalok,
                       Lista<Tetel*>* tetelek, Kategoriak* kategoriak,
                       Lista<Rendeles*>& rendelesek);

// The orders file's text for `rendelesek`, whole or into `out`. A cart still kept as its lines
// is copied when they are already in the writer's form for `tetelek`, and read first
// otherwise.
std::string FormatRendelesData(const Lista<Rendeles*>& rendelesek, const Lista<Tetel*>& tetelek);
void WriteRendelesData(const Lista<Rendeles*>& rendelesek, const Lista<Tetel*>& tetelek,
                       Kimenet& out);

// What WriteRendelesData writes for each of `rendelesek`, one text an order, in order.
std::vector<std::string> FormatEachRendeles(const Lista<Rendeles*>& rendelesek,
                                            const Lista<Tetel*>& tetelek);

// The lines of one order as the writer writes them, its cart read: two orders with the same
// text are the same order.
std::string FormatRendeles(Rendeles& rendeles);

// Puts the order that `text` holds, in the orders file's form, in the place of `rendeles` among
// `rendelesek`, bound as ParseRendelesData binds it, and deletes `rendeles`.
void RestoreRendeles(Lista<Rendeles*>& rendelesek, Rendeles* rendeles, const std::string& text,
                     const Lista<Felhasznalo*>& felhasznalok, Lista<Tetel*>* tetelek,
                     Kategoriak* kategoriak);

// What one visit did to the orders, to be put onto the orders file as it is on disk.
struct RendelesValtozas {
  enum Fajta {
    kNincs,       // nothing
    kUj,          // _rendeles is a new order
    kModositott,  // _rendeles is a reopened order, changed
    kTorolt,      // _rendeles is a reopened order, dropped (when the run still holds it)
  };
  Fajta _fajta = kNincs;
  Rendeles* _rendeles = nullptr;
  // Of a reopened order: which it was, and its text when the visit began.
  int _id = 0;
  std::string _user;
  std::string _eredeti;
};

// Puts `change` onto `rendelesek`, the orders as the file holds them now. A new order whose
// identifier has been taken meanwhile gets the highest one plus one. A reopened order that is
// no longer as the visit found it is a conflict: nothing changes and the result is false.
// `rendelesek` takes over a new or changed order of `change`, and deletes the one of its own
// that it replaces or drops.
bool ApplyRendelesValtozas(const RendelesValtozas& change, Lista<Rendeles*>& rendelesek);

// Whether `change` is a new order that can get no identifier of its own on `rendelesek`, the
// orders as the file holds them now: its identifier is taken, and so is the largest.
bool LacksFreshID(const RendelesValtozas& change, const Lista<Rendeles*>& rendelesek);

#endif  // DRUMBELEK_RENDELESFAJL_H_
