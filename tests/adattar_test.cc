// The shop's data held by one run and its changes put onto the files as other runs left them:
// the desk's visits and the owner's changes side by side in one directory.

#include "adattar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>

#include "bolt_valtozasok.h"
#include "boltadat.h"
#include "fajlnevek.h"
#include "helyben.h"
#include "ideiglenes_mappa.h"
#include "jelszo.h"
#include "kis_bolt.h"
#include "lista_vector.h"
#include "minden_rendeles.h"
#include "rendelesfajl.h"
#include "szoveg.h"
#include "tele_lemez.h"
#include "tetelfajl.h"

namespace {

// The small shop.
class AdattarTest : public KisBoltTest {};

// One desk run's data, read as a run starts.
class Futas {
 public:
  // With `vevo`, the desk of that customer, which holds only the customer's orders as objects;
  // without, a desk of anna's on a holder of every order as an object, the plain reference.
  explicit Futas(Lemez& lemez = ProgramLemez(), const char* vevo = nullptr)
      : _felhasznalok(lemez),
        _rendelesek(vevo != nullptr ? std::unique_ptr<RendelesTarolo>(new RendelesTar)
                                    : std::make_unique<MindenRendeles>()),
        _adattar(_felhasznalok, *_rendelesek, lemez) {
    EXPECT_EQ(_adattar.ReadTetelek(), 0);
    EXPECT_EQ(_adattar.ReadRendelesek(vevo != nullptr ? vevo : "anna"), 0);
  }

  Adattar& Data() { return _adattar; }
  Rendeles* Order(int id) {
    for (Rendeles* rendeles : ToVector(_adattar.GetRendelesek()))
      if (rendeles->GetID() == id) return rendeles;
    return nullptr;
  }
  // What the run holds, as the files would hold it.
  std::string Orders() {
    return FormatRendelesData(_adattar.GetRendelesek(), _adattar.GetTetelek());
  }
  std::string Catalogue() { return FormatTetelData(_adattar.GetTetelek()); }

  // Puts `quantity` of the first entry named `name` into the cart, as the editor does.
  void Take(Rendeles& rendeles, std::string_view name, int quantity) {
    for (Tetel* entry : ToVector(_adattar.GetTetelek())) {
      if (entry->GetName() != name) continue;
      entry->SetQuantity(entry->GetQuantity() - quantity);
      Termek* cart_entry = new Termek(*entry);
      cart_entry->SetQuantity(quantity);
      rendeles.AddTetel(cart_entry);
      return;
    }
    ADD_FAILURE() << "no " << name;
  }
  // A new order of anna's with `quantity` of `name` in it.
  Rendeles* NewOrder(int id, std::string_view name, int quantity) {
    Rendeles* rendeles = new Rendeles(id, Felhasznalo("anna", "", "", "", ""),
                                      &_adattar.GetTetelek(), true, &_adattar.GetKategoriak());
    Take(*rendeles, name, quantity);
    return rendeles;
  }

 private:
  FelhasznaloFajl _felhasznalok;
  std::unique_ptr<RendelesTarolo> _rendelesek;
  Adattar _adattar;
};

RendelesValtozas New(Rendeles* rendeles) { return {RendelesValtozas::kUj, rendeles, 0, "", ""}; }

// The reopened order `rendeles`, before the visit changes it.
RendelesValtozas Reopened(Rendeles& rendeles, RendelesValtozas::Fajta fajta) {
  return {fajta, &rendeles, rendeles.GetID(), rendeles.GetFelhasznalo().GetName(),
          FormatRendeles(rendeles)};
}

// One change of the shop owner's, on the catalogue and the orders.
MentesEredmeny OwnerChange(const BoltValtozas& change, Lemez& lemez = ProgramLemez()) {
  BoltAdat owner(lemez);
  return owner.Change(change, kTetelAdat | kRendelesAdat);
}

TEST_F(AdattarTest, TheShopMarkingAnOpenOrderFulfilledGivesTheDeskTheConflict) {
  Futas desk;
  Rendeles& order = *desk.Order(1);
  RendelesValtozas change = Reopened(order, RendelesValtozas::kModositott);
  desk.Take(order, "Bogre", 3);

  EXPECT_EQ(OwnerChange(MarkFulfilled(1)), MentesEredmeny::kMentve);
  const std::string marked = "1;anna;1;t;\nKave 250g;2;\n2;bela;1;p;\nBogre;1;\n";
  EXPECT_EQ(IdeiglenesMappa::Read(kOrdersFile), marked);

  EXPECT_EQ(desk.Data().CommitVisit(change), MentesEredmeny::kUtkozes);
  // Neither the desk's order nor its stock; the owner's mark stays.
  EXPECT_EQ(IdeiglenesMappa::Read(kOrdersFile), marked);
  EXPECT_EQ(IdeiglenesMappa::Read(kCatalogueFile), kCatalogue);
  // The desk holds the files as they are, for its next visit.
  EXPECT_EQ(desk.Orders(), marked);
  EXPECT_EQ(desk.Catalogue(), kCatalogue);
}

TEST_F(AdattarTest, TheShopsChangeAndTheDesksNewOrderBothLand) {
  Futas desk;
  Rendeles* order = desk.NewOrder(3, "Kave 250g", 5);

  auto restock_and_mark = [](BoltTartalom& tartalom) {
    Tetel* coffee = *tartalom.Tetelek().Begin();
    coffee->SetQuantity(coffee->GetQuantity() + 10);
    tartalom.RendelesekOf({2})[0]->SetPostazas('t');
    tartalom.Changed(kTetelAdat);
    tartalom.Changed(kRendelesAdat);
    return true;
  };
  EXPECT_EQ(OwnerChange(restock_and_mark), MentesEredmeny::kMentve);

  EXPECT_EQ(desk.Data().CommitVisit(New(order)), MentesEredmeny::kMentve);
  EXPECT_EQ(IdeiglenesMappa::Read(kCatalogueFile),
            "t;Kave 250g;Elelmiszer;1890;45;\nt;Bogre;Haztartas;1500;12;\n");
  const std::string both =
      "1;anna;1;h;\nKave 250g;2;\n2;bela;1;t;\nBogre;1;\n3;anna;1;h;\nKave 250g;5;\n";
  EXPECT_EQ(IdeiglenesMappa::Read(kOrdersFile), both);
  EXPECT_EQ(desk.Orders(), both);
}

// Another run took the new order's identifier and the largest one too, while the desk's visit
// went on: the order is not made, nothing is written, and no later new order is tried.
TEST_F(AdattarTest, ANewOrderThatCanGetNoIdentifierOfItsOwnIsNotMade) {
  for (const char* vevo : {static_cast<const char*>(nullptr), "anna"}) {
    SCOPED_TRACE(vevo != nullptr ? "the desk's store" : "every order an object");
    IdeiglenesMappa::Replace(kOrdersFile, kOrders);
    Futas desk(ProgramLemez(), vevo);
    Rendeles* order = desk.NewOrder(3, "Bogre", 1);
    const std::string taken = std::string(kOrders) + "3;bela;0;h;\n2147483647;bela;0;p;\n";
    IdeiglenesMappa::Replace(kOrdersFile, taken);
    EXPECT_EQ(desk.Data().CommitVisit(New(order)), MentesEredmeny::kHiba);
    EXPECT_EQ(desk.Data().HibaLepese(), HibasLepes::kAzonosito);
    EXPECT_EQ(desk.Data().Hiba()._path, kOrdersFile);
    EXPECT_EQ(desk.Data().GetMaxID(), INT_MAX);
    EXPECT_EQ(IdeiglenesMappa::Read(kOrdersFile), taken);
    EXPECT_EQ(IdeiglenesMappa::Read(kCatalogueFile), kCatalogue);
    EXPECT_EQ(desk.Catalogue(), kCatalogue);  // the mug is back on the shelf
  }
}

// Only a file that is not there at all counts as gone; see the runs under faults for one that
// is there but cannot be read.
TEST_F(AdattarTest, FilesThatHaveGoneAreWrittenAgainFromWhatTheRunHolds) {
  Futas desk;
  Rendeles* order = desk.NewOrder(3, "Bogre", 1);
  std::filesystem::remove(kCatalogueFile);
  std::filesystem::remove(kOrdersFile);
  EXPECT_EQ(desk.Data().CommitVisit(New(order)), MentesEredmeny::kMentve);
  EXPECT_EQ(IdeiglenesMappa::Read(kCatalogueFile),
            "t;Kave 250g;Elelmiszer;1890;40;\nt;Bogre;Haztartas;1500;11;\n");
  EXPECT_EQ(IdeiglenesMappa::Read(kOrdersFile), std::string(kOrders) + "3;anna;1;h;\nBogre;1;\n");
}

// A desk visit of each kind, as the editor leaves it.
struct Latogatas {
  const char* _name;
  RendelesValtozas (*_make)(Futas& desk);
};

void PrintTo(const Latogatas& visit, std::ostream* os) { *os << visit._name; }

const Latogatas kVisits[] = {
    {"NewOrder", [](Futas& desk) { return New(desk.NewOrder(3, "Kave 250g", 5)); }},
    {"ReopenedAndChanged",
     [](Futas& desk) {
       Rendeles& order = *desk.Order(1);
       RendelesValtozas change = Reopened(order, RendelesValtozas::kModositott);
       desk.Take(order, "Bogre", 2);
       order.SetPostazas('p');
       return change;
     }},
    {"ReopenedAndDropped",
     [](Futas& desk) {
       Rendeles& order = *desk.Order(1);
       RendelesValtozas change = Reopened(order, RendelesValtozas::kTorolt);
       desk.Take(order, "Bogre", 1);
       order.ReturnStock();
       return change;
     }},
};

// Each kind of visit, with the orders file as this run read it (false) or changed by the
// shop meanwhile (true), so that the commit merges.
class FailedVisit : public AdattarTest,
                    public ::testing::WithParamInterface<std::tuple<Latogatas, bool>> {};

TEST_P(FailedVisit, IsUndoneSoThatNoLaterWriteCarriesAnyOfIt) {
  const auto& [visit, changed_meanwhile] = GetParam();
  TeleLemez disk;
  disk._full = false;
  Futas desk(disk);
  RendelesValtozas change = visit._make(desk);
  if (changed_meanwhile) {
    ASSERT_EQ(OwnerChange(MarkFulfilled(2)), MentesEredmeny::kMentve);
  }
  const std::map<std::string, std::string> files = _dir.Files();

  disk._full = true;
  EXPECT_EQ(desk.Data().CommitVisit(change), MentesEredmeny::kHiba);
  EXPECT_EQ(desk.Data().Hiba()._err, ENOSPC);
  EXPECT_EQ(_dir.Files(), files);
  // As before the visit: the stock a dropped order gave back is not given back.
  EXPECT_EQ(desk.Orders(), kOrders);
  EXPECT_EQ(desk.Catalogue(), kCatalogue);

  disk._full = false;
  EXPECT_EQ(desk.Data().CommitVisit(RendelesValtozas()), MentesEredmeny::kMentve);
  EXPECT_EQ(desk.Data().SaveRendelesek(), MentesEredmeny::kMentve);
  EXPECT_EQ(_dir.Files(), files);
}

INSTANTIATE_TEST_SUITE_P(EachVisit, FailedVisit,
                         ::testing::Combine(::testing::ValuesIn(kVisits), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<FailedVisit::ParamType>& info) {
                           return std::string(std::get<0>(info.param)._name) +
                                  (std::get<1>(info.param) ? "_FileChangedMeanwhile" : "");
                         });

// Orders files with lines not in the writer's form around and within anna's orders, which a
// desk that holds only anna's orders as objects must write as one that holds every order does.
const char* const kOddOrders[] = {
    kOrders,
    "1;anna;1;h;\nKave 250g;2;\n\n2;bela;1;p;\nBogre;1;\n",
    "2;bela;2;p;\nBogre;1\n1;anna;1;h;\nKave 250g;2;\n",
    "1;anna;2;h;\nKave 250g;2;\nIsmeretlen;1;x;\n2;bela;1;p;\nBogre;01;\n5;anna;1;h;\nBogre;1;",
    "2;bela;1;p;\nBogre;1;\n1;anna;1;h;\nKave 250g;2;",
};

// A visit of each kind, with the file as read or changed by the shop meanwhile (the order of
// the visit marked fulfilled too: a conflict), committed and the run ended.
class DeskOfOneCustomer
    : public AdattarTest,
      public ::testing::WithParamInterface<std::tuple<Latogatas, const char*, int>> {
 protected:
  // What the files hold and what the commit answered, for a desk of `vevo` (or of every order).
  std::pair<MentesEredmeny, std::map<std::string, std::string>> Run(const char* vevo) {
    const auto& [visit, orders, marked] = GetParam();
    IdeiglenesMappa::Replace(kCatalogueFile, kCatalogue);
    IdeiglenesMappa::Replace(kOrdersFile, orders);
    Futas desk(ProgramLemez(), vevo);
    RendelesValtozas change = visit._make(desk);
    if (marked != 0) {
      EXPECT_EQ(OwnerChange(MarkFulfilled(marked)), MentesEredmeny::kMentve);
    }
    MentesEredmeny result = desk.Data().CommitVisit(change);
    EXPECT_EQ(desk.Data().CommitVisit(RendelesValtozas()), MentesEredmeny::kMentve);
    EXPECT_EQ(desk.Data().SaveRendelesek(), MentesEredmeny::kMentve);
    return {result, _dir.Files()};
  }
};

TEST_P(DeskOfOneCustomer, WritesTheFilesAsARunHoldingEveryOrder) {
  auto every_order = Run(nullptr);
  auto own_orders = Run("anna");
  EXPECT_EQ(own_orders.first, every_order.first);
  EXPECT_EQ(own_orders.second, every_order.second);
}

std::string DeskCaseName(const ::testing::TestParamInfo<DeskOfOneCustomer::ParamType>& info) {
  const auto& [visit, orders, marked] = info.param;
  auto file = std::find(std::begin(kOddOrders), std::end(kOddOrders), orders);
  return std::string(visit._name) + "_File" + std::to_string(file - std::begin(kOddOrders)) +
         "_Marked" + std::to_string(marked);
}

INSTANTIATE_TEST_SUITE_P(EachVisit, DeskOfOneCustomer,
                         ::testing::Combine(::testing::ValuesIn(kVisits),
                                            ::testing::ValuesIn(kOddOrders),
                                            ::testing::Values(0, 2, 1)),
                         DeskCaseName);

// After its write a desk holds what it wrote without a copy: a file gone since is written again
// from it, and one another run changed since is merged with, as by a run holding every order.
TEST_F(AdattarTest, ADesksSecondVisitGoesOntoTheFileAsItsFirstLeftIt) {
  for (bool removed : {true, false}) {
    std::map<std::string, std::string> files[2];
    for (const char* vevo : {static_cast<const char*>(nullptr), "anna"}) {
      IdeiglenesMappa::Replace(kCatalogueFile, kCatalogue);
      IdeiglenesMappa::Replace(kOrdersFile, std::string(kOrders) + "\n");
      Futas desk(ProgramLemez(), vevo);
      EXPECT_EQ(desk.Data().CommitVisit(New(desk.NewOrder(3, "Bogre", 1))),
                MentesEredmeny::kMentve);
      if (removed) {
        std::filesystem::remove(kOrdersFile);
      } else {
        EXPECT_EQ(OwnerChange(MarkFulfilled(3)), MentesEredmeny::kMentve);
      }
      EXPECT_EQ(desk.Data().CommitVisit(New(desk.NewOrder(4, "Kave 250g", 1))),
                MentesEredmeny::kMentve);
      EXPECT_EQ(desk.Data().SaveRendelesek(), MentesEredmeny::kMentve);
      files[vevo != nullptr] = _dir.Files();
    }
    EXPECT_EQ(files[1], files[0]) << (removed ? "removed" : "changed");
  }
}

// An editor rewrites the orders file in place just as a desk writes it from the text it read:
// the desk's file is not put in place, the editor's stays as it left it, and the next visit goes
// onto that.
TEST_F(AdattarTest, AnOrdersFileRewrittenInPlaceAsTheDeskWritesItKeepsTheEditorsText) {
  std::string orders = kOrders;
  for (int id = 3; id < 1000; ++id) orders += std::to_string(id) + ";bela;1;p;\nBogre;1;\n";
  IdeiglenesMappa::Replace(kOrdersFile, orders);
  const std::string edited = "1;anna;1;h;\nKave 250g;2;\n";
  HelybenIroLemez editor(kOrdersFile, edited);
  Futas desk(editor, "anna");
  EXPECT_EQ(desk.Data().CommitVisit(New(desk.NewOrder(1000, "Bogre", 1))), MentesEredmeny::kHiba);
  EXPECT_TRUE(editor.Done());
  EXPECT_EQ(desk.Data().Hiba()._path, kOrdersFile);
  EXPECT_EQ(desk.Data().Hiba()._err, kOlvasasKozbenValtozott);
  EXPECT_EQ(_dir.Files(), (std::map<std::string, std::string>{{kCatalogueFile, kCatalogue},
                                                              {kOrdersFile, edited}}));

  EXPECT_EQ(desk.Data().CommitVisit(New(desk.NewOrder(1000, "Bogre", 1))), MentesEredmeny::kMentve);
  EXPECT_EQ(IdeiglenesMappa::Read(kOrdersFile), edited + "1000;anna;1;h;\nBogre;1;\n");
  EXPECT_EQ(IdeiglenesMappa::Read(kCatalogueFile),
            "t;Kave 250g;Elelmiszer;1890;40;\nt;Bogre;Haztartas;1500;11;\n");
}

// A visit that changes no order leaves a file holding the run's own write as it is, even when
// the catalogue gave an item of it another kind meanwhile, as a run holding every order does.
TEST_F(AdattarTest, AVisitWithoutAChangeLeavesTheRunsOwnWrite) {
  std::map<std::string, std::string> files[2];
  for (const char* vevo : {static_cast<const char*>(nullptr), "anna"}) {
    IdeiglenesMappa::Replace(kCatalogueFile, kCatalogue);
    IdeiglenesMappa::Replace(kOrdersFile, kOrders);
    Futas desk(ProgramLemez(), vevo);
    EXPECT_EQ(desk.Data().CommitVisit(New(desk.NewOrder(3, "Bogre", 1))), MentesEredmeny::kMentve);
    IdeiglenesMappa::Replace(kCatalogueFile, "sz;Bogre;Haztartas;1500;11;\n");
    EXPECT_EQ(desk.Data().ReadTetelek(), 0);
    EXPECT_EQ(desk.Data().CommitVisit(RendelesValtozas()), MentesEredmeny::kMentve);
    EXPECT_EQ(desk.Data().SaveRendelesek(), MentesEredmeny::kMentve);
    files[vevo != nullptr] = _dir.Files();
  }
  EXPECT_EQ(files[1], files[0]);
}

TEST_F(AdattarTest, AMissingFileIsSaidAsSuch) {
  std::filesystem::remove(kOrdersFile);
  FelhasznaloFajl felhasznalok;
  RendelesTar rendelesek;
  Adattar desk(felhasznalok, rendelesek);
  EXPECT_EQ(desk.ReadTetelek(), 0);
  EXPECT_EQ(desk.ReadRendelesek("anna"), ENOENT);
  BoltAdat owner;
  EXPECT_EQ(owner.Change(MarkFulfilled(1), kRendelesAdat), MentesEredmeny::kHiba);
  EXPECT_EQ(owner.Hiba()._path, kOrdersFile);
  EXPECT_EQ(owner.Hiba()._err, ENOENT);
}

}  // namespace
