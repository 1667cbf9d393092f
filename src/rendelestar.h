#ifndef DRUMBELEK_RENDELESTAR_H_
#define DRUMBELEK_RENDELESTAR_H_

// The orders file as a customer's desk holds it: the customer's own orders as objects, and one
// visit's change put onto the file as it is on disk at that moment.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fajl.h"
#include "fajlallapot.h"
#include "felhasznalo.h"
#include "lista.h"
#include "mappa.h"
#include "mentes.h"
#include "rendeles.h"
#include "rendelesfajl.h"
#include "rendelesterkep.h"
#include "szeletek.h"
#include "szoveg.h"
#include "tetelfajl.h"

// The orders file as read before its holder took it over: what was read (no text: nothing
// was), and the map of that text for the customer `_vevo`, made against a catalogue of the
// fingerprint `_tetelek`.
struct OlvasottRendelesek {
  FajlAllapot _allapot;
  std::unique_ptr<RendelesTerkep> _terkep;
  std::string _vevo;
  std::string _tetelek;
};

// What a desk's store needs of the orders file: the customer's orders as objects, and a
// visit's change made ready for the disk, kept once written, or undone. The desk holds the
// file as its bytes; a reference that holds every order as an object can stand in its place.
class RendelesTarolo {
 public:
  virtual ~RendelesTarolo() = default;

  // Reads the file for the desk of `vevo`, its orders bound to `katalogus` (read first) and to
  // the accounts of `felhasznalok`, which both outlive the holder; or takes `elore` over, the
  // file as read already while it is still that version, when it holds a text. 0, or why it
  // could not be read (ENOENT: there is none).
  virtual int Read(const std::string& vevo, TetelFajl& katalogus,
                   const Lista<Felhasznalo*>& felhasznalok, OlvasottRendelesek elore) = 0;
  // Takes the orders as the file holds them now when another run has changed it since; true
  // then. What the run holds stays when the file is as it was, or cannot be read.
  virtual bool Refresh() = 0;
  // The orders held as objects, among them all of the customer's, in file order. Each is bound
  // to the catalogue; the holder owns them.
  virtual Lista<Rendeles*>& Rendelesek() = 0;
  // The highest order identifier of the file as the run last read or wrote it, or 0 when the
  // orders held tell it.
  virtual int GetMaxID() const = 0;
  // Puts the order that `text` holds, in the orders file's form, in the place of `rendeles`
  // among the orders held, and deletes `rendeles`.
  virtual void Restore(Rendeles* rendeles, const std::string& text) = 0;

  // A visit's change onto the file. REQUIRES: the shop's lock held, the catalogue merged.
  // kMentve: the orders file's new content appended to `files` when it needs one (it stays
  // valid until Keep or Undo); kUtkozes: the reopened order is no longer as the visit found it,
  // and the orders held are now the file's, the visit's own deleted; kHiba, and Undo is due:
  // the file could not be read, or a new order can get no identifier that no other order
  // holds, and from then on GetMaxID is the largest int; `hiba` and `lepes` say which.
  virtual MentesEredmeny Prepare(const RendelesValtozas& change, std::vector<UjTartalom>& files,
                                 MentesHiba& hiba, HibasLepes& lepes) = 0;
  // After Prepare's kMentve and the files written: the orders held are those written.
  // REQUIRES: the lock still held, so that the version kept is the one written.
  virtual void Keep(const RendelesValtozas& change) = 0;
  // After Prepare's kHiba, or its kMentve and a failed write: nothing of the visit is left,
  // the orders held are as before it (a new order deleted, a reopened one back as it was).
  virtual void Undo(const RendelesValtozas& change) = 0;
  // The file written at the end of a run on `lemez`, unless it holds what the run holds
  // already. REQUIRES: the shop's lock held.
  virtual MentesEredmeny Save(Lemez& lemez, MentesHiba& hiba) = 0;
};

// The orders file held as its bytes and the map of one scan: only the customer's orders become
// objects, which stay the objects the run built while the file is the one it last read or
// wrote; every other order stays the bytes it was read as, and each write copies the ranges
// that stay.
class RendelesTar : public RendelesTarolo {
 public:
  RendelesTar();
  ~RendelesTar() override;
  RendelesTar(const RendelesTar&) = delete;
  RendelesTar& operator=(const RendelesTar&) = delete;

  int Read(const std::string& vevo, TetelFajl& katalogus, const Lista<Felhasznalo*>& felhasznalok,
           OlvasottRendelesek elore) override;
  bool Refresh() override;
  Lista<Rendeles*>& Rendelesek() override { return _rendelesek; }
  int GetMaxID() const override { return _maxid; }
  void Restore(Rendeles* rendeles, const std::string& text) override;
  MentesEredmeny Prepare(const RendelesValtozas& change, std::vector<UjTartalom>& files,
                         MentesHiba& hiba, HibasLepes& lepes) override;
  void Keep(const RendelesValtozas& change) override;
  void Undo(const RendelesValtozas& change) override;
  MentesEredmeny Save(Lemez& lemez, MentesHiba& hiba) override;

 private:
  // What Prepare made ready, until Keep or Undo.
  struct Iras;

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
  void ReadSajat(std::string_view text, const RendelesTerkep& terkep, Lista<Rendeles*>& rendelesek,
                 const RendelesHely* csere = nullptr, Rendeles* uj = nullptr);
  // Makes the customer's orders of the held text at the run's map the orders held.
  void MakeSajat();
  // Makes `fresh` the orders held; every one held before that it lacks is deleted.
  void TakeSajat(Lista<Rendeles*>& fresh);
  void DeleteRendelesek();
  // The new text of `text`, the orders file as the run holds it, into `pieces`: the customer's
  // orders written from the objects held, not read again by name, `dropped` left out.
  // REQUIRES: the held orders are the customer's orders of `terkep`, in file order.
  void SliceHeld(std::string_view text, const RendelesTerkep& terkep, const Rendeles* dropped,
                 Szeletek& pieces);
  // The writer's lines of the order at `hely` in `text`.
  std::string OrderText(std::string_view text, const RendelesHely& hely);
  // After a write the run holds the pieces it wrote rather than a copy of them: they are read
  // back while the file is still that write, and put together when it is not. 0 or why the
  // file could not be read.
  int TakeWrittenText();
  // Whether the file still holds what this run last wrote (or found to hold it already).
  bool HoldsOwnWrite() const { return _holds_own && _allapot.Unchanged(kOrdersFile); }
  void ReleaseWritten();
  // After `pieces`, slices of `regi`, were written as the file.
  void KeepWritten(Szeletek pieces, std::shared_ptr<const Szoveg> regi);

  TetelFajl* _katalogus = nullptr;
  const Lista<Felhasznalo*>* _felhasznalok = nullptr;
  std::string _vevo;
  Lista<Rendeles*> _rendelesek;  // the customer's orders
  FajlAllapot _allapot;          // what the run last read or wrote of the file
  // The map of the held text (null until needed again after a write), the catalogue's names
  // and kinds it was made against, whether the text is in the writer's form throughout (or is
  // the run's own write), and its highest identifier.
  std::unique_ptr<RendelesTerkep> _terkep;
  std::string _terkep_tetelek;
  bool _iroi_alak = false;
  int _maxid = 0;
  // The pieces of the last write, and the old text they are slices of, until needed as text.
  std::shared_ptr<const Szoveg> _utolso_iras_alapja;
  std::unique_ptr<Szeletek> _utolso_iras;
  bool _holds_own = false;
  std::unique_ptr<Iras> _iras;
};

#endif  // DRUMBELEK_RENDELESTAR_H_
