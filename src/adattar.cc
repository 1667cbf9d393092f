#include "adattar.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>
#include <vector>

#include "fajlnevek.h"
#include "tetelfajl.h"

namespace {

// Reads `path` afresh into `allapot`; 0, or why it could not be read (never 0 then).
int ReadAfresh(FajlAllapot& allapot, const char* path) {
  int err = 0;
  if (allapot.Read(path, &err)) return 0;
  return err != 0 ? err : EIO;
}

// Whether a visit's change hands its order over to the orders it is put onto.
bool HandsOver(const RendelesValtozas& change) {
  return change._fajta == RendelesValtozas::kUj || change._fajta == RendelesValtozas::kModositott;
}

// One record as the users file holds it.
std::string RecordLine(const Felhasznalo& f) {
  std::string line;
  f.AppendLine(line);
  return line;
}

// The catalogue's names and kinds in order: a map of the orders file made against a catalogue
// of the same holds for this one, as only the first entry of a name and its kind count.
std::string Fingerprint(const Lista<Tetel*>& tetelek) {
  std::string fingerprint;
  for (Iterator<Tetel*> it = tetelek.Begin(); it != tetelek.End(); ++it) {
    fingerprint += (*it)->Name();
    fingerprint += '\0';
    fingerprint += (*it)->GetT();
    fingerprint += '\n';
  }
  return fingerprint;
}

bool Reopens(const RendelesValtozas& change) {
  return change._fajta == RendelesValtozas::kModositott ||
         change._fajta == RendelesValtozas::kTorolt;
}

Iterator<Rendeles*> Find(const Lista<Rendeles*>& rendelesek, const Rendeles* rendeles) {
  Iterator<Rendeles*> it = rendelesek.Begin();
  while (it != rendelesek.End() && *it != rendeles) ++it;
  return it;
}

}  // namespace

// What one visit's commit did to the orders on its way, so that it can be kept or undone.
struct Adattar::Latogatas {
  const RendelesValtozas& _change;
  // The orders file as another run left it, with the change put onto it, once it was read.
  Lista<Rendeles*> _on_disk = {};
  bool _read_on_disk = false;
  // Whether the change was put onto the orders the run holds, and where a dropped order stood.
  bool _in_place = false;
  bool _dropped = false;
  Iterator<Rendeles*> _dropped_at = {};
};

Adattar::~Adattar() {
  DeleteRendelesek();
  ClearTetelek(_tetelek);
  if (!_owns_felhasznalok) return;
  // The run's own record, when the file changed that account, is no longer one of the users.
  bool own_listed = false;
  for (Iterator<Felhasznalo*> it = _felhasznalok.Begin(); it != _felhasznalok.End(); ++it)
    own_listed |= *it == _felhasznalo;
  if (!own_listed) delete _felhasznalo;
  DeleteFelhasznalok();
}

void Adattar::BorrowFelhasznalok(const Lista<Felhasznalo*>& felhasznalok) {
  if (_owns_felhasznalok) DeleteFelhasznalok();
  _felhasznalok = felhasznalok;
  _owns_felhasznalok = false;
}

int Adattar::ReadFelhasznalok() {
  if (int err = ReadAfresh(_felhasznalofajl, kUsersFile)) return err;
  ParseFelhasznaloData(_felhasznalofajl.SharedText(), _felhasznalok);
  return 0;
}

void Adattar::RefreshFelhasznalok() {
  if (_felhasznalofajl.Unchanged(kUsersFile)) return;
  FajlAllapot now;
  if (now.Read(kUsersFile)) TakeUsers(std::move(now));  // else the records held are tried
}

MentesEredmeny Adattar::Register(Felhasznalo* uj) {
  ClearHiba();
  HashPlainPasswords();
  MappaZar zar(Disk());
  if (!TakeUsersAsOnDisk()) return MentesEredmeny::kHiba;
  if (FindFelhasznalo(_felhasznalok, uj->Name()) != nullptr) return MentesEredmeny::kUtkozes;
  _felhasznalok.InsertLast(uj);
  if (!WriteFelhasznalok()) {
    _felhasznalok.RemoveLast();
    return MentesEredmeny::kHiba;
  }
  _felhasznalo = uj;
  return MentesEredmeny::kMentve;
}

MentesEredmeny Adattar::SaveFelhasznalok() {
  ClearHiba();
  HashPlainPasswords();
  MappaZar zar(Disk());
  bool saved = TakeUsersAsOnDisk() && WriteFelhasznalok();
  return saved ? MentesEredmeny::kMentve : MentesEredmeny::kHiba;
}

void Adattar::HashPlainPasswords() {
  for (Iterator<Felhasznalo*> it = _felhasznalok.Begin(); it != _felhasznalok.End(); ++it) {
    Felhasznalo& f = **it;
    if (!f.HoldsPlainPassword()) continue;
    std::string as_read = RecordLine(f);
    f.HashPlainPassword();
    _hashed.emplace(std::move(as_read), f);
  }
}

// Without the lock the file may still be read: a write that changes nothing needs none, and one
// that does fails with the lock's error, since the disk then makes no temporary file.
bool Adattar::TakeUsersAsOnDisk() {
  if (_felhasznalofajl.Unchanged(kUsersFile)) return true;
  FajlAllapot now;
  int err = 0;
  if (now.Read(kUsersFile, &err)) {
    TakeUsers(std::move(now));
    return true;
  }
  if (err == ENOENT) return true;  // gone: what the run holds is written
  // A file that is there but cannot be read must not be overwritten with an older copy.
  Failed(kUsersFile, err);
  return false;
}

bool Adattar::WriteFelhasznalok() {
  // The same text need not be written, but only over the file this run knows to hold it; nor
  // made, when the records are that file's lines already.
  const std::string* current = _felhasznalofajl.CurrentText(kUsersFile);
  std::shared_ptr<const std::string> text =
      current != nullptr && AreFelhasznaloLines(_felhasznalok, *current)
          ? _felhasznalofajl.SharedText()
          : std::make_shared<const std::string>(FormatFelhasznaloData(_felhasznalok));
  auto write = [&text](Kimenet& out) { out.Text().append(*text); };
  if (!ReplaceFile(kUsersFile, write, Disk(), current, &_hiba)) return false;
  _felhasznalofajl.Written(kUsersFile, std::move(text));
  _hashed.clear();
  return true;
}

void Adattar::TakeUsers(FajlAllapot now) {
  Lista<Felhasznalo*> on_disk;
  ParseFelhasznaloData(now.SharedText(), on_disk);
  if (_felhasznalo != nullptr) KeepOwnAccount(on_disk);  // against the file as known until now
  UseHashesMade(on_disk);
  DeleteFelhasznalok(_felhasznalo);
  _felhasznalok = on_disk;
  _felhasznalofajl = std::move(now);
}

void Adattar::UseHashesMade(Lista<Felhasznalo*>& on_disk) const {
  if (_hashed.empty()) return;
  for (Iterator<Felhasznalo*> it = on_disk.Begin(); it != on_disk.End(); ++it) {
    if (*it == _felhasznalo || !(*it)->HoldsPlainPassword()) continue;
    auto hashed = _hashed.find(RecordLine(**it));
    if (hashed != _hashed.end()) **it = hashed->second;
  }
}

void Adattar::KeepOwnAccount(Lista<Felhasznalo*>& on_disk) const {
  std::optional<std::string> known = KnownLine(_felhasznalo->Name());
  for (Iterator<Felhasznalo*> it = on_disk.Begin(); it != on_disk.End(); ++it) {
    if ((*it)->Name() != _felhasznalo->Name()) continue;
    if (known && RecordLine(**it) == *known) {
      delete *it;
      *it = _felhasznalo;
    }
    break;
  }
}

std::optional<std::string> Adattar::KnownLine(const std::string& name) const {
  Lista<Felhasznalo*> as_read;
  ParseFelhasznaloData(_felhasznalofajl.SharedText(), as_read);
  const Felhasznalo* read = FindFelhasznalo(as_read, name);
  std::optional<std::string> line =
      read != nullptr ? std::optional(RecordLine(*read)) : std::nullopt;
  for (Iterator<Felhasznalo*> it = as_read.Begin(); it != as_read.End(); ++it) delete *it;
  return line;
}

void Adattar::DeleteFelhasznalok(const Felhasznalo* kept) {
  if (_owns_felhasznalok)
    for (Iterator<Felhasznalo*> it = _felhasznalok.Begin(); it != _felhasznalok.End(); ++it)
      if (*it != kept) delete *it;
  _felhasznalok.Clear();
}

int Adattar::ReadTetelek() {
  MappaZar zar(Disk(), ReadWait());
  if (int err = ReadAfresh(_tetelfajl, kCatalogueFile)) return err;
  ParseTetelek();
  return 0;
}

int Adattar::ReadRendelesek() {
  MappaZar zar(Disk(), ReadWait());
  _started = true;
  if (int err = ReadAfresh(_rendelesfajl, kOrdersFile)) return err;
  DeleteRendelesek();
  ParseRendelesek(_rendelesek);
  return 0;
}

int Adattar::ReadRendelesek(const std::string& vevo) {
  MappaZar zar(Disk(), ReadWait());
  _started = true;
  _bajtok = true;
  _vevo = vevo;
  if (int err = ReadAfresh(_rendelesfajl, kOrdersFile)) return err;
  TakeTerkep(std::make_unique<RendelesTerkep>(*_rendelesfajl.Text(), _tetelek, _vevo));
  MakeSajat();
  return 0;
}

bool Adattar::RefreshRendelesek() {
  MappaZar zar(Disk(), ZarVaras::kIrashoz);
  if (_rendelesfajl.Unchanged(kOrdersFile) || ReadAfresh(_rendelesfajl, kOrdersFile) != 0)
    return false;
  if (_bajtok) {
    ReleaseWritten();
    _holds_own = false;
    TakeTerkep(std::make_unique<RendelesTerkep>(*_rendelesfajl.Text(), _tetelek, _vevo));
    MakeSajat();
    return true;
  }
  DeleteRendelesek();
  ParseRendelesek(_rendelesek);
  return true;
}

MentesEredmeny Adattar::CommitVisit(const RendelesValtozas& change) {
  ClearHiba();
  if (_bajtok) return CommitBytes(change);
  // What the run knew of the files as the visit began: a failed visit goes back to it.
  const FajlAllapot tetelfajl = _tetelfajl;
  const FajlAllapot rendelesfajl = _rendelesfajl;
  Latogatas visit{change};
  MentesEredmeny result = WriteVisit(visit);
  switch (result) {
    case MentesEredmeny::kMentve:
      KeepVisit(visit);
      break;
    case MentesEredmeny::kUtkozes:
      TakeRendelesek(visit._on_disk, nullptr);
      ParseTetelek();
      break;
    case MentesEredmeny::kHiba:
      UndoVisit(visit);
      _tetelfajl = tetelfajl;
      _rendelesfajl = rendelesfajl;
      ParseTetelek();
      break;
  }
  return result;
}

MentesEredmeny Adattar::WriteVisit(Latogatas& visit) {
  const RendelesValtozas& change = visit._change;
  // Without the lock the files may still be read: a write that changes nothing needs none, and
  // one that does fails with the lock's error (the disk makes no temporary file then).
  MappaZar zar(Disk(), ZarVaras::kIrashoz);
  // Only a file that has gone is written again from what the run holds; one that is there
  // but cannot be read cannot be merged with, and is left as it is.
  if (!_tetelfajl.Unchanged(kCatalogueFile))
    if (int err = MergeTetelek(); err != 0 && err != ENOENT) return Failed(kCatalogueFile, err);
  const Lista<Rendeles*>* orders = &_rendelesek;
  if (!_rendelesfajl.Unchanged(kOrdersFile)) {
    int err = ReadRendelesFile(visit._on_disk);
    if (err != 0 && err != ENOENT) return Failed(kOrdersFile, err);
    if (err == 0) {
      visit._read_on_disk = true;
      if (!ApplyRendelesValtozas(change, visit._on_disk)) return MentesEredmeny::kUtkozes;
      orders = &visit._on_disk;
    }
  }
  if (orders == &_rendelesek) PutInPlace(visit);
  // Without a change, a file that holds what the run wrote last needs no write.
  bool write_orders =
      change._fajta != RendelesValtozas::kNincs || !_rendelesfajl.HoldsOwnWrite(kOrdersFile);
  unsigned files = kTetelAdat | (write_orders ? kRendelesAdat : 0u);
  if (!CommitFiles(NewContents(files, *orders), Disk(), &_hiba)) return MentesEredmeny::kHiba;
  MarkWritten(kTetelAdat | kRendelesAdat);
  return MentesEredmeny::kMentve;
}

void Adattar::PutInPlace(Latogatas& visit) {
  const RendelesValtozas& change = visit._change;
  visit._in_place = true;
  if (change._fajta == RendelesValtozas::kUj) _rendelesek.InsertLast(change._rendeles);
  if (change._fajta != RendelesValtozas::kTorolt) return;
  Iterator<Rendeles*> dropped = Find(_rendelesek, change._rendeles);
  if (dropped == _rendelesek.End()) return;
  visit._dropped = true;
  visit._dropped_at = dropped;
  ++visit._dropped_at;
  _rendelesek.Remove(dropped);
}

void Adattar::KeepVisit(Latogatas& visit) {
  const RendelesValtozas& change = visit._change;
  if (visit._read_on_disk)
    TakeRendelesek(visit._on_disk, HandsOver(change) ? change._rendeles : nullptr);
  else if (change._fajta == RendelesValtozas::kTorolt)
    delete change._rendeles;
}

void Adattar::UndoVisit(Latogatas& visit) {
  const RendelesValtozas& change = visit._change;
  if (visit._read_on_disk)
    for (Iterator<Rendeles*> it = visit._on_disk.Begin(); it != visit._on_disk.End(); ++it)
      if (*it != change._rendeles) delete *it;  // the visit's own order is dealt with below
  if (visit._in_place && change._fajta == RendelesValtozas::kUj) _rendelesek.RemoveLast();
  if (visit._dropped) _rendelesek.Insert(visit._dropped_at, change._rendeles);
  if (change._fajta == RendelesValtozas::kUj)
    delete change._rendeles;
  else if (change._rendeles != nullptr)
    RestoreRendeles(change._rendeles, change._eredeti);
}

MentesEredmeny Adattar::SaveRendelesek() {
  ClearHiba();
  if (_bajtok) return SaveBytes();
  MappaZar zar(Disk(), ZarVaras::kIrashoz);  // without it, only a write that changes nothing works
  // Replaced by another run since: every visit of this run is in it already.
  if (_rendelesfajl.Replaced(kOrdersFile) || _rendelesfajl.HoldsOwnWrite(kOrdersFile))
    return MentesEredmeny::kMentve;
  auto write = [this](Kimenet& out) { WriteRendelesData(_rendelesek, _tetelek, out); };
  if (!ReplaceFile(kOrdersFile, write, Disk(), _rendelesfajl.CurrentText(kOrdersFile), &_hiba))
    return MentesEredmeny::kHiba;
  _rendelesfajl.Written(kOrdersFile);
  return MentesEredmeny::kMentve;
}

MentesEredmeny Adattar::CommitBytes(const RendelesValtozas& change) {
  // What the run knew of the catalogue as the visit began: a failed visit goes back to it. The
  // orders' text is not touched by a commit that fails.
  const FajlAllapot tetelfajl = _tetelfajl;
  Lista<Rendeles*> fresh;
  MentesEredmeny result = WriteBytes(change, fresh);
  switch (result) {
    case MentesEredmeny::kMentve:
      DeleteRendelesek(HandsOver(change) ? change._rendeles : nullptr);
      _rendelesek = fresh;
      break;
    case MentesEredmeny::kUtkozes:
      DeleteRendelesek();  // the visit's order goes with the rest
      _rendelesek = fresh;
      ParseTetelek();
      break;
    case MentesEredmeny::kHiba:
      for (Iterator<Rendeles*> it = fresh.Begin(); it != fresh.End(); ++it)
        if (*it != change._rendeles) delete *it;
      if (change._fajta == RendelesValtozas::kUj)
        delete change._rendeles;
      else if (change._rendeles != nullptr)
        RestoreRendeles(change._rendeles, change._eredeti);
      _tetelfajl = tetelfajl;
      ParseTetelek();
      break;
  }
  return result;
}

// Only the customer's orders are objects; the file is written as the ranges of its text that
// stay, with the visit's order and the ranges not in the writer's form written anew.
MentesEredmeny Adattar::WriteBytes(const RendelesValtozas& change, Lista<Rendeles*>& fresh) {
  MappaZar zar(Disk(), ZarVaras::kIrashoz);
  if (!_tetelfajl.Unchanged(kCatalogueFile))
    if (int err = MergeTetelek(); err != 0 && err != ENOENT) return Failed(kCatalogueFile, err);
  // Without a change, a file that holds what the run wrote last needs no write.
  if (change._fajta == RendelesValtozas::kNincs && HoldsOwnWrite()) {
    if (!CommitFiles(NewContents(kTetelAdat, _rendelesek), Disk(), &_hiba))
      return MentesEredmeny::kHiba;
    MarkWritten(kTetelAdat);
    fresh = _rendelesek;
    _rendelesek.Clear();
    return MentesEredmeny::kMentve;
  }
  if (int err = TakeWrittenText()) return Failed(kOrdersFile, err);
  // The orders file as another run left it, when it changed since; one that has gone is written
  // again from the text the run holds.
  FajlAllapot now;
  bool read_now = false;
  bool gone = false;
  if (!_rendelesfajl.Unchanged(kOrdersFile) || _rendelesfajl.Text() == nullptr) {
    int err = 0;
    read_now = now.Read(kOrdersFile, &err);
    gone = !read_now && err == ENOENT;
    if (!read_now && (!gone || _rendelesfajl.Text() == nullptr))
      return Failed(kOrdersFile, err != 0 ? err : EIO);
  }
  const std::string& text = read_now ? *now.Text() : *_rendelesfajl.Text();
  const bool uj = change._fajta == RendelesValtozas::kUj;
  std::unique_ptr<RendelesTerkep> scanned;
  if (read_now) {
    std::optional<int> keresett;
    if (uj) keresett = change._rendeles->GetID();
    scanned = std::make_unique<RendelesTerkep>(text, _tetelek, _vevo, keresett);
  } else {
    EnsureTerkep();
  }
  const RendelesTerkep& terkep = read_now ? *scanned : *_terkep;
  const RendelesHely* csere = nullptr;
  if (Reopens(change)) {
    csere = read_now ? terkep.Find(change._id) : HeldPlace(terkep, change._rendeles);
    if (read_now && (csere == nullptr || OrderText(text, *csere) != change._eredeti)) {
      ReadSajat(text, terkep, fresh);
      _holds_own = false;
      _rendelesfajl = std::move(now);
      TakeTerkep(std::move(scanned));
      return MentesEredmeny::kUtkozes;
    }
  }
  if (uj && read_now && terkep.HasKeresett())
    change._rendeles->SetID(AddSaturated(terkep.GetMaxID(), 1));
  Szeletek pieces(text);
  std::string replacement;
  if (change._fajta == RendelesValtozas::kModositott)
    replacement = FormatRendeles(*change._rendeles);
  SliceRendelesData(text, terkep, _tetelek, csere != nullptr ? &csere->_szakasz : nullptr,
                    replacement, pieces);
  if (uj) pieces.Add(FormatRendeles(*change._rendeles));
  // A file that holds the new text already, the run knowing it, needs no write.
  const bool write_orders = gone || !pieces.IsRegi();
  std::vector<UjTartalom> files = NewContents(kTetelAdat, _rendelesek);
  if (write_orders)
    files.push_back({kOrdersFile, [&pieces](Kimenet& out) { pieces.Write(out); }, nullptr});
  if (!CommitFiles(files, Disk(), &_hiba)) return MentesEredmeny::kHiba;
  MarkWritten(kTetelAdat);
  ReadSajat(text, terkep, fresh, csere,
            change._fajta == RendelesValtozas::kModositott ? change._rendeles : nullptr);
  if (uj) fresh.InsertLast(change._rendeles);
  const int maxid = std::max(terkep.GetMaxID(), uj ? change._rendeles->GetID() : 0);
  _holds_own = true;
  if (!write_orders) {
    if (read_now) {
      _rendelesfajl = std::move(now);
      TakeTerkep(std::move(scanned));
    }
    return MentesEredmeny::kMentve;
  }
  // The file holds the pieces, all in the writer's form for this catalogue; the map is made
  // again when a later change needs it.
  scanned.reset();
  KeepWritten(std::move(pieces), read_now ? now.SharedText() : _rendelesfajl.SharedText());
  _maxid = maxid;
  return MentesEredmeny::kMentve;
}

void Adattar::KeepWritten(Szeletek pieces, std::shared_ptr<const std::string> regi) {
  _irt_regi = std::move(regi);
  _irt = std::make_unique<Szeletek>(std::move(pieces));
  _terkep.reset();
  _terkep_tetelek = Fingerprint(_tetelek);
  _irott = true;
  _rendelesfajl.Written(kOrdersFile);
}

int Adattar::TakeWrittenText() {
  if (_irt == nullptr) return 0;
  if (!_rendelesfajl.Unchanged(kOrdersFile)) {
    _rendelesfajl.Hold(std::make_shared<const std::string>(_irt->Text()));
    ReleaseWritten();
    return 0;
  }
  ReleaseWritten();  // first, so that only one text is held at a time
  return ReadAfresh(_rendelesfajl, kOrdersFile);
}

void Adattar::ReleaseWritten() {
  _irt.reset();
  _irt_regi.reset();
}

MentesEredmeny Adattar::SaveBytes() {
  MappaZar zar(Disk(), ZarVaras::kIrashoz);  // without it, only a write that changes nothing works
  // Replaced by another run since: every visit of this run is in it already.
  if (_rendelesfajl.Replaced(kOrdersFile)) return MentesEredmeny::kMentve;
  if (HoldsOwnWrite()) return MentesEredmeny::kMentve;
  if (_rendelesfajl.Unchanged(kOrdersFile) && _irott && _terkep_tetelek == Fingerprint(_tetelek))
    return MentesEredmeny::kMentve;
  if (int err = TakeWrittenText()) return Failed(kOrdersFile, err);
  // No text now means the run's last write could not be read back: the file holds it.
  if (_rendelesfajl.Text() == nullptr) return MentesEredmeny::kMentve;
  const bool same_file = _rendelesfajl.Unchanged(kOrdersFile);
  EnsureTerkep();
  if (same_file && _irott) return MentesEredmeny::kMentve;
  const std::string& text = *_rendelesfajl.Text();
  Szeletek pieces(text);
  SliceRendelesData(text, *_terkep, _tetelek, pieces);
  auto write = [&pieces](Kimenet& out) { pieces.Write(out); };
  if (!ReplaceFile(kOrdersFile, write, Disk(), nullptr, &_hiba)) return MentesEredmeny::kHiba;
  KeepWritten(std::move(pieces), _rendelesfajl.SharedText());
  _holds_own = true;
  return MentesEredmeny::kMentve;
}

void Adattar::EnsureTerkep() {
  std::string fingerprint = Fingerprint(_tetelek);
  if (_terkep != nullptr && fingerprint == _terkep_tetelek) return;
  TakeTerkep(std::make_unique<RendelesTerkep>(*_rendelesfajl.Text(), _tetelek, _vevo));
}

void Adattar::TakeTerkep(std::unique_ptr<RendelesTerkep> terkep) {
  _terkep = std::move(terkep);
  _terkep_tetelek = Fingerprint(_tetelek);
  _irott = _terkep->IsIrott();
  _maxid = _terkep->GetMaxID();
}

Lista<Felhasznalo*> Adattar::VevoFiokja() const {
  Lista<Felhasznalo*> fiok;
  if (Felhasznalo* found = FindFelhasznalo(_felhasznalok, _vevo)) fiok.InsertLast(found);
  return fiok;
}

void Adattar::ReadSajat(const std::string& text, const RendelesTerkep& terkep,
                        Lista<Rendeles*>& rendelesek, const RendelesHely* csere, Rendeles* uj) {
  const Lista<Felhasznalo*> fiok = VevoFiokja();
  for (const RendelesHely& hely : terkep.GetSajat()) {
    if (&hely != csere)
      ReadRendelesAt(text, hely, fiok, &_tetelek, &_kategoriak, rendelesek);
    else if (uj != nullptr)
      rendelesek.InsertLast(uj);
  }
}

void Adattar::MakeSajat() {
  Lista<Rendeles*> sajat;
  ReadSajat(*_rendelesfajl.Text(), *_terkep, sajat);
  DeleteRendelesek();
  _rendelesek = sajat;
}

const RendelesHely* Adattar::HeldPlace(const RendelesTerkep& terkep,
                                       const Rendeles* rendeles) const {
  size_t index = 0;
  for (Iterator<Rendeles*> it = _rendelesek.Begin(); it != _rendelesek.End(); ++it, ++index)
    if (*it == rendeles)
      return index < terkep.GetSajat().size() ? &terkep.GetSajat()[index] : nullptr;
  return nullptr;
}

std::string Adattar::OrderText(const std::string& text, const RendelesHely& hely) {
  Lista<Rendeles*> read;
  ReadRendelesAt(text, hely, VevoFiokja(), &_tetelek, &_kategoriak, read);
  std::string lines;
  for (Iterator<Rendeles*> it = read.Begin(); it != read.End(); ++it) {
    lines += FormatRendeles(**it);
    delete *it;
  }
  return lines;
}

MentesEredmeny Adattar::Change(const BoltValtozas& change, unsigned which) {
  ClearHiba();
  // Orders are bound to the catalogue: it comes with them.
  if (which & kRendelesAdat) which |= kTetelAdat;
  MentesEredmeny result = MentesEredmeny::kHiba;
  {
    MappaZar zar(Disk(), ZarVaras::kIrashoz);
    if (int err = zar.Error()) return Failed(kZarFile, err, HibasLepes::kZar);
    if (!ReadAfreshAll(which)) return MentesEredmeny::kHiba;
    ParseAsRead(which);
    BoltTartalom tartalom{_felhasznalok, _tetelek, _kategoriak, _rendelesek};
    if (!change(tartalom)) {
      result = MentesEredmeny::kUtkozes;
    } else if (WriteChanged(tartalom._changed & which)) {
      return MentesEredmeny::kMentve;
    }
  }
  // Refused or not written: the files as they were read.
  ParseAsRead(which);
  return result;
}

bool Adattar::ReadAfreshAll(unsigned which) {
  const std::pair<AdatFajl, const char*> files[] = {
      {kFelhasznaloAdat, kUsersFile}, {kTetelAdat, kCatalogueFile}, {kRendelesAdat, kOrdersFile}};
  for (const auto& [fajl, name] : files) {
    if (!(which & fajl)) continue;
    if (int err = ReadAfresh(*StateOf(name), name)) {
      Failed(name, err, HibasLepes::kOlvasas);
      return false;
    }
  }
  return true;
}

void Adattar::ParseAsRead(unsigned which) {
  if (which & kFelhasznaloAdat) {
    DeleteFelhasznalok(_felhasznalo);
    ParseFelhasznaloData(_felhasznalofajl.SharedText(), _felhasznalok);
  }
  if (which & kTetelAdat) ParseTetelek();
  if (which & kRendelesAdat) {
    DeleteRendelesek();
    ParseRendelesek(_rendelesek);
  }
}

bool Adattar::WriteChanged(unsigned changed) {
  std::vector<UjTartalom> files = NewContents(changed & ~kFelhasznaloAdat, _rendelesek);
  std::shared_ptr<const std::string> users;
  if (changed & kFelhasznaloAdat) {
    users = std::make_shared<const std::string>(FormatFelhasznaloData(_felhasznalok));
    files.push_back({kUsersFile, [&users](Kimenet& out) { out.Text().append(*users); },
                     _felhasznalofajl.CurrentText(kUsersFile)});
  }
  if (!CommitFiles(files, Disk(), &_hiba)) return false;
  MarkWritten(changed & ~kFelhasznaloAdat);
  if (users != nullptr) _felhasznalofajl.Written(kUsersFile, std::move(users));
  return true;
}

Lista<Tetel*>& Adattar::Kosar(Rendeles& rendeles) {
  if (_index == nullptr) _index = std::make_unique<NevIndex<Tetel>>(_tetelek);
  rendeles.ReadTaroltKosar([this](std::string_view name) { return _index->Find(name); });
  return *rendeles.GetKosar();
}

const std::string* Adattar::ReadForEditing(const std::string& name) {
  ClearHiba();
  FajlAllapot* allapot = StateOf(name);
  MappaZar zar(Disk(), ZarVaras::kIrashoz);
  if (int err = zar.Error()) {
    Failed(kZarFile, err, HibasLepes::kZar);
    return nullptr;
  }
  if (int err = ReadAfresh(*allapot, name.c_str())) {
    Failed(name, err, HibasLepes::kOlvasas);
    return nullptr;
  }
  return allapot->Text();
}

MentesEredmeny Adattar::InstallEdited(
    const std::string& name, const std::string& text,
    const std::function<std::optional<std::string>(const std::string& now)>& merge) {
  ClearHiba();
  FajlAllapot* allapot = StateOf(name);
  MappaZar zar(Disk(), ZarVaras::kIrashoz);
  if (int err = zar.Error()) return Failed(kZarFile, err, HibasLepes::kZar);
  std::optional<std::string> merged;
  if (!allapot->Unchanged(name)) {
    if (int err = ReadAfresh(*allapot, name.c_str()))
      return Failed(name, err, HibasLepes::kOlvasas);
    merged = merge(*allapot->Text());
    if (!merged) return MentesEredmeny::kUtkozes;
  }
  const std::string& installed = merged ? *merged : text;
  auto write = [&installed](Kimenet& out) { out.Text() += installed; };
  if (!CommitFiles({{name, write, allapot->CurrentText(name)}}, Disk(), &_hiba))
    return MentesEredmeny::kHiba;
  allapot->Written(name);
  return MentesEredmeny::kMentve;
}

FajlAllapot* Adattar::StateOf(const std::string& name) {
  if (name == kUsersFile) return &_felhasznalofajl;
  if (name == kCatalogueFile) return &_tetelfajl;
  return &_rendelesfajl;
}

void Adattar::RestoreRendeles(Rendeles* rendeles, const std::string& text) {
  Lista<Rendeles*> restored;
  ParseRendelesData(text, _felhasznalok, &_tetelek, &_kategoriak, restored);
  Iterator<Rendeles*> it = Find(_rendelesek, rendeles);
  if (it != _rendelesek.End() && restored.Size() > 0) {
    _rendelesek.Insert(it, restored.RemoveFirst());
    _rendelesek.Remove(it);
  }
  delete rendeles;
  for (Iterator<Rendeles*> extra = restored.Begin(); extra != restored.End(); ++extra)
    delete *extra;
}

void Adattar::ParseTetelek() {
  const std::string* text = _tetelfajl.Text();
  if (text == nullptr) return;  // after a write the run holds what the file holds
  _index.reset();
  ClearTetelek(_tetelek);
  _kategoriak.clear();
  ParseTetelData(*text, _tetelek, _kategoriak);
}

int Adattar::ReadRendelesFile(Lista<Rendeles*>& rendelesek) {
  if (int err = ReadAfresh(_rendelesfajl, kOrdersFile)) return err;
  ParseRendelesek(rendelesek);
  return 0;
}

void Adattar::ParseRendelesek(Lista<Rendeles*>& rendelesek) {
  ParseRendelesData(_rendelesfajl.SharedText(), _felhasznalok, &_tetelek, &_kategoriak, rendelesek);
}

void Adattar::DeleteRendelesek(const Rendeles* kept) {
  for (Iterator<Rendeles*> it = _rendelesek.Begin(); it != _rendelesek.End(); ++it)
    if (*it != kept) delete *it;
  _rendelesek.Clear();
}

void Adattar::TakeRendelesek(Lista<Rendeles*>& rendelesek, const Rendeles* kept) {
  DeleteRendelesek(kept);
  _rendelesek = rendelesek;
}

int Adattar::MergeTetelek() {
  std::shared_ptr<const std::string> at_start = _tetelfajl.SharedText();
  if (int err = ReadAfresh(_tetelfajl, kCatalogueFile)) return err;
  std::vector<KeszletValtozas> changes;
  if (at_start != nullptr) changes = StockChanges(*at_start, _tetelek);
  ParseTetelek();
  ApplyStockChanges(changes, _tetelek);
  return 0;
}

MentesEredmeny Adattar::Failed(const std::string& path, int err, HibasLepes lepes) {
  _hiba = {path, err};
  _hibas_lepes = lepes;
  return MentesEredmeny::kHiba;
}

std::vector<UjTartalom> Adattar::NewContents(unsigned files,
                                             const Lista<Rendeles*>& rendelesek) const {
  std::vector<UjTartalom> contents;
  if (files & kTetelAdat)
    contents.push_back({kCatalogueFile, [this](Kimenet& out) { WriteTetelData(_tetelek, out); },
                        _tetelfajl.CurrentText(kCatalogueFile)});
  if (files & kRendelesAdat)
    contents.push_back(
        {kOrdersFile,
         [this, &rendelesek](Kimenet& out) { WriteRendelesData(rendelesek, _tetelek, out); },
         _rendelesfajl.CurrentText(kOrdersFile)});
  return contents;
}

void Adattar::MarkWritten(unsigned files) {
  if (files & kTetelAdat) _tetelfajl.Written(kCatalogueFile);
  if (files & kRendelesAdat) _rendelesfajl.Written(kOrdersFile);
}
