// The owner's store: a change refused or failed leaves the files as read, and a command that
// only reads sees files that other runs change as one version of each.

#include "boltadat.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>

#include "bolt_valtozasok.h"
#include "fajlnevek.h"
#include "ideiglenes_mappa.h"
#include "kis_bolt.h"
#include "mappa.h"
#include "rendelesfajl.h"
#include "tele_lemez.h"
#include "tetelfajl.h"

namespace {

// The real disk, except that the orders file cannot be renamed into place: a change of both
// files stops half made after the catalogue's rename, as when a run is killed there.
class FelbeMaradoLemez : public RendszerLemez {
 public:
  int Rename(const std::string& from, const std::string& to) override {
    if (to == kOrdersFile) return EIO;
    return RendszerLemez::Rename(from, to);
  }
};

// The small shop.
class BoltAdatTest : public KisBoltTest {};

TEST_F(BoltAdatTest, ARefusedChangeWritesNothingAndKeepsTheFilesAsRead) {
  BoltAdat owner;
  ino_t catalogue = IdeiglenesMappa::Inode(kCatalogueFile);
  ino_t orders = IdeiglenesMappa::Inode(kOrdersFile);
  auto changed_then_refused = [](BoltTartalom& tartalom) {
    (*tartalom.Tetelek().Begin())->SetQuantity(0);
    tartalom.RendelesekOf({1})[0]->SetPostazas('t');
    return false;
  };
  const unsigned both = kTetelAdat | kRendelesAdat;
  EXPECT_EQ(owner.Change(changed_then_refused, both), MentesEredmeny::kUtkozes);
  EXPECT_EQ(owner.Change(MarkFulfilled(9), both), MentesEredmeny::kUtkozes);
  EXPECT_EQ(IdeiglenesMappa::Inode(kCatalogueFile), catalogue);
  EXPECT_EQ(IdeiglenesMappa::Inode(kOrdersFile), orders);
  EXPECT_EQ(FormatTetelData(owner.GetTetelek()), kCatalogue);
  EXPECT_EQ(WalkedOrders(owner), kOrders);
}

TEST_F(BoltAdatTest, AChangeThatCannotBeWrittenLeavesTheFilesAndTheDataAsRead) {
  TeleLemez full;
  BoltAdat owner(full);
  EXPECT_EQ(owner.Change(MarkFulfilled(2), kRendelesAdat), MentesEredmeny::kHiba);
  EXPECT_EQ(owner.Hiba()._path, kOrdersFile);
  EXPECT_EQ(owner.Hiba()._err, ENOSPC);
  EXPECT_EQ(_dir.Files(), (std::map<std::string, std::string>{{kCatalogueFile, kCatalogue},
                                                              {kOrdersFile, kOrders}}));
  EXPECT_EQ(WalkedOrders(owner), kOrders);
}

// A read that finds a change of several files half made reads the files as the change leaves
// them, never the catalogue of the change with the orders from before it.
TEST_F(BoltAdatTest, AReadNeverPairsTheFilesOfAChangeHalfMade) {
  IdeiglenesMappa::Replace(kCatalogueFile, "t;Bogre;Haztartas;1500;12;\n");
  IdeiglenesMappa::Replace(kOrdersFile, "1;anna;1;h;\nBogre;1;\n");
  const std::string catalogue = "t;Bogre;Haztartas;1500;10;\n";
  const std::string orders = "1;anna;1;h;\nBogre;1;\n2;anna;1;h;\nBogre;2;\n";
  {
    FelbeMaradoLemez half;
    MappaZar zar(half);
    auto text = [](const std::string& content) {
      return [content](Kimenet& out) { out.Text() += content; };
    };
    ASSERT_TRUE(
        CommitFiles({{kCatalogueFile, text(catalogue)}, {kOrdersFile, text(orders)}}, half));
  }
  ASSERT_EQ(IdeiglenesMappa::Read(kCatalogueFile), catalogue);
  ASSERT_NE(IdeiglenesMappa::Read(kOrdersFile), orders);  // the change is half made

  BoltAdat bolt;
  ASSERT_EQ(bolt.Read(kRendelesAdat), MentesEredmeny::kMentve);
  EXPECT_EQ(FormatTetelData(bolt.GetTetelek()), catalogue);
  EXPECT_EQ(WalkedOrders(bolt), orders);
}

}  // namespace
