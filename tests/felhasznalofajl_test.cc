// The users file held by one run, and its registration and save put onto the file as other
// runs or the owner left it.

#include "felhasznalofajl.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "boltadat.h"
#include "fajlnevek.h"
#include "ideiglenes_mappa.h"
#include "jelszo.h"
#include "lista_vector.h"
#include "tele_lemez.h"

namespace {

const char kCatalogue[] = "t;Kave 250g;Elelmiszer;1890;40;\n";

// The users file held by one run while another run or the owner changes it on disk.
class FelhasznaloFajlTest : public ::testing::Test {
 protected:
  static constexpr const char* kAnna = "anna;titok;a@x;Ut_1;061;\n";
  const std::string kBela = "bela;" + HashPassword("korte") + ";b@x;Ut_2;062;\n";

  FelhasznaloFajlTest() {
    IdeiglenesMappa::Replace(kUsersFile, kAnna + kBela);
    IdeiglenesMappa::Replace(kCatalogueFile, kCatalogue);
  }

  IdeiglenesMappa _dir;

  // A desk run that has read the users file.
  static std::unique_ptr<FelhasznaloFajl> Desk(Lemez& lemez = ProgramLemez()) {
    auto desk = std::make_unique<FelhasznaloFajl>(lemez);
    EXPECT_EQ(desk->Read(), 0);
    return desk;
  }
  static void AppendOnDisk(const std::string& line) {
    IdeiglenesMappa::Replace(kUsersFile, IdeiglenesMappa::Read(kUsersFile) + line);
  }
  static std::vector<std::string> NamesOf(const Lista<Felhasznalo*>& felhasznalok) {
    std::vector<std::string> names;
    for (Felhasznalo* f : ToVector(felhasznalok)) names.push_back(f->GetName());
    return names;
  }
  static std::vector<std::string> NamesOnDisk() {
    Lista<Felhasznalo*> on_disk;
    ParseFelhasznaloData(IdeiglenesMappa::Read(kUsersFile), on_disk);
    std::vector<std::string> names = NamesOf(on_disk);
    for (Felhasznalo* f : ToVector(on_disk)) delete f;
    return names;
  }
  static Felhasznalo* Cili() {
    return new Felhasznalo("cili", HashPassword("alma"), "c", "a", "3");
  }
};

TEST_F(FelhasznaloFajlTest, ARegistrationIsAppendedOntoTheFileAsItIsOnDisk) {
  std::unique_ptr<FelhasznaloFajl> desk = Desk();
  AppendOnDisk("dora;x;d@x;Ut_4;064;\n");
  Felhasznalo* cili = Cili();
  ASSERT_EQ(desk->Register(cili), MentesEredmeny::kMentve);
  EXPECT_EQ(desk->GetFelhasznalo(), cili);
  const std::vector<std::string> all = {"anna", "bela", "dora", "cili"};
  EXPECT_EQ(NamesOnDisk(), all);
  EXPECT_EQ(NamesOf(desk->Felhasznalok()), all);
  // The other run's line stays as it was; the plain password read at start is hashed.
  std::string users = IdeiglenesMappa::Read(kUsersFile);
  EXPECT_NE(users.find(kBela + "dora;x;d@x;Ut_4;064;\n"), std::string::npos) << users;
  EXPECT_TRUE(FindFelhasznalo(desk->Felhasznalok(), "anna")->TryPassword("titok"));
  EXPECT_FALSE(users.starts_with(kAnna)) << users;
}

TEST_F(FelhasznaloFajlTest, ANameRegisteredMeanwhileIsTaken) {
  std::unique_ptr<FelhasznaloFajl> desk = Desk();
  AppendOnDisk("cili;x;c@x;Ut_3;063;\n");
  const std::string before = IdeiglenesMappa::Read(kUsersFile);
  std::unique_ptr<Felhasznalo> cili(Cili());
  EXPECT_EQ(desk->Register(cili.get()), MentesEredmeny::kUtkozes);
  EXPECT_EQ(desk->GetFelhasznalo(), nullptr);
  // The other run's account is the one the desk holds now.
  EXPECT_NE(FindFelhasznalo(desk->Felhasznalok(), "cili"), cili.get());
  EXPECT_EQ(NamesOf(desk->Felhasznalok()), (std::vector<std::string>{"anna", "bela", "cili"}));
  EXPECT_EQ(IdeiglenesMappa::Read(kUsersFile), before);
}

TEST_F(FelhasznaloFajlTest, ARegistrationThatCannotBeWrittenLeavesNoAccount) {
  TeleLemez full;
  std::unique_ptr<FelhasznaloFajl> desk = Desk(full);
  const std::string before = IdeiglenesMappa::Read(kUsersFile);
  std::unique_ptr<Felhasznalo> cili(Cili());
  EXPECT_EQ(desk->Register(cili.get()), MentesEredmeny::kHiba);
  EXPECT_EQ(desk->Hiba()._path, kUsersFile);
  EXPECT_EQ(desk->Hiba()._err, ENOSPC);
  EXPECT_EQ(desk->GetFelhasznalo(), nullptr);
  EXPECT_EQ(FindFelhasznalo(desk->Felhasznalok(), "cili"), nullptr);
  EXPECT_EQ(IdeiglenesMappa::Read(kUsersFile), before);
  // No later write carries it.
  full._full = false;
  EXPECT_EQ(desk->Save(), MentesEredmeny::kMentve);
  EXPECT_EQ(NamesOnDisk(), (std::vector<std::string>{"anna", "bela"}));
}

// The owner sets anna's password while a desk run, logged in as bela, holds the users file
// with anna's plain password hashed for its write: the owner's password and the desk's new
// account both land.
TEST_F(FelhasznaloFajlTest, TheOwnersPasswordAndTheDesksWriteBothLand) {
  std::unique_ptr<FelhasznaloFajl> desk = Desk();
  desk->SetFelhasznalo(FindFelhasznalo(desk->Felhasznalok(), "bela"));

  BoltAdat owner;
  const std::string hash = HashPassword("uj_jelszo");
  auto set_password = [&hash](BoltTartalom& tartalom) {
    Felhasznalo* anna = FindFelhasznalo(tartalom.Felhasznalok(), "anna");
    *anna = Felhasznalo("anna", hash, anna->GetEmail(), anna->GetAddress(), anna->GetPhone());
    tartalom.Changed(kFelhasznaloAdat);
    return true;
  };
  ASSERT_EQ(owner.Change(set_password, kFelhasznaloAdat), MentesEredmeny::kMentve);
  EXPECT_EQ(_dir.Files().at(kCatalogueFile), kCatalogue);  // only the users file was written

  ASSERT_EQ(desk->Register(Cili()), MentesEredmeny::kMentve);
  const std::string users = IdeiglenesMappa::Read(kUsersFile);
  EXPECT_TRUE(users.starts_with("anna;" + hash + ";a@x;Ut_1;061;\n" + kBela)) << users;
  EXPECT_EQ(NamesOnDisk(), (std::vector<std::string>{"anna", "bela", "cili"}));
  Felhasznalo* anna = FindFelhasznalo(desk->Felhasznalok(), "anna");
  EXPECT_TRUE(anna->TryPassword("uj_jelszo"));
  EXPECT_FALSE(anna->TryPassword("titok"));
  EXPECT_EQ(desk->GetFelhasznalo(), FindFelhasznalo(desk->Felhasznalok(), "cili"));
}

}  // namespace
