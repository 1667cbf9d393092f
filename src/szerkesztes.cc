#include "szerkesztes.h"

#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>

#include "adatrekordok.h"
#include "boltadat.h"
#include "ellenorzes.h"
#include "folyamat.h"
#include "kiiras.h"
#include "konzol.h"
#include "maganmasolat.h"
#include "osszefesules.h"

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

void SayProblems(const std::string& name, const std::vector<Problema>& problems) {
  for (const Problema& problem : problems)
    std::cerr << name << ':' << problem._sor << ": " << problem._leiras << '\n';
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
    SayProblems(name, problems);
    if (!AskYes("Szerkeszti ujra? (i/n): ")) {
      SayUnchanged(name);
      return std::nullopt;
    }
  }
}

// The owner's edit: the file's text that the copy was made from, and the copy as edited.
struct KeziModositas {
  std::string _alap;
  std::string _sajat;
};

// The owner's edit put onto the file as another run left it: the text, what the merge found,
// and the problems of that text.
struct Atvezetes {
  std::string _szoveg;
  Osszefesules _osszefesules;
  std::vector<Problema> _problemak;

  bool Sound() const { return _osszefesules._utkozesek.empty() && _problemak.empty(); }
};

// The edit put onto `now`, record by record; where it conflicts, `now` stands.
Atvezetes Carry(const std::string& name, const KeziModositas& edit, const std::string& now) {
  Atvezetes carried;
  if (now == edit._alap) {  // only rewritten meanwhile: the edit as it is
    carried._szoveg = edit._sajat;
    return carried;
  }
  carried._osszefesules = Merge(SplitRecords(name, edit._alap), SplitRecords(name, edit._sajat),
                                SplitRecords(name, now), SummedField(name));
  carried._szoveg = JoinRecords(name, carried._osszefesules._rekordok);
  if (carried._osszefesules._utkozesek.empty())
    carried._problemak = CheckDataFile(name, carried._szoveg);
  return carried;
}

// Why an edit that another run overtook was not installed: the records both changed, with both
// values, or the problems the file would have with the edit on it.
void SayOvertaken(const std::string& name, const Atvezetes& carried) {
  if (!carried._osszefesules._utkozesek.empty()) {
    std::cerr << "A " << name << " idokozben megvaltozott ott is, ahol On modositotta:\n";
    for (const Utkozes& utkozes : carried._osszefesules._utkozesek)
      for (const std::string& line : DescribeConflict(name, utkozes))
        std::cerr << "  " << line << '\n';
  } else {
    std::cerr << "A " << name
              << " idokozben megvaltozott, es a modositasaval egyutt hibas lenne:\n";
    SayProblems(name, carried._problemak);
  }
  std::cerr << "A modositast nem mentettuk; a friss masolatban a tobbi modositasa mar benne "
               "van.\n";
}

// The accounts that the edit of the users file from `before` to `after` removes and that orders
// still name; none when the orders file cannot be read.
std::vector<std::string> RemovedWithOrders(const std::string& before, const std::string& after) {
  std::optional<std::string> orders = ReadFile(kOrdersFile);
  return orders ? RemovedAccountsWithOrders(before, after, *orders) : std::vector<std::string>();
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
  std::optional<KeziModositas> overtaken;  // an edit that met a conflict, for the fresh copy
  for (;;) {                               // once for every fresh copy
    BoltAdat bolt;
    const Szoveg* read = bolt.ReadForEditing(name);
    if (read == nullptr) return SayFailure(bolt);
    const std::string base(read->View());
    MaganMasolat copy(name, overtaken ? Carry(name, *overtaken, base)._szoveg : base);
    if (!copy.Error().empty()) {
      std::cerr << copy.Error() << "\n";
      SayUnchanged(name);
      return kNincsMentve;
    }
    std::optional<std::string> text = EditUntilSound(name, copy);
    if (!text) return kNincsMentve;
    if (*text == base) {
      std::cout << "A " << name << " nem valtozott.\n";
      return kKesz;
    }
    // An editor that saved nothing (or a slip) would wipe the file: that is asked once more.
    if (text->empty() &&
        !AskYes("A masolat ures, a " + name + " minden sora torlodne. Biztosan menti? (i/n): ")) {
      SayUnchanged(name);
      return kNincsMentve;
    }
    // The accounts the edit removes and orders still name, said once it is installed.
    std::vector<std::string> orphaned;
    if (name == kUsersFile) orphaned = RemovedWithOrders(base, *text);
    KeziModositas edit{base, *text};
    Atvezetes carried;
    auto merge = [&](const std::string& now) -> std::optional<std::string> {
      carried = Carry(name, edit, now);
      if (!carried.Sound()) return std::nullopt;
      return carried._szoveg;
    };
    switch (bolt.InstallEdited(name, *text, merge)) {
      case MentesEredmeny::kMentve:
        for (const Osszegzes& osszegzes : carried._osszefesules._osszegzesek)
          std::cout << DescribeSum(name, osszegzes) << '\n';
        std::cout << "A " << name << " mentve.\n";
        for (const std::string& user : orphaned)
          std::cerr << name
                    << ": a torolt fiok nevet meg rendeles viseli, uj fiok nem kaphatja meg: "
                    << ForTerminal(user) << '\n';
        return kKesz;
      case MentesEredmeny::kHiba:
        return SayFailure(bolt);
      case MentesEredmeny::kUtkozes:
        SayOvertaken(name, carried);
        if (!AskYes("Ker friss masolatot? (i/n): ")) return kNincsMentve;
        overtaken = std::move(edit);
    }
  }
}
