// Goods are never made or lost: for every item name, the stock in the catalogue file plus the
// quantities of that name in all stored orders stay the same across a run, whatever the
// customer does and wherever the input ends. The files are read here with a plain split at
// ';', independent of the program's own readers.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "futtatas.h"

namespace {

const char kUsers[] =
    "anna;alma;anna@pelda.hu;Fo utca 1;06301111111;\n"
    "bela;korte;bela@pelda.hu;Kis utca 2;06302222222;\n";

const char kCatalogue[] =
    "t;Dob;Hangszer;12000;5;\n"
    "t;Cintanyer;Hangszer;8000;3;\n"
    "t;Pergo;Hangszer;9000;2;\n"
    "sz;Hangolas;Szerviz;3000;10;\n"
    "sz;Berles;Szerviz;1500;4;\n";

// Orders of two users; the last one is fulfilled and cannot be reopened.
const char kOrders[] =
    "1;anna;2;h;\nDob;1;\nHangolas;2;dobhoz;\n"
    "2;bela;1;p;\nCintanyer;1;\n"
    "3;anna;1;p;\nPergo;1;\n"
    "4;bela;2;h;\nDob;2;\nBerles;1;probara;\n"
    "5;anna;1;t;\nCintanyer;1;\n";

// Categories: 1 Hangszer (1 Dob, 2 Cintanyer, 3 Pergo), 2 Szerviz (1 Hangolas, 2 Berles).
const char kDialogue[] =
    "b anna alma\n"
    // Order 6: 2 drums and a tuning, by post, submitted.
    "1 1 1 1 2 1 2 1 1 uj 3 p 4\n"
    // Order 7: 2 cymbals and a drum, dropped.
    "1 1 1 2 2 1 1 1 1 0\n"
    // Order 8: the whole snare stock, then all 3 drums left; the snares deleted again; the
    // whole rental stock; submitted.
    "1 1 1 3 2 1 1 1 3 2 1 1 2 2 4 ketto 4\n"
    // Order 1 reopened: a cymbal added, the drum deleted, submitted.
    "2 1 1 1 2 1 2 1 3 h 4\n"
    // Order 3 reopened: an addition cancelled, then the order dropped.
    "2 2 1 1 1 0 0\n"
    // The fulfilled order 5 is refused.
    "2 2\n"
    // Order 6 reopened: a snare added, the tuning deleted, submitted.
    "2 3 1 1 3 1 2 2 4\n"
    // Order 8 reopened and dropped; then the list left with 0.
    "2 4 0\n"
    "2 0\n"
    "0\n";

// The order identifiers the whole dialogue leaves in the orders file.
const std::vector<int> kIdentifiersAfterDialogue = {1, 2, 4, 5, 6};

// Each order's identifier, in file order.
std::vector<int> Identifiers(const std::string& orders) {
  std::vector<int> identifiers;
  std::vector<std::string_view> lines = Split(orders, '\n');
  for (size_t i = 0; i < lines.size(); ++i) {
    std::vector<std::string_view> order = Split(lines[i], ';');
    identifiers.push_back(static_cast<int>(Number(order.at(0))));
    i += static_cast<size_t>(Number(order.at(2)));
  }
  return identifiers;
}

// Every place the input can end: right after each word, and after the blank or line end
// that follows it.
std::vector<size_t> CutPoints(std::string_view dialogue) {
  std::vector<size_t> cuts;
  for (size_t i = 0; i < dialogue.size(); ++i) {
    bool word_ends =
        dialogue[i] != ' ' && dialogue[i] != '\n' &&
        (i + 1 == dialogue.size() || dialogue[i + 1] == ' ' || dialogue[i + 1] == '\n');
    if (!word_ends) continue;
    cuts.push_back(i + 1);
    if (i + 1 < dialogue.size()) cuts.push_back(i + 2);
  }
  return cuts;
}

// Runs the dialogue up to `cut` on a fresh copy of the shop, checks that nothing was lost,
// and returns the orders file it left.
std::string ExpectStockKept(size_t cut) {
  std::string input(kDialogue, cut);
  SCOPED_TRACE("input up to: ..." + input.substr(input.size() < 40 ? 0 : input.size() - 40));
  Munkakonyvtar dir;
  dir.Write("felhasznalok.dat", kUsers);
  dir.Write("tetelek.dat", kCatalogue);
  dir.Write("rendelesek.dat", kOrders);

  Eredmeny eredmeny = RunProgram({dir.Path()}, input);

  EXPECT_EQ(DescribeWaitStatus(eredmeny._wait_status), "exited with 0") << eredmeny._stderr;
  std::map<std::string, std::string> files = dir.Files();
  EXPECT_EQ(Holdings(files["tetelek.dat"], files["rendelesek.dat"]), Holdings(kCatalogue, kOrders));
  return files["rendelesek.dat"];
}

TEST(StockConservationTest, WholeDialogue) {
  std::string orders = ExpectStockKept(std::string_view(kDialogue).size());
  // The dialogue really went where its comments say.
  EXPECT_EQ(Identifiers(orders), kIdentifiersAfterDialogue);
}

TEST(StockConservationTest, EveryCutOfTheDialogue) {
  for (size_t cut : CutPoints(kDialogue)) {
    ExpectStockKept(cut);
    if (HasFailure()) break;  // one broken cut says enough
  }
}

}  // namespace
