#ifndef DRUMBELEK_ADATTAR_H_
#define DRUMBELEK_ADATTAR_H_

// The shop's data as one run knows it, and every change of it that goes to disk. Other runs
// may share the shop directory: each change is put onto the files as they are on disk at that
// moment, with the directory locked only while the files are read again, merged and written.
// A change that has not had the lock within the bounded wait fails like a failed write; a
// read goes on without it, as every file is replaced whole.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fajl.h"
#include "fajlallapot.h"
#include "felhasznalo.h"
#include "lista.h"
#include "mappa.h"
#include "nevindex.h"
#include "rendeles.h"
#include "rendelesfajl.h"
#include "rendelesterkep.h"
#include "tetel.h"

// What became of a change meant for the disk.
enum class MentesEredmeny {
  kMentve,   // it is on disk
  kUtkozes,  // the files on disk no longer allow it: nothing was written
  kHiba,     // a file could not be read or written: nothing was written (Adattar::Hiba says why)
};

// At which step a change that failed (kHiba) did.
enum class HibasLepes {
  kZar,      // the lock could not be had
  kOlvasas,  // a file could not be read
  kIras,     // a file could not be written
};

// The data files, as a set of bits: which ones a change reads, or changed.
enum AdatFajl : unsigned {
  kFelhasznaloAdat = 1u << 0,
  kTetelAdat = 1u << 1,
  kRendelesAdat = 1u << 2,
};

// The shop's files as a change of the owner's kind sees them, read afresh under the lock.
struct BoltTartalom {
  Lista<Felhasznalo*>& _felhasznalok;
  Lista<Tetel*>& _tetelek;
  Kategoriak& _kategoriak;
  Lista<Rendeles*>& _rendelesek;
  unsigned _changed = 0;  // the files whose records the change altered, to be written

  void Changed(AdatFajl fajl) { _changed |= fajl; }
};

// A change of the owner's kind: edits the files' contents in place (a record it takes out it
// deletes; one it puts in, bound to the given catalogue, belongs to the lists from then on),
// marks the files it changed and returns true, or returns false to refuse, and then nothing is
// written. It runs with the lock held, so it must neither print nor wait for an answer.
using BoltValtozas = std::function<bool(BoltTartalom&)>;

// Holds the shop's files as this run knows them: the users and the run's own account, the
// catalogue and its category set, the orders (every order of every user, or for a customer's
// desk the customer's own, the rest kept as the file's bytes), and what the run last read or
// wrote of each file. Owns every record it holds, unless it borrowed the users. Commits a
// change and answers whether it was saved; it prints nothing, so that what its answer means is
// said by the dialogue, after the lock.
class Adattar {
 public:
  // On the program's disk, whichever that is at each step.
  Adattar() = default;
  explicit Adattar(Lemez& lemez) : _lemez(&lemez) {}
  ~Adattar();
  Adattar(const Adattar&) = delete;
  Adattar& operator=(const Adattar&) = delete;

  // The lists stay the same objects for the whole run; every order holds the catalogue's and
  // the category set's address.
  Lista<Felhasznalo*>& GetFelhasznalok() { return _felhasznalok; }
  Lista<Tetel*>* GetTetelek() { return &_tetelek; }
  Lista<Tetel*>& Tetelek() { return _tetelek; }
  Kategoriak* GetKategoriak() { return &_kategoriak; }
  Lista<Rendeles*>& GetRendelesek() { return _rendelesek; }

  // The users another holder owns, in place of the users file's: the records stay theirs.
  void BorrowFelhasznalok(const Lista<Felhasznalo*>& felhasznalok);

  // Reads the users file as a run starts (without the lock, as it is replaced whole): 0, or
  // why it could not be read (ENOENT: there is none).
  int ReadFelhasznalok();
  // Takes the records of the users file when it has changed on disk since this run last read or
  // wrote it, so that an account registered meanwhile at another terminal can log in; when it
  // cannot be read, the records held stay.
  void RefreshFelhasznalok();
  // The run's own account, one of the users: it stays the same record while the file is read
  // again, as long as the file holds that account as this run knew it.
  void SetFelhasznalo(Felhasznalo* felhasznalo) { _felhasznalo = felhasznalo; }
  Felhasznalo* GetFelhasznalo() const { return _felhasznalo; }
  // Adds the account `uj` and writes the users file at once, so that no other run can take the
  // name in between: kMentve, and `uj` is one of the users and the run's own account; kUtkozes
  // when the file has the name by now; kHiba when it could not be written. Unless saved,
  // nothing is kept of `uj`, which stays the caller's.
  MentesEredmeny Register(Felhasznalo* uj);
  // Writes the users file as this run's changes onto the file as it is on disk: plain passwords
  // hashed, and the run's own account. The file stays as it was when that fails.
  MentesEredmeny SaveFelhasznalok();

  // Reads the catalogue file afresh: the start of a visit, whose stock changes its commit
  // puts onto the file. Returns 0, or why the file could not be read (ENOENT: there is none).
  // Until ReadRendelesek has run, the run is starting, and the lock is waited for without
  // bound, as a journal may be half done.
  int ReadTetelek();
  // Reads the orders file into the orders, each bound to its user; 0 or why it could not.
  int ReadRendelesek();
  // Reads the orders file for the desk of the customer `vevo`: the orders held as objects are
  // then only the customer's, and every other order stays the bytes it was read as, to be
  // copied when the file is written. Read the catalogue first: the file's map is made against
  // it. 0 or why it could not be read.
  int ReadRendelesek(const std::string& vevo);
  // The highest order identifier of the orders file as the run last read or wrote it, when it
  // was read for a customer's desk (0 otherwise).
  int GetMaxID() const { return _maxid; }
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
  // A change of the owner's kind: under one hold of the lock, the files of `which` read afresh
  // into the lists (the orders with the catalogue they are bound to), `change` applied to them,
  // the files it changed written as one change. The lists then hold the files as they are
  // after it, or as they were read when it was refused or failed. A change that changes
  // nothing reads the files under the lock for a command that only looks.
  MentesEredmeny Change(const BoltValtozas& change, unsigned which = kTetelAdat | kRendelesAdat);
  // The cart of one of the orders, bound to the catalogue as read; one index of the catalogue
  // serves every order, so that a large shop is not walked once an order.
  Lista<Tetel*>& Kosar(Rendeles& rendeles);

  // The text of the data file `name` as it is now, read under the lock, for editing by hand;
  // null when it could not be read, and then Hiba and HibaLepese say why.
  const std::string* ReadForEditing(const std::string& name);
  // Under the lock, replaces the data file `name` by `text`, through a new file with the old
  // one's owner, group and permission bits. When the file is no longer the one that
  // ReadForEditing read, `merge` is given its text as it is now and gives what to install in
  // its place, or nothing to leave the file as it is (kUtkozes); it runs with the lock held, so
  // it must neither print nor wait for an answer.
  MentesEredmeny InstallEdited(
      const std::string& name, const std::string& text,
      const std::function<std::optional<std::string>(const std::string& now)>& merge);

  // Puts the order that `text` holds, in the orders file's form, in the place of `rendeles`
  // among the orders, and deletes `rendeles`.
  void RestoreRendeles(Rendeles* rendeles, const std::string& text);

  // After kHiba: the file that could not be read or written, and why (an errno value).
  const MentesHiba& Hiba() const { return _hiba; }
  HibasLepes HibaLepese() const { return _hibas_lepes; }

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
  MentesEredmeny Failed(const std::string& path, int err, HibasLepes lepes = HibasLepes::kIras);
  void ClearHiba() {
    _hiba = {};
    _hibas_lepes = HibasLepes::kIras;
  }
  // The files of `which` read afresh, with the lock held: 0, or kHiba after Failed.
  bool ReadAfreshAll(unsigned which);
  // The files of `which` as the run last read them, into the lists.
  void ParseAsRead(unsigned which);
  // The files of `changed` written as one change, with the lock held.
  bool WriteChanged(unsigned changed);
  FajlAllapot* StateOf(const std::string& name);
  Lemez& Disk() const { return _lemez != nullptr ? *_lemez : ProgramLemez(); }

  // The users file. Plain passwords are hashed before the lock is taken, as a hash takes long
  // on purpose and every other run would wait for it; each hash made is kept with its line as
  // read, for the same line found on disk under the lock.
  void HashPlainPasswords();
  // With the lock taken: whether the write may go on, the records held being this run's changes
  // onto the file as it is now (or what the run holds, when there is no such file any more);
  // else _hiba says why not, and nothing has changed.
  bool TakeUsersAsOnDisk();
  // With the lock held; on failure _hiba says why and the file is as it was.
  bool WriteFelhasznalok();
  // Takes the records of `now` in place of those held, but keeps the run's own record where
  // the file still holds that account as it was read, and the hashes this run made for plain
  // passwords still there as they were.
  void TakeUsers(FajlAllapot now);
  // Puts the run's own record in place of the first of its name in `on_disk`, when that is
  // still the account as this run read it.
  void KeepOwnAccount(Lista<Felhasznalo*>& on_disk) const;
  void UseHashesMade(Lista<Felhasznalo*>& on_disk) const;
  // The line of the first account named `name` as this run last read or wrote the file.
  std::optional<std::string> KnownLine(const std::string& name) const;
  void DeleteFelhasznalok(const Felhasznalo* kept = nullptr);
  // The new contents of the files of `files`, with `rendelesek` as the orders.
  std::vector<UjTartalom> NewContents(unsigned files, const Lista<Rendeles*>& rendelesek) const;
  void MarkWritten(unsigned files);

  // The customer's desk, the orders file held as its bytes. Each reads or scans with the lock
  // held.
  // The held text's map against the catalogue, made again unless it was made against the same
  // names and kinds.
  void EnsureTerkep();
  // Makes `terkep`, of the held text, the run's map.
  void TakeTerkep(std::unique_ptr<RendelesTerkep> terkep);
  // The first account of the customer's name, alone: the customer's orders are bound to it
  // without an index of every account made for each of them.
  Lista<Felhasznalo*> VevoFiokja() const;
  // The customer's orders of `text` at `terkep`, as new objects appended to `rendelesek`; the
  // order at `csere` (when not null) replaced by `uj` (when not null).
  void ReadSajat(const std::string& text, const RendelesTerkep& terkep,
                 Lista<Rendeles*>& rendelesek, const RendelesHely* csere = nullptr,
                 Rendeles* uj = nullptr);
  // After a write the run holds the pieces it wrote rather than a copy of them: they are read
  // back while the file is still that write, and put together when it is not. 0 or why the
  // file could not be read.
  int TakeWrittenText();
  // Whether the orders file still holds what this run last wrote (or found to hold it already).
  bool HoldsOwnWrite() const { return _holds_own && _rendelesfajl.Unchanged(kOrdersFile); }
  void ReleaseWritten();
  // After `pieces`, slices of `regi`, were written as the orders file, all in the writer's form.
  void KeepWritten(Szeletek pieces, std::shared_ptr<const std::string> regi);
  // Makes the customer's orders of the held text at the run's map the orders held.
  void MakeSajat();
  MentesEredmeny CommitBytes(const RendelesValtozas& change);
  // With the lock held: kMentve with `fresh` the customer's orders as written, kUtkozes with
  // `fresh` those of the file as it is now, taken as the run's, or kHiba.
  MentesEredmeny WriteBytes(const RendelesValtozas& change, Lista<Rendeles*>& fresh);
  MentesEredmeny SaveBytes();
  // Where the held order `rendeles` lies at `terkep`, the held text's map; null if not held.
  const RendelesHely* HeldPlace(const RendelesTerkep& terkep, const Rendeles* rendeles) const;
  // The writer's lines of the order at `hely` in `text`.
  std::string OrderText(const std::string& text, const RendelesHely& hely);

  // One visit's commit under way.
  struct Latogatas;
  MentesEredmeny WriteVisit(Latogatas& visit);
  // Puts the visit's change onto the orders the run holds, for a file as this run knows it.
  void PutInPlace(Latogatas& visit);
  // After the visit's files are written: the orders as written.
  void KeepVisit(Latogatas& visit);
  // After the visit's files could not be written: the orders as before the visit.
  void UndoVisit(Latogatas& visit);

  Lemez* _lemez = nullptr;  // null: the program's disk
  Lista<Felhasznalo*> _felhasznalok;
  bool _owns_felhasznalok = true;
  Felhasznalo* _felhasznalo = nullptr;
  Lista<Tetel*> _tetelek;
  Kategoriak _kategoriak;
  Lista<Rendeles*> _rendelesek;
  // What the run last read or wrote of each file.
  FajlAllapot _felhasznalofajl;  // with the text written, as if read back
  FajlAllapot _tetelfajl;
  FajlAllapot _rendelesfajl;
  // Lines with a plain password, as read, and their records with the hash this run made for it.
  std::map<std::string, Felhasznalo> _hashed;
  bool _started = false;                    // the run's first reads are done
  std::unique_ptr<NevIndex<Tetel>> _index;  // of the catalogue, made when first needed
  MentesHiba _hiba;
  HibasLepes _hibas_lepes = HibasLepes::kIras;
  // For a customer's desk: whose it is, the map of the orders file's held text (null until
  // needed again after a write), the catalogue's names and kinds it was made against, whether
  // that text is in the writer's form throughout, and its highest identifier.
  bool _bajtok = false;
  std::string _vevo;
  std::unique_ptr<RendelesTerkep> _terkep;
  std::string _terkep_tetelek;
  bool _irott = false;
  int _maxid = 0;
  // The pieces of the last write, and the old text they are slices of, until needed as text.
  std::shared_ptr<const std::string> _irt_regi;
  std::unique_ptr<Szeletek> _irt;
  bool _holds_own = false;
};

#endif  // DRUMBELEK_ADATTAR_H_
