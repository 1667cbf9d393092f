#ifndef DRUMBELEK_BOLTADAT_H_
#define DRUMBELEK_BOLTADAT_H_

// The owner's store: the shop's files as one command of the owner's program holds them. A
// command that only reads takes no lock, as every data file is replaced whole; a change is
// made on the files as they are on disk under the shop's lock and written before the lock goes,
// several files as one change. Nothing is printed or asked while the lock is held: what a
// command has to say waits until the lock is released. Here are the exit statuses too, and
// what is said of each outcome.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fajl.h"
#include "fajlallapot.h"
#include "felhasznalo.h"
#include "felhasznalofajl.h"
#include "lista.h"
#include "mentes.h"
#include "rendeles.h"
#include "rendelesterkep.h"
#include "tetel.h"
#include "tetelfajl.h"

// The data files, as a set of bits: which ones a command reads, or a change changed.
enum AdatFajl : unsigned {
  kFelhasznaloAdat = 1u << 0,
  kTetelAdat = 1u << 1,
  kRendelesAdat = 1u << 2,
};

class BoltTartalom;

// A change of the owner's kind: edits the files' contents in place through `tartalom`, marks
// the files it changed and returns true, or returns false to refuse, and then nothing is
// written. It runs with the lock held, so it must neither print nor wait for an answer.
using BoltValtozas = std::function<bool(BoltTartalom& tartalom)>;

// Holds the users file's records, the catalogue, and the orders file as its text, of which an
// order becomes an object only while a command looks at it or changes it.
class BoltAdat {
 public:
  // On the program's disk, whichever that is at each step, or on `lemez`.
  BoltAdat() = default;
  explicit BoltAdat(Lemez& lemez) : _lemez(&lemez), _felhasznalok(lemez) {}
  BoltAdat(const BoltAdat&) = delete;
  BoltAdat& operator=(const BoltAdat&) = delete;

  // Reads the files of `which` without the lock (the catalogue with the orders, which are
  // bound to it). Each file is replaced whole, so a read sees one version of it; the catalogue
  // and the orders are read again while either changed meanwhile or a change of several files
  // is under way, so that each order is read with the catalogue it was written against.
  // kMentve, or kHiba when a file could not be read.
  MentesEredmeny Read(unsigned which);
  // Under one hold of the lock: the files of `which` read afresh, `change` applied to them,
  // the files it changed written as one change. Then the holders hold the files as they are
  // after it, or as they were read when it was refused (kUtkozes) or failed (kHiba).
  MentesEredmeny Change(const BoltValtozas& change, unsigned which);

  Lista<Felhasznalo*>& GetFelhasznalok() { return _felhasznalok.Felhasznalok(); }
  Lista<Tetel*>& GetTetelek() { return _katalogus.Tetelek(); }
  // Calls `each` with every order of the orders file as read, in file order, one object at a
  // time, bound to its account and to the catalogue. Returns early when `each` returns false.
  void ForEachRendeles(const std::function<bool(Rendeles& rendeles)>& each);
  // The cart of an order, bound to the catalogue as read; one index of the catalogue serves
  // every order, so that a large shop is not walked once an order.
  Lista<Tetel*>& Kosar(Rendeles& rendeles);

  // The text of the data file `name` as it is now, read under the lock, for editing by hand;
  // null when it could not be read, and then Hiba and HibaLepese say why.
  const Szoveg* ReadForEditing(const std::string& name);
  // Under the lock, replaces the data file `name` by `text`, through a new file with the old
  // one's owner, group and permission bits. When the file is no longer the one that
  // ReadForEditing read, `merge` is given its text as it is now and gives what to install in
  // its place, or nothing to leave the file as it is (kUtkozes); it runs with the lock held, so
  // it must neither print nor wait for an answer.
  MentesEredmeny InstallEdited(
      const std::string& name, const std::string& text,
      const std::function<std::optional<std::string>(const std::string& now)>& merge);

  // After kHiba: the file that could not be read or written, and why (an errno value), and at
  // which step.
  const MentesHiba& Hiba() const { return _hiba; }
  HibasLepes HibaLepese() const { return _hibas_lepes; }

 private:
  friend class BoltTartalom;

  // Reads the files of `which` once; false after Failed.
  bool ReadOnce(unsigned which);
  // Whether the catalogue and the orders read are still the files on disk, with no change of
  // several files under way.
  bool ReadTogether() const;
  // The orders of the identifiers `ids` as objects, made from the orders text as read.
  std::vector<Rendeles*> Rendelesek(const std::vector<int>& ids);
  // The orders file's new content: its text with the orders made objects written from them.
  UjTartalom NewOrders(std::unique_ptr<Szeletek>& pieces);
  void DropRendelesek();
  void ClearHiba();
  MentesEredmeny Failed(const std::string& path, int err, HibasLepes lepes);
  Lemez& Disk() const { return _lemez != nullptr ? *_lemez : ProgramLemez(); }

  Lemez* _lemez = nullptr;  // null: the program's disk
  FelhasznaloFajl _felhasznalok;
  TetelFajl _katalogus;
  FajlAllapot _rendelesfajl;
  // Orders a change made objects of, where they lie in the orders text, and the map they were
  // found with.
  std::unique_ptr<RendelesTerkep> _terkep;
  std::vector<std::unique_ptr<Rendeles>> _rendelesek;
  FajlAllapot _kezi;  // a file edited by hand, as read for it
  MentesHiba _hiba;
  HibasLepes _hibas_lepes = HibasLepes::kIras;
};

// The shop's files as a change of the owner's kind sees them, read afresh under the lock.
class BoltTartalom {
 public:
  explicit BoltTartalom(BoltAdat& bolt) : _bolt(bolt) {}

  Lista<Felhasznalo*>& Felhasznalok() { return _bolt.GetFelhasznalok(); }
  Lista<Tetel*>& Tetelek() { return _bolt.GetTetelek(); }
  // The orders of the identifiers `ids`, in file order, as objects bound to the catalogue that
  // the change may alter; they are written as they are then when it marks the orders changed.
  // One scan of the orders file finds them: REQUIRES: called once in a change.
  std::vector<Rendeles*> RendelesekOf(const std::vector<int>& ids) { return _bolt.Rendelesek(ids); }

  void Changed(AdatFajl fajl) { _changed |= fajl; }
  unsigned GetChanged() const { return _changed; }

 private:
  BoltAdat& _bolt;
  unsigned _changed = 0;  // the files whose records the change altered, to be written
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

// Reads the files of `which` into `bolt` without the lock. 0, or the exit status after what
// was said: 4 and the desk's message for a file missing.
int ReadShop(unsigned which, BoltAdat& bolt);

// Reads the files of `which` under the lock and runs `work` on them with the lock held; the
// files it marks changed are written as one change before the lock goes, when its status is
// 0. `work` neither prints nor asks. Then says what there is to say and returns the exit
// status: the work's; 4 for a file missing, 3 when the lock was not had or the write failed,
// and then nothing changed.
int ChangeShop(unsigned which, const std::function<Valasz(BoltTartalom&)>& work);

// After a failed step of `bolt`, says what failed and returns the exit status: 3 for the lock
// or a write, 4 and the desk's message for a file that could not be read.
int SayFailure(const BoltAdat& bolt);

// Runs `work` while the shop's lock is held and returns its result; 3 after a message when
// the lock could not be had.
int WithShopLocked(const std::function<int()>& work);

// Makes an empty shop in the directory `dir`, which is made when it does not exist: the
// three data files, empty, and the lock file. A directory that holds any of them (or a journal),
// and a `dir` that leads through a link of another user than the one running the program or
// root, are refused with 2 and nothing is written; 3 when something could not be made, and then
// nothing made is left. Says what happened.
int MakeEmptyShop(const std::string& dir);

#endif  // DRUMBELEK_BOLTADAT_H_
