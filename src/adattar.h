#ifndef DRUMBELEK_ADATTAR_H_
#define DRUMBELEK_ADATTAR_H_

// The desk's store: the catalogue and the orders file as one customer's run knows them, and
// each visit's change put onto both files as one change. Other runs may share the shop
// directory: a change goes onto the files as they are on disk at that moment, with the
// directory locked only while the files are read again, merged and written. A change that has
// not had the lock within the bounded wait fails like a failed write.

#include <string>

#include "eloolvasas.h"
#include "fajl.h"
#include "felhasznalo.h"
#include "felhasznalofajl.h"
#include "lista.h"
#include "mappa.h"
#include "mentes.h"
#include "rendeles.h"
#include "rendelesfajl.h"
#include "rendelestar.h"
#include "tetel.h"
#include "tetelfajl.h"

// Holds the catalogue, over the users file's holder and the orders file's, and commits a visit:
// answers whether it was saved and prints nothing, so that what the answer means is said by the
// dialogue, after the lock.
class Adattar {
 public:
  // Over `felhasznalok` and `rendelesek`, which outlive the store; on the program's disk,
  // whichever that is at each step, or on `lemez`. The first reads take over what `elore`
  // (when given; it outlives the store) read ahead of them, while the files are still that.
  explicit Adattar(FelhasznaloFajl& felhasznalok, RendelesTarolo& rendelesek,
                   Eloolvasas* elore = nullptr)
      : _felhasznalok(felhasznalok), _rendelesek(rendelesek), _elore(elore) {}
  Adattar(FelhasznaloFajl& felhasznalok, RendelesTarolo& rendelesek, Lemez& lemez)
      : _felhasznalok(felhasznalok), _rendelesek(rendelesek), _lemez(&lemez) {}
  Adattar(const Adattar&) = delete;
  Adattar& operator=(const Adattar&) = delete;

  // The lists stay the same objects for the whole run; every order holds the catalogue's and
  // the category set's address.
  Lista<Felhasznalo*>& GetFelhasznalok() { return _felhasznalok.Felhasznalok(); }
  Lista<Tetel*>& GetTetelek() { return _katalogus.Tetelek(); }
  Kategoriak& GetKategoriak() { return _katalogus.GetKategoriak(); }
  // The customer's orders, in file order.
  Lista<Rendeles*>& GetRendelesek() { return _rendelesek.Rendelesek(); }

  // The catalogue as the file holds it, read again unless what the run holds is that already:
  // the start of a visit, whose stock changes its commit puts onto the file. Returns 0, or why
  // the file could not be read (ENOENT: there is none).
  // Until ReadRendelesek has run, the run is starting, and the lock is waited for without
  // bound, as a journal may be half done.
  int ReadTetelek();
  // Reads the orders file for the desk of the customer `vevo`. Read the catalogue first: the
  // orders are bound to it. 0 or why it could not be read.
  int ReadRendelesek(const std::string& vevo);
  // The highest order identifier of the orders file as the run last read or wrote it, or 0
  // when the orders held tell it.
  int GetMaxID() const { return _rendelesek.GetMaxID(); }
  // Takes the orders as the file holds them now when another run has changed it since; true
  // then. What the run holds stays when the file is as it was, or cannot be read.
  bool RefreshRendelesek();
  // Puts the order that `text` holds, in the orders file's form, in the place of `rendeles`
  // among the orders, and deletes `rendeles`.
  void RestoreRendeles(Rendeles* rendeles, const std::string& text) {
    _rendelesek.Restore(rendeles, text);
  }

  // Ends a visit that began with ReadTetelek: its stock changes and `change` put onto the
  // files as they are on disk, both files as one change. A new order of `change` belongs to
  // the orders when saved and is deleted otherwise. A reopened order is kept as changed, or
  // removed and deleted when dropped. On a conflict the orders become the file's and the
  // catalogue the file's, the visit's order going with the rest. On a failure nothing of the
  // visit is left: the orders are as before it (a reopened order back as it was, in a new
  // object), and the catalogue as read at its start, so that no later write carries any part
  // of it.
  MentesEredmeny CommitVisit(const RendelesValtozas& change);
  // The orders file written at the end of a run, unless it holds what this run holds already.
  MentesEredmeny SaveRendelesek();

  // After kHiba: the file that could not be read or written, and why (an errno value), and at
  // which step.
  const MentesHiba& Hiba() const { return _hiba; }
  HibasLepes HibaLepese() const { return _hibas_lepes; }

 private:
  // How long a read waits for the lock: without bound while the run starts.
  ZarVaras ReadWait() const { return _started ? ZarVaras::kIrashoz : ZarVaras::kKorlatlan; }
  // With the lock held: the visit's files merged and written, or why not.
  MentesEredmeny WriteVisit(const RendelesValtozas& change);
  Lemez& Disk() const { return _lemez != nullptr ? *_lemez : ProgramLemez(); }

  FelhasznaloFajl& _felhasznalok;
  RendelesTarolo& _rendelesek;
  Eloolvasas* _elore = nullptr;  // null: none, or all of it taken over
  Lemez* _lemez = nullptr;       // null: the program's disk
  TetelFajl _katalogus;
  bool _started = false;  // the run's first reads are done
  MentesHiba _hiba;
  HibasLepes _hibas_lepes = HibasLepes::kIras;
};

#endif  // DRUMBELEK_ADATTAR_H_
