/*
 * Runs the console dialogue that ends with a logged-in account, a new account, or end of input.
 * The constructor starts it, and the users file is loaded before the first question. Login and
 * registration both leave their result in _f, and the main loop repeats while that is null. Their
 * bool result says only whether input is still open, not whether an account was obtained.
 */
#include "bejelentkezes.h"

#include <cstdlib>
#include <iostream>
#include <optional>
#include <utility>

#include "fajl.h"
#include "fajlnevek.h"
#include "jelszo.h"
#include "konzol.h"

namespace {

constexpr const char* kNameTaken = "Ilyen felhasznalonevvel mar letezik felhasznalo!\n";

bool AnyWord(const std::string&) { return true; }

}  // namespace

Bejelentkezes::Bejelentkezes(FelhasznaloFajl& felhasznalok, NevIsmert nev_ismert)
    : _felhasznalok(felhasznalok), _nev_ismert(std::move(nev_ismert)) {
  // Runs last, once the members are initialised, so construction blocks until the dialogue is
  // over.
  RunDialogue();
}

void Bejelentkezes::RunDialogue() {
  std::cout << "======================================\n"
               "========UDVOZLUNK DRUMBELEKEN!========\n"
               "======================================\n";
  LoadFelhasznaloData();
  while (_f == nullptr) {
    std::optional<std::string> v =
        AskWord(std::cin, std::cout, "\nValasszon bejelentkezest vagy regisztraciot (b/r): ",
                [](const std::string& w) { return w == "b" || w == "r"; });
    // An empty v short-circuits to false. A wrong password at "b" gives true with _f still null,
    // so the b/r question comes again.
    bool answered = v && (*v == "b" ? RunLogin() : RunRegistration());
    if (!answered) {
      // Input ended before anyone logged in: nothing is saved.
      std::cout << '\n';
      return;
    }
  }
}

bool Bejelentkezes::RunLogin() {
  std::cout << "\n=== Bejelentkezes === \n";
  std::optional<std::string> name = AskWord(std::cin, std::cout, "- Felhasznalonev: ", AnyWord);
  if (!name) return false;
  // An empty std::function would throw when called, hence the test.
  if (_nev_ismert) _nev_ismert(*name);
  std::cout << "- Jelszo: ";
  std::optional<std::string> password = ReadSecretWord(std::cin, std::cout);
  if (!password) return false;
  _f = Login(*name, *password);
  // Also runs after a failed login, passing null.
  _felhasznalok.SetFelhasznalo(_f);
  if (_f == nullptr) std::cout << "Ilyen felhasznalonev jelszo paros nem letezik!\n";
  return true;
}

bool Bejelentkezes::RunRegistration() {
  std::cout << "=== Regisztracio === \n";
  // Another round starts from the name, and all the other answers are asked again.
  for (;;) {
    std::optional<std::string> name;
    for (;;) {
      name = AskWord(std::cin, std::cout, "- Felhasznalonev: ", FitsDataField);
      if (!name) return false;
      // An early check that spares the customer the remaining questions; Register can still refuse
      // the name later.
      if (!_felhasznalok.IsNameTaken(*name)) break;
      std::cout << kNameTaken;
    }
    if (_nev_ismert) _nev_ismert(*name);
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
    MentesEredmeny result = _felhasznalok.Register(uj);
    if (result == MentesEredmeny::kMentve) {
      _f = uj;
      return true;
    }
    // Only a kMentve result leaves the object with the holder, so on every other result it is
    // freed here.
    delete uj;
    // Not written: no account, and the customer chooses again.
    if (result == MentesEredmeny::kHiba) {
      ReportWriteFailure(_felhasznalok.Hiba());
      // True with _f null leads back to the b/r question.
      return true;
    }
    // Another run registered the name, or an order of it was stored, while this customer typed.
    std::cout << kNameTaken;
  }
}

Felhasznalo* Bejelentkezes::Login(std::string name, std::string password) {
  _felhasznalok.Refresh();
  return _felhasznalok.LogIn(name, password);
}

void Bejelentkezes::LoadFelhasznaloData() {
  if (_felhasznalok.Read() != 0) {
    std::cout << MissingFileMessage(kUsersFile) << '\n';
    // Ends the whole process from inside the constructor, so no caller sees a half-finished
    // dialogue.
    std::exit(1);
  }
}

void Bejelentkezes::SaveFelhasznaloData() {
  // Results other than kHiba pass silently.
  if (_felhasznalok.Save() == MentesEredmeny::kHiba) ReportWriteFailure(_felhasznalok.Hiba());
}
