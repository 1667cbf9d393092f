// The owner's store: what a command that only reads sees of files that other runs change.

#include "boltadat.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "fajlnevek.h"
#include "ideiglenes_mappa.h"
#include "mappa.h"
#include "rendelesfajl.h"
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

std::string WalkedOrders(BoltAdat& bolt) {
  std::string orders;
  bolt.ForEachRendeles([&orders](Rendeles& rendeles) {
    orders += FormatRendeles(rendeles);
    return true;
  });
  return orders;
}

// A read that finds a change of several files half made reads the files as the change leaves
// them, never the catalogue of the change with the orders from before it.
TEST(BoltAdatTest, AReadNeverPairsTheFilesOfAChangeHalfMade) {
  IdeiglenesMappa dir;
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
    ASSERT_TRUE(CommitFiles({{kCatalogueFile, text(catalogue)}, {kOrdersFile, text(orders)}},
                            half));
  }
  ASSERT_EQ(IdeiglenesMappa::Read(kCatalogueFile), catalogue);
  ASSERT_NE(IdeiglenesMappa::Read(kOrdersFile), orders);  // the change is half made

  BoltAdat bolt;
  ASSERT_EQ(bolt.Read(kRendelesAdat), MentesEredmeny::kMentve);
  EXPECT_EQ(FormatTetelData(bolt.GetTetelek()), catalogue);
  EXPECT_EQ(WalkedOrders(bolt), orders);
}

}  // namespace
