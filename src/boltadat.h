#ifndef DRUMBELEK_BOLTADAT_H_
#define DRUMBELEK_BOLTADAT_H_

// Every step the owner's program takes on the shop's files. A command reads what it needs
// afresh under the shop's lock; a change is made on the files as they are on disk then and
// written before the lock goes, two files as one change. Nothing is printed or asked while the
// lock is held: what a command has to say waits until the lock is released.

#include <functional>
#include <memory>
#include <string>

#include "fajl.h"
#include "fajlallapot.h"
#include "fajlnevek.h"
#include "felhasznalo.h"
#include "lista.h"
#include "nevindex.h"
#include "rendeles.h"
#include "tetel.h"

// The data files, as a set of bits: which ones a command reads, or changed.
enum AdatFajl : unsigned {
  kFelhasznaloAdat = 1u << 0,
  kTetelAdat = 1u << 1,
  kRendelesAdat = 1u << 2,
};

// The exit statuses of the owner's program.
enum Kilepes : int {
  kKesz = 0,
  kHibasHasznalat = 1,
  kElutasitva = 2,
  kNincsMentve = 3,
  kHianyzoFajl = 4,
};

// What a command's work under the lock found, to be said once the lock is released.
struct Valasz {
  int _status = kKesz;
  std::string _kimenet;  // for standard output
  std::string _hiba;     // for standard error
};

// The shop's data files as one command read them: users, catalogue with its categories, and
// orders, each bound as the desk binds them. Owns every record it holds.
class BoltAdat {
 public:
  BoltAdat() = default;
  ~BoltAdat();
  BoltAdat(const BoltAdat&) = delete;
  BoltAdat& operator=(const BoltAdat&) = delete;

  Lista<Felhasznalo*>& Felhasznalok() { return _felhasznalok; }
  Lista<Tetel*>& Tetelek() { return _tetelek; }
  Lista<Rendeles*>& Rendelesek() { return _rendelesek; }
  // The cart of one of the orders, bound to the catalogue as read; one index of the catalogue
  // serves every order, so that a large shop is not walked once an order.
  Lista<Tetel*>& Kosar(Rendeles& rendeles);

  // Marks a file whose records the work changed, to be written before the lock goes.
  void Changed(AdatFajl fajl) { _changed |= fajl; }

  // Reads the files of `which` afresh: users, catalogue, orders, in the desk's order. Null, or
  // the name of the first file that could not be read.
  const char* Read(unsigned which);
  // Writes the files marked changed, as one change. False, with `hiba` set, when that failed
  // and nothing changed.
  bool Commit(MentesHiba& hiba) const;

 private:
  Lista<Felhasznalo*> _felhasznalok;
  Lista<Tetel*> _tetelek;
  Kategoriak _kategoriak;
  Lista<Rendeles*> _rendelesek;
  FajlAllapot _felhasznalofajl;
  FajlAllapot _tetelfajl;
  FajlAllapot _rendelesfajl;
  unsigned _changed = 0;
  std::unique_ptr<NevIndex<Tetel>> _index;  // of _tetelek, made when first needed
};

// Reads the files of `which` into `adat` under the lock. 0, or the exit status after what was
// said: 4 and the desk's message for a file missing, 3 when the lock could not be had.
int ReadShop(unsigned which, BoltAdat& adat);

// Reads the files of `which` under the lock and runs `work` on them with the lock held; the
// files it marks changed are written as one change before the lock goes. `work` neither prints
// nor asks. Then says what there is to say and returns the exit status: the work's; 4 for a
// file missing, 3 when the lock was not had or the write failed, and then nothing changed.
int ChangeShop(unsigned which, const std::function<Valasz(BoltAdat&)>& work);

// Reads the data file `name` for editing under the lock: its text and which file it was. 0, or
// the exit status after what was said, as ReadShop.
int ReadForEditing(const std::string& name, FajlAllapot& allapot);

// How an edited file's install ended.
enum class Telepites {
  kKesz,       // installed
  kValtozott,  // the file is no longer the one read for editing: nothing installed
  kHiba,       // the lock or the write failed, and that was said: nothing installed
};

// Under the lock, replaces the data file `name` by `text` when it is still the file that
// `allapot` read, keeping its owner, group and permission bits.
Telepites InstallEdited(const std::string& name, const FajlAllapot& allapot,
                        const std::string& text);

// Runs `work` while the shop's lock is held and returns its result; 3 after a message when
// the lock could not be had.
int WithShopLocked(const std::function<int()>& work);

// Makes an empty shop in the directory `dir`, which is made when it does not exist: the
// three data files, empty, and the lock file. A directory that holds any of them (or a journal)
// is refused with 2 and nothing is written; 3 when something could not be made, and then
// nothing made is left. Says what happened.
int MakeEmptyShop(const std::string& dir);

#endif  // DRUMBELEK_BOLTADAT_H_
