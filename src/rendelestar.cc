#include "rendelestar.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>
#include <unordered_set>
#include <utility>

#include "fajlnevek.h"

namespace {

bool Reopens(const RendelesValtozas& change) {
  return change._fajta == RendelesValtozas::kModositott ||
         change._fajta == RendelesValtozas::kTorolt;
}

}  // namespace

// What Prepare made ready for the disk, and what becomes of the orders held once it is there.
struct RendelesTar::Iras {
  // The file as another run left it, read for the visit, and its map; else the run's own text.
  FajlAllapot _now;
  bool _read_now = false;
  std::unique_ptr<RendelesTerkep> _scanned;
  // Where the visit's reopened order lies in the file read now.
  const RendelesHely* _csere = nullptr;
  // The new text, when the file is written; the text it is slices of.
  std::unique_ptr<Szeletek> _pieces;
  std::shared_ptr<const Szoveg> _regi;
  bool _unchanged = false;  // a visit without a change onto the run's own write: nothing to do
  int _maxid = 0;
};

RendelesTar::RendelesTar() = default;

RendelesTar::~RendelesTar() { DeleteRendelesek(); }

int RendelesTar::Read(const std::string& vevo, TetelFajl& katalogus,
                      const Lista<Felhasznalo*>& felhasznalok, OlvasottRendelesek elore) {
  _katalogus = &katalogus;
  _felhasznalok = &felhasznalok;
  _vevo = vevo;
  auto scan = [this] {
    TakeTerkep(std::make_unique<RendelesTerkep>(*_allapot.Text(), _katalogus->Tetelek(), _vevo));
    MakeSajat();
  };
  if (elore._allapot.Text() != nullptr) {
    _allapot = std::move(elore._allapot);
    // A map made ahead holds for the same customer, against the same names and kinds.
    if (elore._terkep != nullptr && elore._vevo == _vevo &&
        elore._tetelek == _katalogus->Fingerprint()) {
      TakeTerkep(std::move(elore._terkep));
      MakeSajat();
    } else {
      scan();
    }
    if (_allapot.Intact()) return 0;
  }
  return _allapot.ReadScanned(kOrdersFile, scan);
}

bool RendelesTar::Refresh() {
  if (_allapot.Unchanged(kOrdersFile)) return false;
  bool read = false;
  _allapot.ReadScanned(kOrdersFile, [this, &read] {
    read = true;
    ReleaseWritten();
    _holds_own = false;
    TakeTerkep(std::make_unique<RendelesTerkep>(*_allapot.Text(), _katalogus->Tetelek(), _vevo));
    MakeSajat();
  });
  return read;
}

void RendelesTar::Restore(Rendeles* rendeles, const std::string& text) {
  RestoreRendeles(_rendelesek, rendeles, text, *_felhasznalok, &_katalogus->Tetelek(),
                  &_katalogus->GetKategoriak());
}

// Only the customer's orders are objects; the file is written as the ranges of its text that
// stay, with the visit's order and the ranges not in the writer's form written anew.
MentesEredmeny RendelesTar::Prepare(const RendelesValtozas& change, std::vector<UjTartalom>& files,
                                    MentesHiba& hiba, HibasLepes& lepes) {
  _iras = std::make_unique<Iras>();
  Iras& iras = *_iras;
  // Without a change, a file that holds what the run wrote last needs no write.
  if (change._fajta == RendelesValtozas::kNincs && HoldsOwnWrite()) {
    iras._unchanged = true;
    return MentesEredmeny::kMentve;
  }
  auto failed = [&hiba, &lepes](int err) {
    hiba = {kOrdersFile, err != 0 ? err : EIO};
    lepes = HibasLepes::kOlvasas;
    return MentesEredmeny::kHiba;
  };
  if (int err = TakeWrittenText()) return failed(err);
  const bool uj = change._fajta == RendelesValtozas::kUj;
  // The file as another run left it, when it changed since; one that has gone is written again
  // from the text the run holds.
  bool gone = false;
  if (!_allapot.Unchanged(kOrdersFile) || _allapot.Text() == nullptr) {
    std::optional<int> keresett;
    if (uj) keresett = change._rendeles->GetID();
    int err = iras._now.ReadScanned(kOrdersFile, [this, &iras, keresett] {
      iras._scanned = std::make_unique<RendelesTerkep>(*iras._now.Text(), _katalogus->Tetelek(),
                                                       _vevo, keresett);
    });
    iras._read_now = err == 0;
    if (!iras._read_now) iras._scanned.reset();
    gone = !iras._read_now && err == ENOENT;
    if (!iras._read_now && (!gone || _allapot.Text() == nullptr)) return failed(err);
  }
  const Szoveg& text = iras._read_now ? *iras._now.Text() : *_allapot.Text();
  if (!iras._read_now) EnsureTerkep();
  const RendelesTerkep& terkep = iras._read_now ? *iras._scanned : *_terkep;
  if (Reopens(change) && iras._read_now) {
    iras._csere = terkep.Find(change._id);
    if (iras._csere == nullptr || OrderText(text, *iras._csere) != change._eredeti) {
      Lista<Rendeles*> fresh;
      ReadSajat(text, terkep, fresh);
      // Orders read from a file that changed in place meanwhile are not the file's.
      if (!iras._now.Intact()) {
        for (Iterator<Rendeles*> it = fresh.Begin(); it != fresh.End(); ++it) delete *it;
        return failed(kOlvasasKozbenValtozott);
      }
      DeleteRendelesek();  // the visit's order goes with the rest
      _rendelesek = fresh;
      _holds_own = false;
      _allapot = std::move(iras._now);
      TakeTerkep(std::move(iras._scanned));
      _iras.reset();
      return MentesEredmeny::kUtkozes;
    }
  }
  if (uj && iras._read_now && terkep.HasKeresett()) {
    // Another run took the last identifier meanwhile: the new order could not be told from
    // its, and no later one of this run could either.
    if (terkep.GetMaxID() == INT_MAX) {
      _maxid = INT_MAX;
      hiba = {kOrdersFile, EOVERFLOW};
      lepes = HibasLepes::kAzonosito;
      return MentesEredmeny::kHiba;
    }
    change._rendeles->SetID(terkep.GetMaxID() + 1);
  }
  iras._regi = iras._read_now ? iras._now.SharedText() : _allapot.SharedText();
  iras._pieces = std::make_unique<Szeletek>(text);
  Szeletek& pieces = *iras._pieces;
  if (iras._read_now) {
    // Another run's file: the customer's orders are read anew from it, but for the visit's own.
    std::string replacement;
    if (change._fajta == RendelesValtozas::kModositott)
      replacement = FormatRendeles(*change._rendeles);
    SliceRendelesData(text, terkep, _katalogus->Tetelek(),
                      iras._csere != nullptr ? &iras._csere->_szakasz : nullptr, replacement,
                      pieces);
  } else {
    SliceHeld(text, terkep, change._fajta == RendelesValtozas::kTorolt ? change._rendeles : nullptr,
              pieces);
  }
  if (uj) pieces.Add(FormatRendeles(*change._rendeles));
  iras._maxid = std::max(terkep.GetMaxID(), uj ? change._rendeles->GetID() : 0);
  // A file that holds the new text already, the run knowing it, needs no write.
  if (gone || !pieces.IsRegi())
    files.push_back({kOrdersFile, [&pieces](Kimenet& out) { pieces.Write(out); }, nullptr});
  else
    iras._pieces.reset();
  return MentesEredmeny::kMentve;
}

void RendelesTar::Keep(const RendelesValtozas& change) {
  std::unique_ptr<Iras> iras = std::move(_iras);
  if (iras->_unchanged) return;
  const bool uj = change._fajta == RendelesValtozas::kUj;
  Lista<Rendeles*> fresh;
  if (iras->_read_now) {
    ReadSajat(*iras->_now.Text(), *iras->_scanned, fresh, iras->_csere,
              change._fajta == RendelesValtozas::kModositott ? change._rendeles : nullptr);
  } else {
    // The run's own orders stay the objects it built, each cart entry the one chosen.
    for (Iterator<Rendeles*> it = _rendelesek.Begin(); it != _rendelesek.End(); ++it)
      if (change._fajta != RendelesValtozas::kTorolt || *it != change._rendeles)
        fresh.InsertLast(*it);
  }
  if (uj) fresh.InsertLast(change._rendeles);
  TakeSajat(fresh);
  _holds_own = true;
  if (iras->_pieces == nullptr) {
    if (iras->_read_now) {
      _allapot = std::move(iras->_now);
      TakeTerkep(std::move(iras->_scanned));
    }
    return;
  }
  // The file holds the pieces, as the writer wrote them (the customer's orders from the objects
  // held); the map is made again when a later change needs it.
  iras->_scanned.reset();
  KeepWritten(std::move(*iras->_pieces), std::move(iras->_regi));
  _maxid = iras->_maxid;
}

void RendelesTar::Undo(const RendelesValtozas& change) {
  _iras.reset();
  if (change._fajta == RendelesValtozas::kUj)
    delete change._rendeles;
  else if (change._rendeles != nullptr)
    Restore(change._rendeles, change._eredeti);
}

MentesEredmeny RendelesTar::Save(Lemez& lemez, MentesHiba& hiba) {
  // Replaced by another run since: every visit of this run is in it already.
  if (_allapot.Replaced(kOrdersFile)) return MentesEredmeny::kMentve;
  if (HoldsOwnWrite()) return MentesEredmeny::kMentve;
  if (_allapot.Unchanged(kOrdersFile) && _iroi_alak && _terkep_tetelek == _katalogus->Fingerprint())
    return MentesEredmeny::kMentve;
  if (int err = TakeWrittenText()) {
    hiba = {kOrdersFile, err};
    return MentesEredmeny::kHiba;
  }
  // No text now means the run's last write could not be read back: the file holds it.
  if (_allapot.Text() == nullptr) return MentesEredmeny::kMentve;
  const bool same_file = _allapot.Unchanged(kOrdersFile);
  EnsureTerkep();
  if (same_file && _iroi_alak) return MentesEredmeny::kMentve;
  const Szoveg& text = *_allapot.Text();
  Szeletek pieces(text);
  SliceHeld(text, *_terkep, nullptr, pieces);
  auto write = [&pieces](Kimenet& out) { pieces.Write(out); };
  if (!ReplaceFile(kOrdersFile, write, lemez, nullptr, &hiba)) return MentesEredmeny::kHiba;
  KeepWritten(std::move(pieces), _allapot.SharedText());
  _holds_own = true;
  return MentesEredmeny::kMentve;
}

void RendelesTar::EnsureTerkep() {
  std::string fingerprint = _katalogus->Fingerprint();
  if (_terkep != nullptr && fingerprint == _terkep_tetelek) return;
  TakeTerkep(std::make_unique<RendelesTerkep>(*_allapot.Text(), _katalogus->Tetelek(), _vevo));
}

void RendelesTar::TakeTerkep(std::unique_ptr<RendelesTerkep> terkep) {
  _terkep = std::move(terkep);
  _terkep_tetelek = _katalogus->Fingerprint();
  _iroi_alak = _terkep->IsIrott();
  _maxid = _terkep->GetMaxID();
}

Lista<Felhasznalo*> RendelesTar::VevoFiokja() const {
  Lista<Felhasznalo*> fiok;
  if (Felhasznalo* found = FindFelhasznalo(*_felhasznalok, _vevo)) fiok.InsertLast(found);
  return fiok;
}

void RendelesTar::ReadSajat(std::string_view text, const RendelesTerkep& terkep,
                            Lista<Rendeles*>& rendelesek, const RendelesHely* csere, Rendeles* uj) {
  const Lista<Felhasznalo*> fiok = VevoFiokja();
  for (const RendelesHely& hely : terkep.GetSajat()) {
    if (&hely != csere)
      ReadRendelesAt(text, hely, fiok, &_katalogus->Tetelek(), &_katalogus->GetKategoriak(),
                     rendelesek);
    else if (uj != nullptr)
      rendelesek.InsertLast(uj);
  }
}

void RendelesTar::MakeSajat() {
  Lista<Rendeles*> sajat;
  ReadSajat(*_allapot.Text(), *_terkep, sajat);
  DeleteRendelesek();
  _rendelesek = sajat;
}

void RendelesTar::TakeSajat(Lista<Rendeles*>& fresh) {
  std::unordered_set<const Rendeles*> kept;
  for (Iterator<Rendeles*> it = fresh.Begin(); it != fresh.End(); ++it) kept.insert(*it);
  for (Iterator<Rendeles*> it = _rendelesek.Begin(); it != _rendelesek.End(); ++it)
    if (!kept.contains(*it)) delete *it;
  _rendelesek = fresh;
}

void RendelesTar::DeleteRendelesek() {
  for (Iterator<Rendeles*> it = _rendelesek.Begin(); it != _rendelesek.End(); ++it) delete *it;
  _rendelesek.Clear();
}

void RendelesTar::SliceHeld(std::string_view text, const RendelesTerkep& terkep,
                            const Rendeles* dropped, Szeletek& pieces) {
  const std::vector<RendelesHely>& sajat = terkep.GetSajat();
  Lista<Tetel*>& tetelek = _katalogus->Tetelek();
  // Never expected otherwise; were it, the file's own bytes lose nothing.
  if (sajat.size() != static_cast<size_t>(_rendelesek.Size()))
    return SliceRendelesData(text, terkep, tetelek, pieces);
  const std::vector<std::string> texts = FormatEachRendeles(_rendelesek, tetelek);
  std::vector<Csere> cserek;
  cserek.reserve(sajat.size());
  size_t index = 0;
  for (Iterator<Rendeles*> it = _rendelesek.Begin(); it != _rendelesek.End(); ++it, ++index)
    cserek.push_back({sajat[index]._szakasz, *it == dropped ? std::string_view() : texts[index]});
  SliceRendelesData(text, terkep, tetelek, cserek, pieces);
}

std::string RendelesTar::OrderText(std::string_view text, const RendelesHely& hely) {
  Lista<Rendeles*> read;
  ReadRendelesAt(text, hely, VevoFiokja(), &_katalogus->Tetelek(), &_katalogus->GetKategoriak(),
                 read);
  std::string lines;
  for (Iterator<Rendeles*> it = read.Begin(); it != read.End(); ++it) {
    lines += FormatRendeles(**it);
    delete *it;
  }
  return lines;
}

int RendelesTar::TakeWrittenText() {
  if (_utolso_iras == nullptr) return 0;
  if (!_allapot.Unchanged(kOrdersFile)) {
    auto text = std::make_shared<const Szoveg>(_utolso_iras->Text());
    // Put together from the old text, it is the write's only while that held its bytes.
    const bool intact = _utolso_iras_alapja == nullptr || _utolso_iras_alapja->Intact();
    ReleaseWritten();
    if (!intact) return kOlvasasKozbenValtozott;
    _allapot.Hold(std::move(text));
    return 0;
  }
  ReleaseWritten();  // first, so that only one text is held at a time
  return _allapot.ReadAfresh(kOrdersFile);
}

void RendelesTar::ReleaseWritten() {
  _utolso_iras.reset();
  _utolso_iras_alapja.reset();
}

void RendelesTar::KeepWritten(Szeletek pieces, std::shared_ptr<const Szoveg> regi) {
  _utolso_iras_alapja = std::move(regi);
  _utolso_iras = std::make_unique<Szeletek>(std::move(pieces));
  _terkep.reset();
  _terkep_tetelek = _katalogus->Fingerprint();
  _iroi_alak = true;
  _allapot.Written(kOrdersFile);
}
