// The catalogue and the orders file read ahead while the customer types: what the desk's store
// takes over from it must be what it would have read itself after the login.

#include "eloolvasas.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "adattar.h"
#include "fajlnevek.h"
#include "felhasznalofajl.h"
#include "ideiglenes_mappa.h"
#include "kis_bolt.h"
#include "rendelesfajl.h"
#include "rendelestar.h"
#include "tetelfajl.h"

namespace {

class EloolvasasTest : public KisBoltTest {};

// What a desk's store holds once it has read the files for `vevo` as a run starts, and what it
// leaves in the orders file at the end of the run.
struct Kezdet {
  int _tetelek_hiba = 0;
  int _rendelesek_hiba = 0;
  std::string _katalogus;
  std::string _rendelesek;
  int _maxid = 0;
  std::string _fajl_vegul;

  bool operator==(const Kezdet&) const = default;
};

void PrintTo(const Kezdet& k, std::ostream* os) {
  *os << "{" << k._tetelek_hiba << ", " << k._rendelesek_hiba << ", \"" << k._katalogus << "\", \""
      << k._rendelesek << "\", " << k._maxid << ", \"" << k._fajl_vegul << "\"}";
}

Kezdet StartOfRun(const std::string& vevo, Eloolvasas* elore) {
  FelhasznaloFajl felhasznalok;
  RendelesTar rendelesek;
  Adattar adattar(felhasznalok, rendelesek, elore);
  Kezdet kezdet;
  kezdet._tetelek_hiba = adattar.ReadTetelek();
  kezdet._rendelesek_hiba = adattar.ReadRendelesek(vevo);
  kezdet._katalogus = FormatTetelData(adattar.GetTetelek());
  kezdet._rendelesek = FormatRendelesData(adattar.GetRendelesek(), adattar.GetTetelek());
  kezdet._maxid = adattar.GetMaxID();
  adattar.SaveRendelesek();
  kezdet._fajl_vegul = IdeiglenesMappa::Read(kOrdersFile);
  return kezdet;
}

struct Eset {
  const char* _name;
  const char* _elore_vevo;           // the name the read ahead started with
  std::function<void()> _meanwhile;  // what happens to the files after the read ahead
};

void PrintTo(const Eset& eset, std::ostream* os) { *os << eset._name; }

void Nothing() {}

// Every way the files can have moved on between the read ahead and the login, and a name
// typed that is not the one that logs in.
const Eset kEsetek[] = {
    {"NothingChanged", "anna", Nothing},
    {"ReadForAnotherName", "bela", Nothing},
    {"StockChanged", "anna",
     [] {
       IdeiglenesMappa::Replace(kCatalogueFile,
                                "t;Kave 250g;Elelmiszer;1890;7;\nt;Bogre;Haztartas;1500;12;\n");
     }},
    // A map holds only for the catalogue it was made against: the product became a service, so
    // anna's order is no longer in the writer's form, and the end of the run writes it.
    {"ProductBecameAService", "anna",
     [] {
       IdeiglenesMappa::Replace(kCatalogueFile,
                                "sz;Kave 250g;Elelmiszer;1890;40;\nt;Bogre;Haztartas;1500;12;\n");
     }},
    {"OrderAdded", "anna",
     [] {
       IdeiglenesMappa::Replace(kOrdersFile, std::string(kOrders) + "7;anna;1;p;\nBogre;3;\n");
     }},
    {"BothReplaced", "anna",
     [] {
       IdeiglenesMappa::Replace(kCatalogueFile, "t;Bogre;Haztartas;1500;1;\n");
       IdeiglenesMappa::Replace(kOrdersFile, "5;anna;1;h;\nBogre;1;\n");
     }},
    {"OrdersRemoved", "anna", [] { std::filesystem::remove(kOrdersFile); }},
    {"CatalogueRemoved", "anna", [] { std::filesystem::remove(kCatalogueFile); }},
};

class Valtozas : public EloolvasasTest, public ::testing::WithParamInterface<Eset> {};

TEST_P(Valtozas, TheStoreStartsAsIfItHadReadTheFilesAfterTheLogin) {
  const Eset& eset = GetParam();
  const std::string backup_catalogue = IdeiglenesMappa::Read(kCatalogueFile);
  const std::string backup_orders = IdeiglenesMappa::Read(kOrdersFile);
  auto prepare = [&] {
    IdeiglenesMappa::Replace(kCatalogueFile, backup_catalogue);
    IdeiglenesMappa::Replace(kOrdersFile, backup_orders);
  };

  prepare();
  Eloolvasas elore;
  elore.Start(eset._elore_vevo);
  elore.Wait();
  eset._meanwhile();
  const Kezdet with_read_ahead = StartOfRun("anna", &elore);
  // All of it was taken over, or dropped as stale: nothing is left to hand to anyone else.
  EXPECT_FALSE(elore.TakeTetelek());
  EXPECT_EQ(elore.TakeRendelesek()._allapot.Text(), nullptr);

  prepare();
  eset._meanwhile();
  EXPECT_EQ(with_read_ahead, StartOfRun("anna", nullptr));
}

INSTANTIATE_TEST_SUITE_P(EachChange, Valtozas, ::testing::ValuesIn(kEsetek),
                         [](const ::testing::TestParamInfo<Eset>& info) {
                           return info.param._name;
                         });

TEST_F(EloolvasasTest, WhatWasReadIsHandedOverOnceAndOnlyWhileTheFileIsThatVersion) {
  Eloolvasas elore;
  elore.Start("anna");
  std::unique_ptr<TetelFajl> tetelek = elore.TakeTetelek();
  ASSERT_TRUE(tetelek);
  EXPECT_EQ(tetelek->Allapot().Text()->View(), kCatalogue);
  EXPECT_FALSE(elore.TakeTetelek());

  OlvasottRendelesek rendelesek = elore.TakeRendelesek();
  ASSERT_NE(rendelesek._allapot.Text(), nullptr);
  EXPECT_EQ(rendelesek._allapot.Text()->View(), kOrders);
  ASSERT_NE(rendelesek._terkep, nullptr);
  EXPECT_EQ(rendelesek._vevo, "anna");
  ASSERT_EQ(rendelesek._terkep->GetSajat().size(), 1u);
  EXPECT_EQ(rendelesek._terkep->GetSajat()[0]._id, 1);
  EXPECT_EQ(elore.TakeRendelesek()._allapot.Text(), nullptr);

  // A new read for the same name; the files replaced (with the same bytes) once it is done.
  elore.Start("anna");
  elore.Wait();
  IdeiglenesMappa::Replace(kCatalogueFile, kCatalogue);
  IdeiglenesMappa::Replace(kOrdersFile, kOrders);
  EXPECT_FALSE(elore.TakeTetelek());
  EXPECT_EQ(elore.TakeRendelesek()._allapot.Text(), nullptr);
}

TEST_F(EloolvasasTest, ANameTypedAfterAnotherStartsTheReadAnew) {
  Eloolvasas elore;
  elore.Start("bela");
  elore.Start("bela");  // the same name again: the read under way goes on
  elore.Start("anna");
  OlvasottRendelesek rendelesek = elore.TakeRendelesek();
  ASSERT_NE(rendelesek._terkep, nullptr);
  EXPECT_EQ(rendelesek._vevo, "anna");
  ASSERT_EQ(rendelesek._terkep->GetSajat().size(), 1u);
  EXPECT_EQ(rendelesek._terkep->GetSajat()[0]._id, 1);
}

TEST_F(EloolvasasTest, WithoutAStartOrAFileNothingIsHandedOver) {
  Eloolvasas never_started;
  EXPECT_FALSE(never_started.TakeTetelek());
  EXPECT_EQ(never_started.TakeRendelesek()._allapot.Text(), nullptr);

  std::filesystem::remove(kOrdersFile);
  Eloolvasas elore;
  elore.Start("anna");
  EXPECT_TRUE(elore.TakeTetelek());
  EXPECT_EQ(elore.TakeRendelesek()._allapot.Text(), nullptr);
}

}  // namespace
