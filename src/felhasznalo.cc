#include "felhasznalo.h"

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <vector>

#include "fajl.h"
#include "fajlnevek.h"
#include "jelszo.h"
#include "konzol.h"
#include "mappa.h"
#include "sor.h"

namespace {

constexpr const char* kNameTaken = "Ilyen felhasznalonevvel mar letezik felhasznalo!\n";

bool AnyWord(const std::string&) { return true; }

std::string RecordLine(const Felhasznalo& f) {
  std::ostringstream line;
  line << f;
  return std::move(line).str();
}

}  // namespace

Felhasznalo::Felhasznalo() : _mezok(std::make_shared<const Mezok>()) {}

Felhasznalo::Felhasznalo(std::string name, std::string password, std::string email,
                         std::string address, std::string phone)
    : _mezok(std::make_shared<const Mezok>(Mezok{std::move(name), std::move(password),
                                                 std::move(email), std::move(address),
                                                 std::move(phone)})) {}

bool Felhasznalo::TryPassword(std::string password) const {
  const std::string& stored = _mezok->_password;
  if (IsPlainPassword(stored)) return !stored.empty() && password == stored;
  return IsPasswordHash(stored) && VerifyPassword(password, stored);
}

bool Felhasznalo::HoldsPlainPassword() const {
  const std::string& stored = _mezok->_password;
  return !stored.empty() && IsPlainPassword(stored) && IsHashablePassword(stored);
}

void Felhasznalo::HashPlainPassword() {
  if (HoldsPlainPassword()) ReplacePassword(HashPassword(_mezok->_password));
}

void Felhasznalo::RenewPasswordHash(const std::string& password) {
  const std::string& stored = _mezok->_password;
  if (IsPasswordHash(stored) && IsOutdatedPasswordHash(stored))
    ReplacePassword(HashPassword(password));
}

void Felhasznalo::ReplacePassword(std::string password) {
  Mezok changed = *_mezok;
  changed._password = std::move(password);
  _mezok = std::make_shared<const Mezok>(std::move(changed));
}

std::ostream& operator<<(std::ostream& os, const Felhasznalo& f) {
  const Felhasznalo::Mezok& m = *f._mezok;
  return os << m._name << ';' << m._password << ';' << m._email << ';' << m._address << ';'
            << m._phone << ";\n";
}

// The fields of all records of one file lie in one block, which the records share: copying a
// record, as every order of a large shop does, then touches one count that stays in the
// cache rather than a count of each record's own.
void ParseFelhasznaloData(std::string_view text, Lista<Felhasznalo*>& felhasznalok) {
  auto block = std::make_shared<std::vector<Felhasznalo::Mezok>>();
  SorOlvaso lines(text);
  std::string_view line;
  while (lines.Next(line)) {
    std::string_view fields[5];
    SplitFields(line, fields);
    block->push_back({std::string(fields[0]), std::string(fields[1]), std::string(fields[2]),
                      std::string(fields[3]), std::string(fields[4])});
  }
  for (const Felhasznalo::Mezok& mezok : *block)
    felhasznalok.InsertLast(
        new Felhasznalo(std::shared_ptr<const Felhasznalo::Mezok>(block, &mezok)));
}

std::string FormatFelhasznaloData(const Lista<Felhasznalo*>& felhasznalok) {
  std::ostringstream text;
  for (Iterator<Felhasznalo*> it = felhasznalok.Begin(); it != felhasznalok.End(); ++it)
    text << **it;
  return std::move(text).str();
}

Felhasznalo* FindFelhasznalo(const Lista<Felhasznalo*>& felhasznalok, const std::string& name) {
  for (Iterator<Felhasznalo*> it = felhasznalok.Begin(); it != felhasznalok.End(); ++it)
    if ((*it)->GetName() == name) return *it;
  return nullptr;
}

Felhasznalo* LoginFelhasznalo(const Lista<Felhasznalo*>& felhasznalok, const std::string& name,
                              const std::string& password) {
  Felhasznalo* f = FindFelhasznalo(felhasznalok, name);
  if (f == nullptr) {
    CheckPasswordOfNoAccount(password);
    return nullptr;
  }
  if (!f->TryPassword(password)) return nullptr;
  f->RenewPasswordHash(password);
  return f;
}

Bejelentkezes::Bejelentkezes() {
  std::cout << "======================================\n"
               "========UDVOZLUNK DRUMBELEKEN!========\n"
               "======================================\n";
  LoadFelhasznaloData();
  while (_f == nullptr) {
    std::optional<std::string> v =
        AskWord(std::cin, std::cout, "\nValasszon bejelentkezest vagy regisztraciot (b/r): ",
                [](const std::string& w) { return w == "b" || w == "r"; });
    bool answered = v && (*v == "b" ? RunLogin() : RunRegistration());
    if (!answered) {
      // Input ended before anyone logged in: nothing is saved.
      std::cout << '\n';
      return;
    }
  }
}

Bejelentkezes::~Bejelentkezes() {
  for (Iterator<Felhasznalo*> it = _felhasznalok.Begin(); it != _felhasznalok.End(); ++it)
    delete *it;
}

bool Bejelentkezes::RunLogin() {
  std::cout << "\n=== Bejelentkezes === \n";
  std::optional<std::string> name = AskWord(std::cin, std::cout, "- Felhasznalonev: ", AnyWord);
  if (!name) return false;
  std::cout << "- Jelszo: ";
  std::optional<std::string> password = ReadSecretWord(std::cin, std::cout);
  if (!password) return false;
  _f = Login(*name, *password);
  if (_f == nullptr) std::cout << "Ilyen felhasznalonev jelszo paros nem letezik!\n";
  return true;
}

bool Bejelentkezes::RunRegistration() {
  std::cout << "=== Regisztracio === \n";
  for (;;) {
    std::optional<std::string> name;
    for (;;) {
      name = AskWord(std::cin, std::cout, "- Felhasznalonev: ", FitsDataField);
      if (!name) return false;
      if (FindFelhasznalo(_felhasznalok, *name) == nullptr) break;
      std::cout << kNameTaken;
    }
    std::optional<std::string> password;
    do {
      std::cout << "- Jelszo: ";
      password = ReadSecretWord(std::cin, std::cout);
      if (!password) return false;
    } while (!IsHashablePassword(*password));
    std::optional<std::string> email = AskWord(std::cin, std::cout, "- Email: ", FitsDataField);
    if (!email) return false;
    std::optional<std::string> address = AskWord(std::cin, std::cout, "- Cim: ", FitsDataField);
    if (!address) return false;
    std::optional<std::string> phone =
        AskWord(std::cin, std::cout, "- Telefonszam: ", FitsDataField);
    if (!phone) return false;
    auto* uj = new Felhasznalo(*name, HashPassword(*password), *email, *address, *phone);
    Regisztracio result = Register(uj);
    if (result == Regisztracio::kKesz) return true;
    delete uj;
    // Not written: no account, and the customer chooses again.
    if (result == Regisztracio::kSikertelen) return true;
    // Another run registered the name while this customer typed.
    std::cout << kNameTaken;
  }
}

Bejelentkezes::Regisztracio Bejelentkezes::Register(Felhasznalo* uj) {
  HashPlainPasswords();
  MentesHiba hiba;
  Regisztracio result = RegisterLocked(uj, hiba);
  if (result == Regisztracio::kSikertelen) ReportWriteFailure(hiba);
  return result;
}

Bejelentkezes::Regisztracio Bejelentkezes::RegisterLocked(Felhasznalo* uj, MentesHiba& hiba) {
  MappaZar zar;
  if (!TakeFileAsOnDisk(hiba)) return Regisztracio::kSikertelen;
  if (FindFelhasznalo(_felhasznalok, uj->Name()) != nullptr) return Regisztracio::kFoglalt;
  _felhasznalok.InsertLast(uj);
  if (!WriteFelhasznaloData(hiba)) {
    _felhasznalok.RemoveLast();
    return Regisztracio::kSikertelen;
  }
  _f = uj;
  return Regisztracio::kKesz;
}

Felhasznalo* Bejelentkezes::Login(std::string name, std::string password) {
  ReadAgainIfChanged();
  return LoginFelhasznalo(_felhasznalok, name, password);
}

void Bejelentkezes::LoadFelhasznaloData() {
  if (!_fajl.Read(kUsersFile)) {
    std::cout << MissingFileMessage(kUsersFile) << '\n';
    std::exit(1);
  }
  ParseFelhasznaloData(*_fajl.Text(), _felhasznalok);
}

void Bejelentkezes::SaveFelhasznaloData() {
  HashPlainPasswords();
  MentesHiba hiba;
  if (!SaveLocked(hiba)) ReportWriteFailure(hiba);
}

bool Bejelentkezes::SaveLocked(MentesHiba& hiba) {
  MappaZar zar;
  return TakeFileAsOnDisk(hiba) && WriteFelhasznaloData(hiba);
}

void Bejelentkezes::HashPlainPasswords() {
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
bool Bejelentkezes::TakeFileAsOnDisk(MentesHiba& hiba) {
  if (_fajl.Unchanged(kUsersFile)) return true;
  FajlAllapot now;
  int err = 0;
  if (now.Read(kUsersFile, &err)) {
    TakeRecords(std::move(now));
    return true;
  }
  if (err == ENOENT) return true;  // gone: what the run holds is written
  // A file that is there but cannot be read must not be overwritten with an older copy.
  hiba = {kUsersFile, err};
  return false;
}

bool Bejelentkezes::WriteFelhasznaloData(MentesHiba& hiba) {
  auto text = std::make_shared<const std::string>(FormatFelhasznaloData(_felhasznalok));
  // The same text need not be written, but only over the file this run knows to hold it.
  const std::string* current = _fajl.CurrentText(kUsersFile);
  auto write = [&text](Kimenet& out) { out.Text().append(*text); };
  if (!ReplaceFile(kUsersFile, write, ProgramLemez(), current, &hiba)) return false;
  _fajl.Written(kUsersFile, std::move(text));
  _hashed.clear();
  return true;
}

void Bejelentkezes::ReadAgainIfChanged() {
  if (_fajl.Unchanged(kUsersFile)) return;
  FajlAllapot now;
  if (now.Read(kUsersFile)) TakeRecords(std::move(now));  // else the records held are tried
}

void Bejelentkezes::TakeRecords(FajlAllapot now) {
  Lista<Felhasznalo*> on_disk;
  ParseFelhasznaloData(*now.Text(), on_disk);
  if (_f != nullptr) KeepLoggedIn(on_disk);  // against the file as it was known until now
  UseHashesMade(on_disk);
  for (Iterator<Felhasznalo*> it = _felhasznalok.Begin(); it != _felhasznalok.End(); ++it)
    if (*it != _f) delete *it;
  _felhasznalok = on_disk;
  _fajl = std::move(now);
}

void Bejelentkezes::UseHashesMade(Lista<Felhasznalo*>& on_disk) const {
  if (_hashed.empty()) return;
  for (Iterator<Felhasznalo*> it = on_disk.Begin(); it != on_disk.End(); ++it) {
    if (*it == _f || !(*it)->HoldsPlainPassword()) continue;
    auto hashed = _hashed.find(RecordLine(**it));
    if (hashed != _hashed.end()) **it = hashed->second;
  }
}

void Bejelentkezes::KeepLoggedIn(Lista<Felhasznalo*>& on_disk) const {
  std::optional<std::string> known = KnownLine(_f->Name());
  for (Iterator<Felhasznalo*> it = on_disk.Begin(); it != on_disk.End(); ++it) {
    if ((*it)->Name() != _f->Name()) continue;
    if (known && RecordLine(**it) == *known) {
      delete *it;
      *it = _f;
    }
    break;
  }
}

std::optional<std::string> Bejelentkezes::KnownLine(const std::string& name) const {
  Lista<Felhasznalo*> as_read;
  ParseFelhasznaloData(*_fajl.Text(), as_read);
  const Felhasznalo* read = FindFelhasznalo(as_read, name);
  std::optional<std::string> line =
      read != nullptr ? std::optional(RecordLine(*read)) : std::nullopt;
  for (Iterator<Felhasznalo*> it = as_read.Begin(); it != as_read.End(); ++it) delete *it;
  return line;
}
