#include <sys/prctl.h>
#include <sys/resource.h>

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "adattar.h"
#include "bejelentkezes.h"
#include "eloolvasas.h"
#include "felhasznalofajl.h"
#include "konzol.h"
#include "mappa.h"
#include "menu.h"
#include "parancssor.h"
#include "rendelestar.h"

namespace {

constexpr int kHibasHasznalat = 64;  // as sysexits.h has it: 1 to 3 are the data files'
constexpr const char* kUsage = "Hasznalat: drumbelek [-C MAPPA]";

void WriteHelp() {
  std::cout << "drumbelek: a DRUMBELEK bolt rendelo programja; egy futas egy vevot szolgal ki.\n\n"
            << kUsage << "\n\n"
            << kProgramKapcsolokSugo
            << "\nA bolt mappajaban van a felhasznalok.dat, a tetelek.dat es a rendelesek.dat.\n"
               "Kilepesi kod: 0 rendben; 1 hianyzik a felhasznalok.dat (vagy a -C mappaja nem\n"
               "erheto el), 2 a tetelek.dat, 3 a rendelesek.dat; 64 hibas hasznalat.\n";
}

// The command line, before anything is read or written: the exit status when the run ends
// here, nothing when the desk is to open (in the directory of -C, when given).
std::optional<int> TakeWords(const std::vector<std::string>& words) {
  ProgramKapcsolok kapcsolok;
  std::string error;
  if (ParseProgramKapcsolok(words, kapcsolok, error) && kapcsolok._tobbi < words.size())
    error = "Ismeretlen argumentum: " + words[kapcsolok._tobbi];
  if (!error.empty()) {
    std::cerr << error << '\n' << kUsage << '\n';
    return kHibasHasznalat;
  }
  if (kapcsolok._help) {
    WriteHelp();
    return 0;
  }
  if (kapcsolok._version) {
    std::cout << "drumbelek " << kVerzio << '\n';
    return 0;
  }
  if (!EnterMappak(kapcsolok._mappak)) return 1;
  return std::nullopt;
}

// The memory holds what was typed, passwords among it, so it must never reach a core file.
// The hard limit keeps the program itself from raising it again; as the limit does not bind
// a core handed to a program (a pipe in core_pattern), the process is made not dumpable too.
void ForbidCoreDumps() {
  rlimit no_core = {0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

}  // namespace

// The objects of the run. They are never deleted: the process ends right after the run and the
// system takes its memory back at once, while handing every order of a large shop back to the
// allocator one by one would take a good part of the run's time. Kept in a global so that leak
// checkers see it as still in use; only memory that nothing points to is a leak.
Eloolvasas* futo_eloolvasas = nullptr;
FelhasznaloFajl* futo_felhasznalok = nullptr;
RendelesTar* futo_rendelesek = nullptr;
Adattar* futo_adattar = nullptr;
Menu* futo_menu = nullptr;

int main(int argc, char** argv) {
  ForbidCoreDumps();
  if (std::optional<int> status = TakeWords({argv + 1, argv + argc})) return *status;
  UseTerminalInput();
  CleanUpMappa();  // before anything is read: what a killed run left half done
  futo_felhasznalok = new FelhasznaloFajl;  // the users file, which the login works on
  // The catalogue and the orders file are read while the customer types the password.
  futo_eloolvasas = new Eloolvasas;
  Bejelentkezes b(*futo_felhasznalok,
                  [](const std::string& name) { futo_eloolvasas->Start(name); });
  Felhasznalo* felhasznalo = b.CurrentFelhasznalo();
  if (felhasznalo == nullptr) {  // input ended before anyone logged in
    futo_eloolvasas->Wait();
    return 0;
  }
  b.SaveFelhasznaloData();
  // The catalogue and the orders, which the menu works on.
  futo_rendelesek = new RendelesTar;
  futo_adattar = new Adattar(*futo_felhasznalok, *futo_rendelesek, futo_eloolvasas);
  futo_menu = new Menu(*futo_adattar, felhasznalo);
  return 0;
}
