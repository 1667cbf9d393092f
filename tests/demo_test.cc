// The demo shop must be usable as it stands: every account could be registered by typing it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "fajl.h"
#include "felhasznalo.h"
#include "konzol.h"
#include "lista_vector.h"

namespace {

// Whether `field` can be given at a registration prompt: one word that a data field takes.
bool IsTypableAnswer(const std::string& field) {
  return !field.empty() && FitsDataField(field) &&
         std::none_of(field.begin(), field.end(),
                      [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
}

// The demo's accounts, freed when the test ends.
class DemoFelhasznalok {
 public:
  DemoFelhasznalok() {
    std::optional<std::string> text = ReadFile(DRUMBELEK_DEMO_DIR "/felhasznalok.dat");
    if (text) ParseFelhasznaloData(*text, _lista);
  }
  ~DemoFelhasznalok() {
    for (Felhasznalo* f : ToVector(_lista)) delete f;
  }
  DemoFelhasznalok(const DemoFelhasznalok&) = delete;
  DemoFelhasznalok& operator=(const DemoFelhasznalok&) = delete;

  std::vector<Felhasznalo*> Accounts() const { return ToVector(_lista); }

 private:
  Lista<Felhasznalo*> _lista;
};

TEST(DemoShop, EveryAccountFieldIsOneWordThatCanBeTyped) {
  DemoFelhasznalok demo;
  ASSERT_FALSE(demo.Accounts().empty());
  for (Felhasznalo* f : demo.Accounts())
    for (const std::string& field : {f->GetName(), f->GetEmail(), f->GetAddress(), f->GetPhone()})
      EXPECT_TRUE(IsTypableAnswer(field)) << f->GetName() << ": \"" << field << '"';
}

// The accounts that the README hands out.
TEST(DemoShop, TheReadmePasswordsLogIn) {
  DemoFelhasznalok demo;
  std::vector<Felhasznalo*> accounts = demo.Accounts();
  ASSERT_EQ(accounts.size(), 2u);
  EXPECT_EQ(accounts[0]->GetName(), "anna");
  EXPECT_TRUE(accounts[0]->TryPassword("anna123"));
  EXPECT_EQ(accounts[1]->GetName(), "bela");
  EXPECT_TRUE(accounts[1]->TryPassword("bela123"));
}

}  // namespace
