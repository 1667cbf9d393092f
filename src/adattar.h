#ifndef DRUMBELEK_ADATTAR_H_
#define DRUMBELEK_ADATTAR_H_

// The shop's data as one run knows it, and every change of it that goes to disk. Other runs
// may share the shop directory: each change is put onto the files as they are on disk at that
// moment, with the directory locked only while the files are read again, merged and written.
// A change that has not had the lock within the bounded wait fails like a failed write; a
// read goes on without it, as every file is replaced whole.

#include <functional>
#include <string>
#include <vector>

#include "fajl.h"
#include "fajlallapot.h"
#include "felhasznalo.h"
#include "lista.h"
#include "mappa.h"
#include "rendeles.h"
#include "rendelesfajl.h"
#include "tetel.h"

// What became of a change meant for the disk.
enum class MentesEredmeny {
  kMentve,   // it is on disk
  kUtkozes,  // the files on disk no longer allow it: nothing was written
  kHiba,     // a file could not be read or written: nothing was written (Adattar::Hiba says why)
};

// The shop's files as a change of the owner's kind sees them, read afresh under the lock.
struct BoltTartalom {
  Lista<Tetel*>& _tetelek;
  Kategoriak& _kategoriak;
  Lista<Rendeles*>& _rendelesek;
};

// A change of the owner's kind: edits the files' contents in place (an order or entry it
// takes out it deletes; one it puts in, bound to the given catalogue, belongs to the lists
// from then on) and returns true, or returns false to refuse, and then nothing is written.
// It runs with the lock held, so it must neither print nor wait for an answer.
using BoltValtozas = std::function<bool(BoltTartalom&)>;

// Holds the shop's files as this run knows them: the users (their records belong to the login
// manager), the catalogue and its category set, every order of every user, and what the run
// last read or wrote of each file. Commits a change and answers whether it was saved; it
// prints nothing, so that what its answer means is said by the dialogue, after the lock.
class Adattar {
 public:
  explicit Adattar(Lemez& lemez = ProgramLemez());
  ~Adattar();
  Adattar(const Adattar&) = delete;
  Adattar& operator=(const Adattar&) = delete;

  // The lists stay the same objects for the whole run; every order holds the catalogue's and
  // the category set's address.
  Lista<Felhasznalo*>& GetFelhasznalok() { return _felhasznalok; }
  Lista<Tetel*>* GetTetelek() { return &_tetelek; }
  Kategoriak* GetKategoriak() { return &_kategoriak; }
  Lista<Rendeles*>& GetRendelesek() { return _rendelesek; }

  // Reads the catalogue file afresh: the start of a visit, whose stock changes its commit
  // puts onto the file. Returns 0, or why the file could not be read (ENOENT: there is none).
  // Until ReadRendelesek has run, the run is starting, and the lock is waited for without
  // bound, as a journal may be half done.
  int ReadTetelek();
  // Reads the orders file into the orders, each bound to its user; 0 or why it could not.
  int ReadRendelesek();
  // Takes the orders as the file holds them now when another run has changed it since; true
  // then. What the run holds stays when the file is as it was, or cannot be read.
  bool RefreshRendelesek();

  // Ends a desk visit that began with ReadTetelek: its stock changes and `change` put onto
  // the files as they are on disk, both files as one change. A new order of `change` belongs
  // to the orders when saved and is deleted otherwise. A reopened order (an order of the
  // orders) is kept as changed, or removed and deleted when dropped. On a conflict the
  // orders become the file's and the catalogue the file's, the visit's order going with the
  // rest. On a failure nothing of the visit is left: the orders are as before it (a reopened
  // order back as it was, in a new object), and the catalogue as read at its start, so that
  // no later write carries any part of it. Either way the visit's order may be deleted.
  MentesEredmeny CommitVisit(const RendelesValtozas& change);
  // The orders file written at the end of a run, unless it holds what this run holds already.
  MentesEredmeny SaveRendelesek();
  // A change of the owner's kind: under one hold of the lock, both files read afresh into the
  // lists, `change` applied to them, both written as one change. The lists then hold the files
  // as they are after it, or as they were read when it was refused or failed.
  MentesEredmeny Change(const BoltValtozas& change);

  // Puts the order that `text` holds, in the orders file's form, in the place of `rendeles`
  // among the orders, and deletes `rendeles`.
  void RestoreRendeles(Rendeles* rendeles, const std::string& text);

  // After kHiba: the file that could not be read or written, and why (an errno value).
  const MentesHiba& Hiba() const { return _hiba; }

 private:
  // How long a read waits for the lock: without bound while the run starts.
  ZarVaras ReadWait() const { return _started ? ZarVaras::kIrashoz : ZarVaras::kKorlatlan; }
  // The catalogue and its categories from the text last read, if the run keeps one.
  void ParseTetelek();
  // Reads the orders file afresh into `rendelesek`; 0 or why it could not.
  int ReadRendelesFile(Lista<Rendeles*>& rendelesek);
  // The orders of the orders file's text last read, appended to `rendelesek`.
  void ParseRendelesek(Lista<Rendeles*>& rendelesek);
  // Deletes every order but `kept` and empties the list.
  void DeleteRendelesek(const Rendeles* kept = nullptr);
  // Makes `rendelesek` the orders; every order held before but `kept` is deleted.
  void TakeRendelesek(Lista<Rendeles*>& rendelesek, const Rendeles* kept);
  // Puts the visit's stock changes onto the catalogue file as it is now; 0 or why not.
  int MergeTetelek();
  MentesEredmeny Failed(const std::string& path, int err);
  // Both files' new contents: the catalogue, and `rendelesek` as the orders unless `orders`
  // is false.
  std::vector<UjTartalom> NewContents(const Lista<Rendeles*>& rendelesek, bool orders) const;
  void MarkWritten();

  // One visit's commit under way.
  struct Latogatas;
  MentesEredmeny WriteVisit(Latogatas& visit);
  // Puts the visit's change onto the orders the run holds, for a file as this run knows it.
  void PutInPlace(Latogatas& visit);
  // After the visit's files are written: the orders as written.
  void KeepVisit(Latogatas& visit);
  // After the visit's files could not be written: the orders as before the visit.
  void UndoVisit(Latogatas& visit);

  Lemez& _lemez;
  Lista<Felhasznalo*> _felhasznalok;
  Lista<Tetel*> _tetelek;
  Kategoriak _kategoriak;
  Lista<Rendeles*> _rendelesek;
  // What the run last read or wrote of the catalogue and orders files; the users file's state
  // still lives with the login manager.
  FajlAllapot _tetelfajl;
  FajlAllapot _rendelesfajl;
  bool _started = false;  // the run's first reads are done
  MentesHiba _hiba;
};

#endif  // DRUMBELEK_ADATTAR_H_
