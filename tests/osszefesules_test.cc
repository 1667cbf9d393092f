// The three-way merge of keyed records, on records written short: "A|1|x" is the record of key
// A with the fields A, 1 and x. Each case gives the base, the owner's side and the other side,
// and what merges: the records, the conflicts (a key and the fields both changed, none for the
// records as a whole), and the figures summed.
#include "osszefesules.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// Splits each record at its bars. The key is copied from the first field and also stays there as
// field 0, so in "A|1|x" the 1 is field 1 and the x is field 2, which is how conflicts and sums
// number them.
std::vector<Rekord> R(std::initializer_list<std::string> written) {
  std::vector<Rekord> rekordok;
  for (const std::string& record : written) {
    Rekord rekord;
    // The loop ends only by the break. For "A|1" the first bar is at 1 and gives "A"; from 2 on no
    // bar is found, substr takes the rest, "1", and the break comes before npos + 1 could wrap the
    // start round to 0.
    for (size_t start = 0, bar;; start = bar + 1) {
      bar = record.find('|', start);
      rekord._mezok.push_back(record.substr(start, bar - start));
      if (bar == std::string::npos) break;
    }
    rekord._kulcs = rekord._mezok[0];
    rekordok.push_back(std::move(rekord));
  }
  return rekordok;
}

// The reverse of R, so that expected records can be written as short strings and a failure prints
// them readably.
std::vector<std::string> Written(const std::vector<Rekord>& rekordok) {
  std::vector<std::string> written;
  for (const Rekord& rekord : rekordok) {
    std::string record;
    // The bar is left out while the record is still empty, so the text comes back as R read it
    // only if the first field is not empty, which holds for the records here.
    for (const std::string& field : rekord._mezok) record += (record.empty() ? "" : "|") + field;
    written.push_back(record);
  }
  return written;
}

// A conflict as "key: field field ..." or "key: whole".
std::vector<std::string> Conflicts(const Osszefesules& out) {
  std::vector<std::string> conflicts;
  for (const Utkozes& u : out._utkozesek) {
    std::string conflict = u._kulcs + ":";
    for (size_t field : u._mezok) conflict += " " + std::to_string(field);
    conflicts.push_back(u._mezok.empty() ? conflict + " whole" : conflict);
  }
  return conflicts;
}

// The conflicts and the sums default to none, so a case that expects neither leaves them out. A
// case with sums but no conflicts has to write {} for the conflicts, as the members are filled in
// order.
struct Eset {
  const char* _mit;
  std::vector<Rekord> _alap, _sajat, _masik;
  std::vector<std::string> _rekordok;
  std::vector<std::string> _utkozesek = {};
  std::vector<Osszegzes> _osszegzesek = {};
};

// Each case reads as base, owner's side, other side, then the result. A sum lists the key, the
// field, the owner's value, the other side's move and the outcome: base 10, owner 20 and other
// side 8 give a move of 8 - 10 = -2 and 20 - 2 = 18. Both sides at 8 still give 8 - 2 = 6, as the
// move counts even when the values agree. With one side unchanged no sum is listed.
const std::vector<Eset>& Esetek() {
  static const std::vector<Eset> esetek = {
      {"both changed other fields",
       R({"A|1|x", "B|1|x"}),
       R({"A|2|x", "B|1|x"}),
       R({"A|1|y", "B|1|x"}),
       {"A|2|y", "B|1|x"}},
      {"only the owner changed", R({"A|1"}), R({"A|2"}), R({"A|1"}), {"A|2"}},
      {"only the other side changed", R({"A|1"}), R({"A|1"}), R({"A|3"}), {"A|3"}},
      {"both changed one field alike", R({"A|1|x"}), R({"A|2|x"}), R({"A|2|y"}), {"A|2|y"}},
      {"both changed one field otherwise: the other side's value, and a conflict",
       R({"A|1|x|p"}),
       R({"A|2|x|q"}),
       R({"A|3|y|q"}),
       {"A|3|y|q"},
       {"A: 1"}},
      {"removed by the owner, unchanged on the other side",
       R({"A|1", "B|1"}),
       R({"B|1"}),
       R({"A|1", "B|1"}),
       {"B|1"}},
      {"removed on both sides", R({"A|1", "B|1"}), R({"B|1"}), R({"B|2"}), {"B|2"}},
      {"removed by the owner, changed on the other side: kept as changed, a conflict",
       R({"A|1", "B|1"}),
       R({"B|1"}),
       R({"A|2", "B|1"}),
       {"A|2", "B|1"},
       {"A: whole"}},
      {"changed by the owner, removed on the other side: left out, a conflict",
       R({"A|1", "B|1"}),
       R({"A|2", "B|1"}),
       R({"B|1"}),
       {"B|1"},
       {"A: whole"}},
      {"added on both sides alike",
       R({"A|1"}),
       R({"A|1", "N|5"}),
       R({"A|1", "N|5"}),
       {"A|1", "N|5"}},
      {"added on both sides otherwise: the other side's, a conflict",
       R({"A|1"}),
       R({"A|1", "N|5"}),
       R({"A|1", "N|6"}),
       {"A|1", "N|6"},
       {"N: whole"}},
      {"added on each side: each after the record it follows there",
       R({"A|1", "B|1"}),
       R({"N|0", "A|1", "M|0", "B|1"}),
       R({"A|1", "B|1", "T|0"}),
       {"N|0", "A|1", "M|0", "B|1", "T|0"}},
      {"the owner's order stands when the owner reordered",
       R({"A|1", "B|1", "C|1"}),
       R({"C|1", "A|1", "B|1"}),
       R({"A|1", "B|2", "C|1", "D|1"}),
       {"C|1", "A|1", "B|2", "D|1"}},
      {"the other side's order stands otherwise",
       R({"A|1", "B|1", "C|1"}),
       R({"A|2", "B|1", "C|1"}),
       R({"C|1", "A|1", "B|1"}),
       {"C|1", "A|2", "B|1"}},
      {"a stock moved on the other side while the owner set it",
       R({"A|x|10"}),
       R({"A|x|20"}),
       R({"A|x|8"}),
       {"A|x|18"},
       {},
       {{"A", 2, 20, -2, 18}}},
      {"a stock set alike on both sides: the other side's moves are on top",
       R({"A|x|10"}),
       R({"A|x|8"}),
       R({"A|x|8"}),
       {"A|x|6"},
       {},
       {{"A", 2, 8, -2, 6}}},
      {"a stock moved on one side only",
       R({"A|x|10", "B|x|10"}),
       R({"A|x|20", "B|x|10"}),
       R({"A|x|10", "B|x|7"}),
       {"A|x|20", "B|x|7"}},
      {"a stock that is no whole number is no sum",
       R({"A|x|10"}),
       R({"A|x|20"}),
       R({"A|x|8 db"}),
       {"A|x|8 db"},
       {"A: 2"}},
      {"a sum stays within the int range",
       R({"A|x|0"}),
       R({"A|x|2147483647"}),
       R({"A|x|5"}),
       {"A|x|2147483647"},
       {},
       {{"A", 2, INT_MAX, 5, INT_MAX}}},
      {"only the summed field sums",
       R({"A|1|10"}),
       R({"A|2|10"}),
       R({"A|3|10"}),
       {"A|3|10"},
       {"A: 1"}},
      {"a key twice, changed by the owner only: the owner's whole",
       R({"A|1", "A|2"}),
       R({"A|1"}),
       R({"A|1", "A|2"}),
       {"A|1"}},
      {"a key twice, changed on both sides: a conflict, the other side's",
       R({"A|1", "A|2"}),
       R({"A|1"}),
       R({"A|1", "A|3"}),
       {"A|1", "A|3"},
       {"A: whole"}},
      {"a key twice on the other side only",
       R({"A|1"}),
       R({"A|2"}),
       R({"A|1", "A|1"}),
       {"A|1", "A|1"},
       {"A: whole"}},
      {"fields added on one side and changed on the other: as a whole",
       R({"A|1"}),
       R({"A|1|x"}),
       R({"A|2"}),
       {"A|2"},
       {"A: whole"}},
      {"conflicts said in the owner's order",
       R({"A|1", "B|1"}),
       R({"B|2", "A|2"}),
       R({"A|3", "B|3"}),
       {"B|3", "A|3"},
       {"B: 1", "A: 1"}},
  };
  return esetek;
}

TEST(OsszefesulesTest, MergesAsTheCaseSays) {
  for (const Eset& eset : Esetek()) {
    // All cases run in one loop, so this is what names the failing one.
    SCOPED_TRACE(eset._mit);
    // The 2 is the number of the field that sums. Records with only a key and one field have no
    // such field, so differing changes to them end as conflicts.
    Osszefesules out = Merge(eset._alap, eset._sajat, eset._masik, 2);
    EXPECT_EQ(Written(out._rekordok), eset._rekordok);
    EXPECT_EQ(Conflicts(out), eset._utkozesek);
    EXPECT_EQ(out._osszegzesek, eset._osszegzesek);
  }
}

// A conflict carries the records of its key from each of the three, for the owner to see.
TEST(OsszefesulesTest, AConflictHoldsTheRecordsOfEachSide) {
  // Two changes in one merge: A is removed by the owner but changed on the other side, which
  // conflicts, while B is changed by the owner only, which merges quietly.
  Osszefesules out = Merge(R({"A|1", "B|1"}), R({"B|2"}), R({"A|3", "B|1"}));
  // An assertion that stops the test, because the next line indexes the first conflict.
  ASSERT_EQ(out._utkozesek.size(), 1u);
  const Utkozes& u = out._utkozesek[0];
  EXPECT_EQ(Written(u._alap), std::vector<std::string>{"A|1"});
  // The owner removed A, so that side has no record to show; the empty list is how a removal
  // appears in a conflict.
  EXPECT_TRUE(u._sajat.empty());
  EXPECT_EQ(Written(u._masik), std::vector<std::string>{"A|3"});
  // The other side's A|3 is kept despite the removal, and B|2 comes from the owner.
  EXPECT_EQ(Written(out._rekordok), (std::vector<std::string>{"A|3", "B|2"}));
}

}  // namespace
