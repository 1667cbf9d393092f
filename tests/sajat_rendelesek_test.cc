// The desk keeps the orders file as its bytes and only the customer's orders as objects. Whole
// dialogues run on it and on a store that holds every order of the file as an object must
// leave the same screen and the same files: the run's own orders stay the objects it built,
// each cart entry the catalogue entry the customer chose, however the file's lines bind by
// name.

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "adattar.h"
#include "fajlnevek.h"
#include "felhasznalo.h"
#include "felhasznalofajl.h"
#include "ideiglenes_mappa.h"
#include "konzol_csere.h"
#include "menu.h"
#include "minden_rendeles.h"
#include "rendelestar.h"

namespace {

// A shop's three files and the answers of one customer's run.
struct Eset {
  std::string felhasznalok;
  std::string tetelek;
  std::string rendelesek;
  std::string input;
};

// What a run printed and left in its directory.
struct Vege {
  std::string output;
  std::map<std::string, std::string> files;

  bool operator==(const Vege&) const = default;
};

// One run of anna's desk after her login, as the program wires it; with `minden`, on a holder
// of every order of the file as an object in place of the desk's own.
Vege Run(const Eset& eset, bool minden) {
  IdeiglenesMappa dir;
  IdeiglenesMappa::Replace(kUsersFile, eset.felhasznalok);
  IdeiglenesMappa::Replace(kCatalogueFile, eset.tetelek);
  IdeiglenesMappa::Replace(kOrdersFile, eset.rendelesek);
  Vege vege;
  {
    Console console(eset.input);
    FelhasznaloFajl felhasznalok;
    EXPECT_EQ(felhasznalok.Read(), 0);
    Felhasznalo* anna = FindFelhasznalo(felhasznalok.Felhasznalok(), "anna");
    felhasznalok.SetFelhasznalo(anna);
    RendelesTar bajtok;
    MindenRendeles objektumok;
    Adattar adattar(felhasznalok, minden ? static_cast<RendelesTarolo&>(objektumok) : bajtok);
    Menu menu(adattar, anna);
    vege.output = console.Printed();
  }
  vege.files = dir.Files();
  return vege;
}

void ExpectSameRun(const Eset& eset) {
  Vege desk = Run(eset, false);
  Vege reference = Run(eset, true);
  EXPECT_EQ(desk.output, reference.output);
  EXPECT_EQ(desk.files, reference.files);
  if (!(desk == reference))
    ADD_FAILURE() << "users:\n"
                  << eset.felhasznalok << "catalogue:\n"
                  << eset.tetelek << "orders:\n"
                  << eset.rendelesek << "input:\n"
                  << eset.input;
}

// Shops whose names are shared across kinds and categories, with other customers' orders and
// lines not in the writer's form, and dialogues of several visits, made from one seed.
class Generator {
 public:
  explicit Generator(unsigned seed) : _random(seed) {}

  Eset Make() {
    Eset eset;
    eset.felhasznalok = "anna;x;a@x;A utca;1;\nbela;x;b@x;B utca;2;\n";
    eset.tetelek = Catalogue();
    eset.rendelesek = Orders();
    for (int visit = Below(4) + 1; visit > 0; --visit) eset.input += Visit();
    if (Chance(5)) eset.input += "0\n";  // else input ends at the main menu
    return eset;
  }

 private:
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(_random); }
  bool Chance(int in_ten) { return Below(10) < in_ten; }
  template <class T>
  const T& Pick(const std::vector<T>& from) {
    return from[Below(static_cast<int>(from.size()))];
  }

  // Two entries of one name, of both kinds, in two categories, in either order; then others.
  std::string Catalogue() {
    std::vector<std::string> entries = {"sz;Tok;Zene;100;" + Stock() + ";\n",
                                        "t;Tok;Dob;200;" + Stock() + ";\n"};
    if (Chance(5)) std::swap(entries[0], entries[1]);
    for (int extra = Below(4); extra > 0; --extra)
      entries.push_back(std::string(Chance(5) ? "t;" : "sz;") + Pick(kNames) + ";" +
                        Pick(kCategories) + ";" + std::to_string(Below(900) + 1) + ";" + Stock() +
                        ";\n");
    std::string text;
    for (const std::string& entry : entries) text += entry;
    return text;
  }
  std::string Stock() { return std::to_string(Below(5)); }

  std::string Orders() {
    std::string text;
    int id = 0;
    for (int order = Below(5); order > 0; --order) {
      id += Below(3) + (Chance(1) ? 0 : 1);  // now and then an identifier twice
      std::vector<std::string> items;
      for (int item = Below(4); item > 0; --item) items.push_back(ItemLine());
      int count = static_cast<int>(items.size());
      if (Chance(1)) count += Below(3) - 1;  // a count that does not match its lines
      text += std::to_string(id) + ";" + Pick(kUsers) + ";" + std::to_string(count) + ";" +
              Pick(kModes) + ";" + (Chance(1) ? " x" : "") + "\n";
      for (const std::string& item : items) text += item;
      if (Chance(1)) text += "\n";  // a line that is no order
    }
    return text;
  }
  std::string ItemLine() {
    std::string name = Chance(1) ? "Nincs" : Pick(kNames);
    std::string quantity = std::to_string(Below(3) + 1);
    switch (Below(6)) {
      case 0:
        return name + ";" + quantity + ";\n";
      case 1:
        return name + ";" + quantity + ";megj;\n";
      case 2:
        return name + ";" + quantity + ";;\n";
      case 3:
        return name + ";0" + quantity + ";\n";
      case 4:
        return name + ";" + quantity + "\n";
      default:
        return Chance(5) ? "x\n" : name + ";" + quantity + ";megj; tobb\n";
    }
  }

  // One visit from the main menu: a new order, or the list and maybe an order reopened.
  std::string Visit() {
    if (Chance(6)) return "1\n" + EditorSteps() + (Chance(8) ? "4\n" : "0\n");
    std::string visit = "2\n" + std::to_string(Below(4)) + "\n";
    if (Chance(7)) visit += EditorSteps() + (Chance(8) ? "4\n" : "0\n");
    return visit;
  }
  std::string EditorSteps() {
    std::string steps;
    for (int step = Below(4); step > 0; --step) {
      switch (Below(4)) {
        case 0:
        case 1:
          // Category, item and quantity; a comment in case the item is a service (a product's
          // editor takes it as a word it does not know, and draws itself again).
          steps += "1\n" + std::to_string(Below(3) + 1) + "\n" + std::to_string(Below(2) + 1) +
                   "\n" + std::to_string(Below(3)) + "\nmegj\n";
          break;
        case 2:
          steps += "2\n" + std::to_string(Below(3)) + "\n";
          break;
        default:
          steps += std::string("3\n") + (Chance(5) ? "p\n" : "h\n");
          break;
      }
    }
    return steps;
  }

  inline static const std::vector<std::string> kNames = {"Tok", "Dob", "Lant"};
  inline static const std::vector<std::string> kCategories = {"Zene", "Dob", "Haz"};
  inline static const std::vector<std::string> kUsers = {"anna", "anna", "bela", "cecil"};
  inline static const std::vector<std::string> kModes = {"h", "p", "t"};

  std::mt19937 _random;
};

// An order holds the largest identifier: neither store makes a new order, and the files stay.
TEST(SajatRendelesek, NoNewOrderWhenTheLargestIdentifierIsTaken) {
  ExpectSameRun({"anna;x;a@x;A utca;1;\nbela;x;b@x;B utca;2;\n", "t;Tok;Dob;200;3;\n",
                 "2147483647;bela;0;h;\n1;anna;0;h;\n", "1\n1\n1\n1\n4\n0\n"});
}

TEST(SajatRendelesek, GeneratedDialoguesLeaveWhatEveryOrderAsAnObjectLeaves) {
  Generator generator(20270102);
  for (int i = 0; i < 400; ++i) {
    SCOPED_TRACE("dialogue " + std::to_string(i));
    ExpectSameRun(generator.Make());
    if (HasFailure()) break;  // one shop and dialogue to look at is enough
  }
}

}  // namespace
