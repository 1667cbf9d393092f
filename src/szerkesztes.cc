#include "szerkesztes.h"

#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>

#include "adattar.h"
#include "boltadat.h"
#include "ellenorzes.h"
#include "folyamat.h"
#include "konzol.h"
#include "maganmasolat.h"

namespace {

// Asks on standard error until the answer is i or n; input that ends counts as n.
bool AskYes(std::string_view question) {
  std::optional<std::string> answer = AskWord(
      std::cin, std::cerr, question, [](const std::string& w) { return w == "i" || w == "n"; });
  if (!answer) std::cerr << '\n';
  return answer == "i";
}

void SayUnchanged(const std::string& name) {
  std::cerr << "A " << name << " valtozatlan maradt.\n";
}

// Runs the editor on the copy; false after a message when it could not run or failed. A hangup
// or SIGTERM meanwhile goes on to the editor, which may save or clean up first; once it has
// ended, the signal ends this program too, the copy removed.
bool RunEditor(const std::string& name, MaganMasolat& copy) {
  std::vector<std::string> command = EditorCommand();
  command.push_back(copy.Path());
  Futas futas = RunCommand(command, {SIGHUP, SIGTERM});
  if (futas._atadott_jel != 0) copy.EndBy(futas._atadott_jel);
  if (futas._exec_hiba != 0) {
    std::cerr << "A szerkeszto nem indithato: " << command[0] << " ("
              << std::strerror(futas._exec_hiba) << ")\n";
  } else if (futas.ShellStatus() != 0) {
    std::cerr << "A szerkeszto hibaval allt le (" << futas.ShellStatus() << ").\n";
  } else {
    return true;
  }
  SayUnchanged(name);
  return false;
}

// Edits the copy until its text passes the check; nothing when the owner gives up or a step
// fails, after what was said.
std::optional<std::string> EditUntilSound(const std::string& name, MaganMasolat& copy) {
  for (;;) {
    if (!RunEditor(name, copy)) return std::nullopt;
    std::string why;
    std::optional<std::string> text = copy.ReadBack(why);
    if (!text) {
      std::cerr << why << "\n";
      SayUnchanged(name);
      return std::nullopt;
    }
    std::vector<Problema> problems = CheckDataFile(name, *text);
    if (problems.empty()) return text;
    for (const Problema& problem : problems)
      std::cerr << name << ':' << problem._sor << ": " << problem._leiras << '\n';
    if (!AskYes("Szerkeszti ujra? (i/n): ")) {
      SayUnchanged(name);
      return std::nullopt;
    }
  }
}

}  // namespace

std::vector<std::string> EditorCommand() {
  for (const char* variable : {"VISUAL", "EDITOR"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr) continue;
    std::vector<std::string> words;
    std::string_view rest = value;
    while (!rest.empty()) {
      size_t start = rest.find_first_not_of(" \t");
      if (start == std::string_view::npos) break;
      rest.remove_prefix(start);
      size_t end = std::min(rest.find_first_of(" \t"), rest.size());
      words.emplace_back(rest.substr(0, end));
      rest.remove_prefix(end);
    }
    if (!words.empty()) return words;
  }
  return {"vi"};
}

int EditDataFile(const std::string& name) {
  for (;;) {  // once for every fresh copy
    Adattar adattar;
    const std::string* copied = adattar.ReadForEditing(name);
    if (copied == nullptr) return SayFailure(adattar);
    MaganMasolat copy(name, *copied);
    if (!copy.Error().empty()) {
      std::cerr << copy.Error() << "\n";
      SayUnchanged(name);
      return kNincsMentve;
    }
    std::optional<std::string> text = EditUntilSound(name, copy);
    if (!text) return kNincsMentve;
    if (*text == *copied) {
      std::cout << "A " << name << " nem valtozott.\n";
      return kKesz;
    }
    // An editor that saved nothing (or a slip) would wipe the file: that is asked once more.
    if (text->empty() &&
        !AskYes("A masolat ures, a " + name + " minden sora torlodne. Biztosan menti? (i/n): ")) {
      SayUnchanged(name);
      return kNincsMentve;
    }
    switch (adattar.InstallEdited(name, *text)) {
      case MentesEredmeny::kMentve:
        std::cout << "A " << name << " mentve.\n";
        return kKesz;
      case MentesEredmeny::kHiba:
        return SayFailure(adattar);
      case MentesEredmeny::kUtkozes:
        std::cerr << "A " << name << " idokozben megvaltozott, a modositast nem mentettuk.\n";
        if (!AskYes("Ker friss masolatot? (i/n): ")) return kNincsMentve;
    }
  }
}
