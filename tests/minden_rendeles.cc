/*
 * Keeps the orders file as a list of order objects it owns, and puts one visit's change into that
 * file in two steps. Prepare picks the orders to write: the held list changed in place, or the
 * file read again with the change put onto it. It queues the write and leaves flags, a second list
 * and the earlier file state behind. Keep or Undo then finishes the visit from these. Take swaps
 * in a newly read list and deletes the orders it replaces.
 */
#include "minden_rendeles.h"

#include <cerrno>
#include <climits>

#include "fajlnevek.h"
#include "rendelesfajl.h"

MindenRendeles::~MindenRendeles() {
  Lista<Rendeles*> none;
  Take(none, nullptr);
}

int MindenRendeles::Read(const std::string&, TetelFajl& katalogus,
                         const Lista<Felhasznalo*>& felhasznalok, OlvasottRendelesek elore) {
  _katalogus = &katalogus;
  _felhasznalok = &felhasznalok;
  int err = 0;
  // A text the caller has already loaded is moved in, and the file is read only without one. A
  // failed read that gives no error number returns EIO, since 0 would mean success.
  if (elore._allapot.Text() != nullptr)
    _allapot = std::move(elore._allapot);
  else if (!_allapot.Read(kOrdersFile, &err))
    return err != 0 ? err : EIO;
  Lista<Rendeles*> read;
  Parse(read);
  Take(read, nullptr);
  return 0;
}

bool MindenRendeles::Refresh() {
  // False also covers a failed read, with the held orders left in place. After true, pointers to
  // the earlier orders are dead.
  if (_allapot.Unchanged(kOrdersFile) || !_allapot.Read(kOrdersFile)) return false;
  Lista<Rendeles*> read;
  Parse(read);
  Take(read, nullptr);
  return true;
}

void MindenRendeles::Restore(Rendeles* rendeles, const std::string& text) {
  RestoreRendeles(_rendelesek, rendeles, text, *_felhasznalok, &_katalogus->Tetelek(),
                  &_katalogus->GetKategoriak());
}

MentesEredmeny MindenRendeles::Prepare(const RendelesValtozas& change,
                                       std::vector<UjTartalom>& files, MentesHiba& hiba,
                                       HibasLepes& lepes) {
  // Copied before the file can be read again, because Undo puts this state back.
  _elotte = _allapot;
  _on_disk.Clear();
  _read_on_disk = _in_place = _dropped = false;
  const Lista<Rendeles*>* orders = &_rendelesek;
  if (!_allapot.Unchanged(kOrdersFile)) {
    int err = 0;
    if (_allapot.Read(kOrdersFile, &err)) {
      Parse(_on_disk);
      _read_on_disk = true;
      if (LacksFreshID(change, _on_disk)) {
        _maxid = INT_MAX;
        hiba = {kOrdersFile, EOVERFLOW};
        lepes = HibasLepes::kAzonosito;
        return MentesEredmeny::kHiba;
      }
      if (!ApplyRendelesValtozas(change, _on_disk)) {
        Take(_on_disk, nullptr);
        return MentesEredmeny::kUtkozes;
      }
      orders = &_on_disk;
    } else if (err != ENOENT) {
      hiba = {kOrdersFile, err != 0 ? err : EIO};
      lepes = HibasLepes::kOlvasas;
      return MentesEredmeny::kHiba;
    }
  }
  // Reached when the file is unchanged and also when it is missing (ENOENT); the held orders are
  // then what gets written.
  if (!_read_on_disk) {
    _in_place = true;
    if (change._fajta == RendelesValtozas::kUj) _rendelesek.InsertLast(change._rendeles);
    if (change._fajta == RendelesValtozas::kTorolt) {
      Iterator<Rendeles*> it = _rendelesek.Begin();
      while (it != _rendelesek.End() && *it != change._rendeles) ++it;
      if (it != _rendelesek.End()) {
        _dropped = true;
        _dropped_at = it;
        // Moved on before Remove, so that Undo has a place still in the list: with 2 dropped from
        // 1, 2, 3 it stands at 3. The order object itself lives until Keep.
        ++_dropped_at;
        _rendelesek.Remove(it);
      }
    }
  }
  // Without a change, a file that holds what the run wrote last needs no write.
  if (change._fajta != RendelesValtozas::kNincs || !_allapot.HoldsOwnWrite(kOrdersFile))
    files.push_back(
        {kOrdersFile,
         [this, orders](Kimenet& out) { WriteRendelesData(*orders, _katalogus->Tetelek(), out); },
         _allapot.CurrentText(kOrdersFile)});
  return MentesEredmeny::kMentve;
}

void MindenRendeles::Keep(const RendelesValtozas& change) {
  // A new or modified order lives on in the list taken over, so Take must spare it. A removed one
  // is deleted with the old list, or by hand if Prepare already took it out.
  const bool hands_over =
      change._fajta == RendelesValtozas::kUj || change._fajta == RendelesValtozas::kModositott;
  if (_read_on_disk)
    Take(_on_disk, hands_over ? change._rendeles : nullptr);
  else if (change._fajta == RendelesValtozas::kTorolt)
    delete change._rendeles;
  _allapot.Written(kOrdersFile);
}

void MindenRendeles::Undo(const RendelesValtozas& change) {
  if (_read_on_disk)
    for (Iterator<Rendeles*> it = _on_disk.Begin(); it != _on_disk.End(); ++it)
      if (*it != change._rendeles) delete *it;  // the visit's own order is dealt with below
  // Prepare appended the new order, so the last entry is the one to take off.
  if (_in_place && change._fajta == RendelesValtozas::kUj) _rendelesek.RemoveLast();
  if (_dropped) _rendelesek.Insert(_dropped_at, change._rendeles);
  if (change._fajta == RendelesValtozas::kUj)
    delete change._rendeles;
  else if (change._rendeles != nullptr)
    Restore(change._rendeles, change._eredeti);
  _allapot = _elotte;
}

MentesEredmeny MindenRendeles::Save(Lemez& lemez, MentesHiba& hiba) {
  // Replaced by another run since: every visit of this run is in it already.
  if (_allapot.Replaced(kOrdersFile) || _allapot.HoldsOwnWrite(kOrdersFile))
    return MentesEredmeny::kMentve;
  auto write = [this](Kimenet& out) { WriteRendelesData(_rendelesek, _katalogus->Tetelek(), out); };
  if (!ReplaceFile(kOrdersFile, write, lemez, _allapot.CurrentText(kOrdersFile), &hiba))
    return MentesEredmeny::kHiba;
  _allapot.Written(kOrdersFile);
  return MentesEredmeny::kMentve;
}

void MindenRendeles::Parse(Lista<Rendeles*>& rendelesek) {
  ParseRendelesData(_allapot.SharedText(), *_felhasznalok, &_katalogus->Tetelek(),
                    &_katalogus->GetKategoriak(), rendelesek);
}

void MindenRendeles::Take(Lista<Rendeles*>& rendelesek, const Rendeles* kept) {
  for (Iterator<Rendeles*> it = _rendelesek.Begin(); it != _rendelesek.End(); ++it)
    if (*it != kept) delete *it;
  // Ownership passes with the pointers, so the caller must not delete them.
  _rendelesek = rendelesek;
}
