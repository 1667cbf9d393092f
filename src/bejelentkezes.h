#ifndef DRUMBELEK_BEJELENTKEZES_H_
#define DRUMBELEK_BEJELENTKEZES_H_

// The opening dialogue of the desk: a customer logs in or registers.

#include <functional>
#include <string>

#include "felhasznalo.h"
#include "felhasznalofajl.h"

// The login manager: the login and registration dialogue on the console, over the users file's
// holder, which reads and writes the file and owns the records.
class Bejelentkezes {
 public:
  // What the run may start once a customer's name is known, while the password is still to come.
  using NevIsmert = std::function<void(const std::string& name)>;

  // Prints the banner, loads the users file and runs the dialogue until a customer is logged
  // in or registered; the holder then has that account as the run's own. When input ends
  // first, CurrentFelhasznalo() stays null. Each name typed to log in, and each name a
  // registration accepts, goes to `nev_ismert` (when given) before the password is asked.
  explicit Bejelentkezes(FelhasznaloFajl& felhasznalok, NevIsmert nev_ismert = nullptr);
  Bejelentkezes(const Bejelentkezes&) = delete;
  Bejelentkezes& operator=(const Bejelentkezes&) = delete;

  Felhasznalo* CurrentFelhasznalo() const { return _f; }

  // The account named `name` if `password` is its password, else null; see
  // FelhasznaloFajl::LogIn.
  // The users file is read again first if it has changed since this run read it, so that an
  // account registered meanwhile at another terminal can log in.
  Felhasznalo* Login(std::string name, std::string password);

  // Writes the users file, with the directory locked, as this run's changes onto the file as
  // it is on disk: plain passwords hashed, and this run's own account. A failure is reported
  // on standard error once the lock is released, and the file stays as it was.
  void SaveFelhasznaloData();

 private:
  void LoadFelhasznaloData();
  void RunDialogue();
  // One login attempt or one registration; false when input has ended.
  bool RunLogin();
  bool RunRegistration();

  FelhasznaloFajl& _felhasznalok;
  NevIsmert _nev_ismert;
  Felhasznalo* _f = nullptr;
};

#endif  // DRUMBELEK_BEJELENTKEZES_H_
