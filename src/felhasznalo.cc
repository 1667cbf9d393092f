#include "felhasznalo.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <span>
#include <vector>

#include "jelszo.h"
#include "sor.h"
#include "szoveg.h"

namespace {

// Whether a write of the users file replaces the stored value `stored` by its hash.
bool IsPlainPasswordToHash(std::string_view stored) {
  return !stored.empty() && IsPlainPassword(stored) && IsHashablePassword(stored);
}

// Whether `line` is one record as AppendLine writes it, less the line end: five fields, each
// ended by ';', and nothing after the last.
bool IsWrittenLine(std::string_view line, std::span<std::string_view, 6> fields) {
  return SplitFields(line, fields) == 5 && line.ends_with(';');
}

}  // namespace

// Even an empty record gets a field block, because the accessors dereference _mezok without
// testing it.
Felhasznalo::Felhasznalo() : _mezok(std::make_shared<const Mezok>()) {}

Felhasznalo::Felhasznalo(std::string name, std::string password, std::string email,
                         std::string address, std::string phone)
    : _mezok(OwnMezok(std::move(name), password, email, address, phone)) {}

std::shared_ptr<const Felhasznalo::Mezok> Felhasznalo::OwnMezok(std::string name,
                                                                std::string_view password,
                                                                std::string_view email,
                                                                std::string_view address,
                                                                std::string_view phone) {
  // Made in place and never moved, so that the views stay on the bytes they were made of.
  struct Sajat {
    std::string _bytes;
    Mezok _mezok;
  };
  auto own = std::make_shared<Sajat>();
  const std::string_view fields[] = {password, email, address, phone};
  for (std::string_view field : fields) own->_bytes.append(field);
  // The views are taken only after all bytes are appended, since growth could move the buffer.
  // With password "ab", email "c@d", an empty address and phone "12", the bytes are "abc@d12" and
  // the views start at 0, 2, 5 and 5.
  Mezok& m = own->_mezok;
  m._name = std::move(name);
  std::string_view bytes = own->_bytes;
  std::string_view* views[] = {&m._password, &m._email, &m._address, &m._phone};
  for (size_t i = 0, at = 0; i < std::size(fields); at += fields[i].size(), ++i)
    *views[i] = bytes.substr(at, fields[i].size());
  // This pointer leads to the fields but shares ownership of the whole Sajat, so the bytes live as
  // long as any record that views them.
  return std::shared_ptr<const Mezok>(own, &own->_mezok);
}

bool Felhasznalo::TryPassword(std::string password) const {
  std::string_view stored = _mezok->_password;
  if (IsPlainPassword(stored)) return !stored.empty() && password == stored;
  if (IsPasswordHash(stored)) return VerifyPassword(password, std::string(stored));
  // A locked account, or a hash that cannot be checked here: no password matches, but the
  // answer takes as long as a check, so that it does not tell such an account from others.
  CheckPasswordOfNoAccount(password);
  return false;
}

bool Felhasznalo::HoldsPlainPassword() const { return IsPlainPasswordToHash(_mezok->_password); }

void Felhasznalo::HashPlainPassword() {
  if (HoldsPlainPassword()) ReplacePassword(HashPassword(std::string(_mezok->_password)));
}

bool Felhasznalo::RenewPasswordHash(const std::string& password) {
  std::string_view stored = _mezok->_password;
  if (!IsPasswordHash(stored) || !IsOutdatedPasswordHash(stored)) return false;
  ReplacePassword(HashPassword(password));
  return true;
}

void Felhasznalo::ReplacePassword(std::string password) {
  const Mezok& m = *_mezok;
  // The old block stays alive until the assignment, so the views passed in are valid while their
  // bytes are copied. Other copies of this record keep the old password value.
  _mezok = OwnMezok(m._name, password, m._email, m._address, m._phone);
}

std::ostream& operator<<(std::ostream& os, const Felhasznalo& f) {
  std::string line;
  f.AppendLine(line);
  return os << line;
}

void Felhasznalo::AppendLine(std::string& text) const {
  const Mezok& m = *_mezok;
  // The name is converted explicitly because all elements of the braced list must have one type.
  for (std::string_view field :
       {std::string_view(m._name), m._password, m._email, m._address, m._phone})
    AppendField(text, field);
  text.push_back('\n');
}

// The fields of all records of one file lie in one block, which the records share: copying a
// record, as every order of a large shop does, then touches one count that stays in the
// cache rather than a count of each record's own. The block holds the text that the fields
// are views of, and is made at its size at once, so that no name is moved as it grows.
void ParseFelhasznaloData(std::shared_ptr<const Szoveg> text, Lista<Felhasznalo*>& felhasznalok) {
  struct Blokk {
    std::shared_ptr<const Szoveg> _text;
    std::vector<Felhasznalo::Mezok> _mezok;
  };
  auto block = std::make_shared<Blokk>();
  block->_text = std::move(text);
  std::string_view all = *block->_text;
  block->_mezok.reserve(static_cast<size_t>(std::count(all.begin(), all.end(), '\n')) + 1);
  SorOlvaso lines(all);
  std::string_view line;
  while (lines.Next(line)) {
    std::string_view fields[5];
    SplitFields(line, fields);
    block->_mezok.push_back({std::string(fields[0]), fields[1], fields[2], fields[3], fields[4]});
  }
  for (const Felhasznalo::Mezok& mezok : block->_mezok)
    felhasznalok.InsertLast(
        new Felhasznalo(std::shared_ptr<const Felhasznalo::Mezok>(block, &mezok)));
}

void ParseFelhasznaloData(std::string_view text, Lista<Felhasznalo*>& felhasznalok) {
  ParseFelhasznaloData(std::make_shared<const Szoveg>(std::string(text)), felhasznalok);
}

std::string FormatFelhasznaloData(const Lista<Felhasznalo*>& felhasznalok) {
  std::string text;
  for (Iterator<Felhasznalo*> it = felhasznalok.Begin(); it != felhasznalok.End(); ++it)
    (*it)->AppendLine(text);
  return text;
}

// Each record's line is cut from the front of `text` in list order, so the same accounts in
// another order do not match. Text left over after the last record also means false, and an empty
// list matches only empty text.
bool AreFelhasznaloLines(const Lista<Felhasznalo*>& felhasznalok, std::string_view text) {
  std::string line;
  for (Iterator<Felhasznalo*> it = felhasznalok.Begin(); it != felhasznalok.End(); ++it) {
    line.clear();
    (*it)->AppendLine(line);
    if (!text.starts_with(line)) return false;
    text.remove_prefix(line.size());
  }
  return text.empty();
}

FelhasznaloSor ScanFelhasznaloData(std::string_view text, std::string_view name) {
  FelhasznaloSor found;
  // A last line without its line end gets one at a write.
  found._as_written = text.empty() || text.ends_with('\n');
  SorOlvaso lines(text);
  std::string_view line;
  while (lines.Next(line)) {
    std::string_view fields[6];
    bool written = IsWrittenLine(line, fields);
    found._as_written = found._as_written && written && !IsPlainPasswordToHash(fields[1]);
    if (!found._line && fields[0] == name) found._line = line;
  }
  return found;
}

Felhasznalo* FindFelhasznalo(const Lista<Felhasznalo*>& felhasznalok, const std::string& name) {
  for (Iterator<Felhasznalo*> it = felhasznalok.Begin(); it != felhasznalok.End(); ++it)
    if ((*it)->GetName() == name) return *it;
  return nullptr;
}
