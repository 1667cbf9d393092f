#include "adattar.h"

#include <cerrno>
#include <memory>
#include <utility>

#include "fajlnevek.h"

int Adattar::ReadTetelek() {
  if (_elore != nullptr) _elore->Wait();
  MappaZar zar(Disk(), ReadWait());
  if (_elore != nullptr) {
    if (std::unique_ptr<TetelFajl> read = _elore->TakeTetelek()) {
      _katalogus.Take(*read);
      return 0;
    }
  }
  return _katalogus.Refresh();
}

int Adattar::ReadRendelesek(const std::string& vevo) {
  if (_elore != nullptr) _elore->Wait();
  MappaZar zar(Disk(), ReadWait());
  _started = true;
  OlvasottRendelesek elore;
  if (_elore != nullptr) elore = _elore->TakeRendelesek();
  _elore = nullptr;  // everything it read is taken over now, or stale
  return _rendelesek.Read(vevo, _katalogus, _felhasznalok.Felhasznalok(), std::move(elore));
}

bool Adattar::RefreshRendelesek() {
  MappaZar zar(Disk(), ZarVaras::kIrashoz);
  return _rendelesek.Refresh();
}

MentesEredmeny Adattar::CommitVisit(const RendelesValtozas& change) {
  _hiba = {};
  _hibas_lepes = HibasLepes::kIras;
  // What the run knew of the catalogue as the visit began: a failed visit goes back to it.
  const FajlAllapot katalogus = _katalogus.Allapot();
  MentesEredmeny result = WriteVisit(change);
  switch (result) {
    case MentesEredmeny::kMentve:
      break;
    case MentesEredmeny::kUtkozes:
      _katalogus.DropChanges();  // the catalogue as the file holds it
      break;
    case MentesEredmeny::kHiba:
      _rendelesek.Undo(change);
      _katalogus.Take(katalogus);
      break;
  }
  return result;
}

// Without the lock the files may still be read: a write that changes nothing needs none, and one
// that does fails with the lock's error, since the disk then makes no temporary file.
MentesEredmeny Adattar::WriteVisit(const RendelesValtozas& change) {
  MappaZar zar(Disk(), ZarVaras::kIrashoz);
  // Only a file that has gone is written again from what the run holds; one that is there but
  // cannot be read cannot be merged with, and is left as it is.
  if (int err = _katalogus.Merge(); err != 0 && err != ENOENT) {
    _hiba = {kCatalogueFile, err};
    return MentesEredmeny::kHiba;
  }
  std::vector<UjTartalom> files = {_katalogus.NewContent()};
  MentesEredmeny prepared = _rendelesek.Prepare(change, files, _hiba, _hibas_lepes);
  if (prepared != MentesEredmeny::kMentve) return prepared;
  if (!CommitFiles(files, Disk(), &_hiba)) return MentesEredmeny::kHiba;
  // Still under the lock: what the run keeps as its own write must be the files it wrote, not
  // those of a run that writes right after.
  _katalogus.Written();
  _rendelesek.Keep(change);
  return MentesEredmeny::kMentve;
}

MentesEredmeny Adattar::SaveRendelesek() {
  _hiba = {};
  _hibas_lepes = HibasLepes::kIras;
  MappaZar zar(Disk(), ZarVaras::kIrashoz);  // without it, only a write that changes nothing works
  return _rendelesek.Save(Disk(), _hiba);
}
