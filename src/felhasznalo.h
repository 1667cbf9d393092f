#ifndef DRUMBELEK_FELHASZNALO_H_
#define DRUMBELEK_FELHASZNALO_H_

// Customer accounts: the record of one account, and the users file's format.

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "lista.h"

class Szoveg;

// One customer account. The password value is a hash, or plain text from an old users file. A
// hash in a method that cannot be checked here, and the mark of a locked account, match no
// password and are kept as they are.
// A record is a value; its fields never change in place, so copies (every order holds one)
// share them instead of copying five strings each.
class Felhasznalo {
 public:
  Felhasznalo();
  Felhasznalo(std::string name, std::string password, std::string email, std::string address,
              std::string phone);

  const std::string& GetName() const { return _mezok->_name; }
  std::string GetEmail() const { return std::string(_mezok->_email); }
  std::string GetAddress() const { return std::string(_mezok->_address); }
  std::string GetPhone() const { return std::string(_mezok->_phone); }

  // Whether `password`, as typed, is this account's password.
  bool TryPassword(std::string password) const;

  // Whether the password value is plain text that HashPlainPassword would hash.
  bool HoldsPlainPassword() const;
  // Replaces a non-empty plain password value by its hash. A value holding a NUL byte stays
  // as it is: the hash would be of the part before the NUL, a weaker password.
  void HashPlainPassword();

  // Once `password` has passed TryPassword: a hash of another method, of one the library calls
  // legacy, or of another cost than the library's default, is replaced by a fresh hash of
  // `password`, so that the next write of the users file holds that. Returns whether it was.
  bool RenewPasswordHash(const std::string& password);

  // One line of the users file.
  friend std::ostream& operator<<(std::ostream& os, const Felhasznalo& f);
  // Appends that line to `text`.
  void AppendLine(std::string& text) const;
  friend void ParseFelhasznaloData(std::shared_ptr<const Szoveg> text,
                                   Lista<Felhasznalo*>& felhasznalok);

 private:
  // The name is a string of its own, for lookups by reference; the other four fields are views
  // of bytes that whoever holds the fields holds too: a users file's text, or the record's own.
  struct Mezok {
    std::string _name;
    std::string_view _password;
    std::string_view _email;
    std::string_view _address;
    std::string_view _phone;
  };

  explicit Felhasznalo(std::shared_ptr<const Mezok> mezok) : _mezok(std::move(mezok)) {}
  // Fields with bytes of their own.
  static std::shared_ptr<const Mezok> OwnMezok(std::string name, std::string_view password,
                                               std::string_view email, std::string_view address,
                                               std::string_view phone);

  // Copies share the fields, so a new password value goes into fields of this record's own.
  void ReplacePassword(std::string password);

  std::shared_ptr<const Mezok> _mezok;
};

// Appends one record, made with new, for every line of a users file's text. The records hold
// the text, whose bytes their fields are, rather than copies of their fields.
void ParseFelhasznaloData(std::shared_ptr<const Szoveg> text, Lista<Felhasznalo*>& felhasznalok);
void ParseFelhasznaloData(std::string_view text, Lista<Felhasznalo*>& felhasznalok);

// The users file's text for `felhasznalok`, in list order.
std::string FormatFelhasznaloData(const Lista<Felhasznalo*>& felhasznalok);
// Whether `text` is that text, found without making it.
bool AreFelhasznaloLines(const Lista<Felhasznalo*>& felhasznalok, std::string_view text);

// What one pass over a users file's text tells a login, without making its records: the line
// of the first account named `name`, and whether a write of the file would leave the text as it
// is (every line in the form a write gives it, and no plain password that a write hashes).
struct FelhasznaloSor {
  std::optional<std::string_view> _line;  // without its line end; a view of the text
  bool _as_written = true;
};
FelhasznaloSor ScanFelhasznaloData(std::string_view text, std::string_view name);

// The first record named `name` exactly, or null.
Felhasznalo* FindFelhasznalo(const Lista<Felhasznalo*>& felhasznalok, const std::string& name);

#endif  // DRUMBELEK_FELHASZNALO_H_
