#include "felhasznalofajl.h"

#include <cerrno>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "fajlnevek.h"
#include "jelszo.h"
#include "rendelesterkep.h"

namespace {

// Whether an order of the orders file as it is now is of the user `user`: 0, or why the file
// could not be read. A file that is not there names nobody.
int ReadWhetherOrdersName(const std::string& user, bool& named) {
  named = false;
  FajlAllapot orders;
  int err = orders.ReadScanned(kOrdersFile, [&orders, &user, &named] {
    named = AnyOrderOf(*orders.Text(), [&user](std::string_view name) { return name == user; });
  });
  return err == ENOENT ? 0 : err;
}

// Whether `password` is the password of `f`; null, no account, costs a check all the same.
bool IsPasswordOf(const Felhasznalo* f, const std::string& password) {
  if (f != nullptr) return f->TryPassword(password);
  CheckPasswordOfNoAccount(password);
  return false;
}

// The record of one line of the users file, made with new.
Felhasznalo* RecordOfLine(std::string_view line) {
  Lista<Felhasznalo*> one;
  ParseFelhasznaloData(std::string(line) + '\n', one);  // an empty line is a record too
  return one.RemoveFirst();
}

// One record as the users file holds it.
std::string RecordLine(const Felhasznalo& f) {
  std::string line;
  f.AppendLine(line);
  return line;
}

}  // namespace

FelhasznaloFajl::~FelhasznaloFajl() {
  // The run's own record, when the file changed that account, is no longer one of the users.
  bool own_listed = false;
  for (Iterator<Felhasznalo*> it = _felhasznalok.Begin(); it != _felhasznalok.End(); ++it)
    own_listed |= *it == _felhasznalo;
  if (!own_listed) delete _felhasznalo;
  Delete();
}

Lista<Felhasznalo*>& FelhasznaloFajl::Felhasznalok() {
  return Listed() ? _felhasznalok : Records();
}

int FelhasznaloFajl::Read() { return _allapot.ReadAfresh(kUsersFile); }

Felhasznalo* FelhasznaloFajl::LogIn(const std::string& name, const std::string& password) {
  if (Listed()) {
    // The run's own account is the caller's to set from here on, as a run may try again.
    Felhasznalo* f = FindFelhasznalo(Records(), name);
    if (!IsPasswordOf(f, password)) return nullptr;
    f->RenewPasswordHash(password);
    return f;
  }
  const Szoveg* text = _allapot.Text();
  FelhasznaloSor found =
      ScanFelhasznaloData(text != nullptr ? text->View() : std::string_view(), name);
  Felhasznalo* f = found._line ? RecordOfLine(*found._line) : nullptr;
  if (!IsPasswordOf(f, password)) {
    delete f;
    return nullptr;
  }
  bool renewed = f->RenewPasswordHash(password);
  _felhasznalok.InsertLast(f);
  _felhasznalo = f;
  if (renewed || !found._as_written) Records();  // the save after the login writes the file
  return f;
}

void FelhasznaloFajl::Refresh() {
  if (_allapot.Unchanged(kUsersFile)) return;
  FajlAllapot now;
  if (!now.Read(kUsersFile)) return;  // the records held are tried
  if (Listed())
    Take(std::move(now));
  else
    _allapot = std::move(now);  // no record made of the text held: nothing to keep of it
}

bool FelhasznaloFajl::IsNameTaken(const std::string& name) {
  if (FindFelhasznalo(Records(), name) != nullptr) return true;
  bool named = false;
  return ReadWhetherOrdersName(name, named) == 0 && named;  // unread, the registration tells
}

MentesEredmeny FelhasznaloFajl::Register(Felhasznalo* uj) {
  _hiba = {};
  Records();
  HashPlainPasswords();
  MappaZar zar(Disk());
  if (!TakeAsOnDisk()) return MentesEredmeny::kHiba;
  if (FindFelhasznalo(_felhasznalok, uj->GetName()) != nullptr) return MentesEredmeny::kUtkozes;
  // The orders of a removed account still name it: a new account of the name would take them
  // over, the customer's address and all. The file as it is now, as another run may add to it.
  bool named = false;
  if (int err = ReadWhetherOrdersName(uj->GetName(), named)) {
    _hiba = {kOrdersFile, err};
    return MentesEredmeny::kHiba;
  }
  if (named) return MentesEredmeny::kUtkozes;
  _felhasznalok.InsertLast(uj);
  if (!Write()) {
    _felhasznalok.RemoveLast();
    return MentesEredmeny::kHiba;
  }
  _felhasznalo = uj;
  return MentesEredmeny::kMentve;
}

MentesEredmeny FelhasznaloFajl::Save() {
  _hiba = {};
  HashPlainPasswords();
  MappaZar zar(Disk());
  bool saved = TakeAsOnDisk() && Write();
  return saved ? MentesEredmeny::kMentve : MentesEredmeny::kHiba;
}

int FelhasznaloFajl::ReadAfresh() { return _allapot.ReadAfresh(kUsersFile); }

void FelhasznaloFajl::ParseAsRead() {
  Delete(_felhasznalo);
  ParseFelhasznaloData(_allapot.SharedText(), _felhasznalok);
  _records_made = true;
}

UjTartalom FelhasznaloFajl::NewContent(std::shared_ptr<const Szoveg>& text) const {
  text = std::make_shared<const Szoveg>(FormatFelhasznaloData(_felhasznalok));
  return {kUsersFile, [&text](Kimenet& out) { out.Text().append(text->View()); },
          _allapot.CurrentText(kUsersFile)};
}

void FelhasznaloFajl::Written(std::shared_ptr<const Szoveg> text) {
  _allapot.Written(kUsersFile, std::move(text));
}

Lista<Felhasznalo*>& FelhasznaloFajl::Records() {
  if (_records_made) return _felhasznalok;
  _records_made = true;
  _felhasznalok.Clear();  // the run's own account, if any, goes back in its place
  if (_allapot.SharedText() == nullptr) return _felhasznalok;
  ParseFelhasznaloData(_allapot.SharedText(), _felhasznalok);
  if (_felhasznalo == nullptr) return _felhasznalok;
  for (Iterator<Felhasznalo*> it = _felhasznalok.Begin(); it != _felhasznalok.End(); ++it) {
    if ((*it)->GetName() != _felhasznalo->GetName()) continue;
    delete *it;
    *it = _felhasznalo;
    break;
  }
  return _felhasznalok;
}

void FelhasznaloFajl::HashPlainPasswords() {
  Lista<Felhasznalo*>& felhasznalok = Felhasznalok();
  for (Iterator<Felhasznalo*> it = felhasznalok.Begin(); it != felhasznalok.End(); ++it) {
    Felhasznalo& f = **it;
    if (!f.HoldsPlainPassword()) continue;
    std::string as_read = RecordLine(f);
    f.HashPlainPassword();
    _hashed.emplace(std::move(as_read), f);
  }
}

// Without the lock the file may still be read: a write that changes nothing needs none, and one
// that does fails with the lock's error, since the disk then makes no temporary file.
bool FelhasznaloFajl::TakeAsOnDisk() {
  if (_allapot.Unchanged(kUsersFile)) return true;
  FajlAllapot now;
  int err = 0;
  if (now.Read(kUsersFile, &err)) {
    Take(std::move(now));
    return true;
  }
  if (err == ENOENT) return true;  // gone: what the run holds is written
  // A file that is there but cannot be read must not be overwritten with an older copy.
  _hiba = {kUsersFile, err};
  return false;
}

bool FelhasznaloFajl::Write() {
  // The same text need not be written, but only over the file this run knows to hold it; nor
  // made, when the records are that file's lines already, or not made at all.
  const Szoveg* current = _allapot.CurrentText(kUsersFile);
  bool same =
      current != nullptr && (!_records_made || AreFelhasznaloLines(_felhasznalok, *current));
  std::shared_ptr<const Szoveg> text =
      same ? _allapot.SharedText()
           : std::make_shared<const Szoveg>(FormatFelhasznaloData(Records()));
  std::function<void(Kimenet&)> write;
  if (!same) write = [&text](Kimenet& out) { out.Text().append(text->View()); };
  if (!ReplaceFile(kUsersFile, write, Disk(), current, &_hiba)) return false;
  _allapot.Written(kUsersFile, std::move(text));
  _hashed.clear();
  return true;
}

void FelhasznaloFajl::Take(FajlAllapot now) {
  Lista<Felhasznalo*> on_disk;
  ParseFelhasznaloData(now.SharedText(), on_disk);
  if (_felhasznalo != nullptr) KeepOwnAccount(on_disk);  // against the file as known until now
  UseHashesMade(on_disk);
  Delete(_felhasznalo);
  _felhasznalok = on_disk;
  _records_made = true;
  _allapot = std::move(now);
}

void FelhasznaloFajl::UseHashesMade(Lista<Felhasznalo*>& on_disk) const {
  if (_hashed.empty()) return;
  for (Iterator<Felhasznalo*> it = on_disk.Begin(); it != on_disk.End(); ++it) {
    if (*it == _felhasznalo || !(*it)->HoldsPlainPassword()) continue;
    auto hashed = _hashed.find(RecordLine(**it));
    if (hashed != _hashed.end()) **it = hashed->second;
  }
}

void FelhasznaloFajl::KeepOwnAccount(Lista<Felhasznalo*>& on_disk) const {
  std::optional<std::string> known = KnownLine(_felhasznalo->GetName());
  for (Iterator<Felhasznalo*> it = on_disk.Begin(); it != on_disk.End(); ++it) {
    if ((*it)->GetName() != _felhasznalo->GetName()) continue;
    if (known && RecordLine(**it) == *known) {
      delete *it;
      *it = _felhasznalo;
    }
    break;
  }
}

std::optional<std::string> FelhasznaloFajl::KnownLine(const std::string& name) const {
  Lista<Felhasznalo*> as_read;
  ParseFelhasznaloData(_allapot.SharedText(), as_read);
  const Felhasznalo* read = FindFelhasznalo(as_read, name);
  std::optional<std::string> line =
      read != nullptr ? std::optional(RecordLine(*read)) : std::nullopt;
  for (Iterator<Felhasznalo*> it = as_read.Begin(); it != as_read.End(); ++it) delete *it;
  return line;
}

void FelhasznaloFajl::Delete(const Felhasznalo* kept) {
  for (Iterator<Felhasznalo*> it = _felhasznalok.Begin(); it != _felhasznalok.End(); ++it)
    if (*it != kept) delete *it;
  _felhasznalok.Clear();
}
