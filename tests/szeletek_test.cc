#include "szeletek.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "ideiglenes_mappa.h"

namespace {

// What reached a sink, piece by piece, and whether each piece lay inside `old`.
struct Fogado {
  std::string_view old;
  std::string text = "";
  std::vector<bool> inside_old = {};

  int Take(std::string_view piece) {
    text.append(piece);
    inside_old.push_back(piece.data() >= old.data() &&
                         piece.data() + piece.size() <= old.data() + old.size());
    return 0;
  }
};

TEST(SzeletekTest, PutsRangesAndNewPiecesTogetherInOrder) {
  std::string_view old = "0123456789";
  Szeletek szeletek(old);
  szeletek.Keep(0, 3);
  szeletek.Add("ab");
  szeletek.Keep(5, 2);
  szeletek.Keep(7, 1);  // goes on where the last range ended
  szeletek.Add("");
  szeletek.Keep(3, 0);
  szeletek.Add("c");
  szeletek.KeepRest(9);
  EXPECT_EQ(szeletek.Text(), "012ab567c9");
  EXPECT_EQ(szeletek.Size(), szeletek.Text().size());
  EXPECT_FALSE(szeletek.IsRegi());
}

TEST(SzeletekTest, TheWholeOldTextKeptInPiecesIsTheOldText) {
  std::string_view old = "abcdef";
  Szeletek szeletek(old);
  szeletek.Keep(0, 2);
  szeletek.KeepRest(2);
  EXPECT_TRUE(szeletek.IsRegi());
  EXPECT_TRUE(Szeletek("").IsRegi());
  Szeletek shorter(old);
  shorter.Keep(0, 5);
  EXPECT_FALSE(shorter.IsRegi());
}

TEST(SzeletekTest, ALongRangeReachesTheSinkUncopiedAndShortPiecesGathered) {
  std::string old(200 * 1024, 'x');
  old[0] = 'a';
  Szeletek szeletek(old);
  szeletek.Keep(0, 10);
  szeletek.Add("new");
  szeletek.KeepRest(10);
  Fogado fogado{old};
  Kimenet out([&fogado](std::string_view piece) { return fogado.Take(piece); });
  szeletek.Write(out);
  EXPECT_EQ(out.Finish(), 0);
  EXPECT_EQ(fogado.text, old.substr(0, 10) + "new" + old.substr(10));
  // The short range and the new text went as one gathered piece, the long range as itself.
  EXPECT_EQ(fogado.inside_old, (std::vector<bool>{false, true}));
}

TEST(SzeletekTest, NothingIsSentAfterTheSinksFirstFailure) {
  std::string old(100 * 1024, 'x');
  Szeletek szeletek(old);
  szeletek.KeepRest(0);
  szeletek.Add("tail");
  szeletek.Keep(0, 70 * 1024);
  int calls = 0;
  Kimenet out([&calls](std::string_view) {
    ++calls;
    return ENOSPC;
  });
  szeletek.Write(out);
  EXPECT_EQ(out.Finish(), ENOSPC);
  EXPECT_EQ(calls, 1);
}

// The slices of a file's own text, changed in the middle and at the end, go through the same
// temporary file and rename as any write, and the file then holds the new text whole.
TEST(SzeletekTest, ReplacesAFileThroughItsTemporaryFile) {
  IdeiglenesMappa mappa;
  std::string old;
  for (int i = 0; i < 20000; ++i) old += std::to_string(i) + ";anna;0;h;\n";
  IdeiglenesMappa::Replace("rendelesek.dat", old);
  Szeletek szeletek(old);
  szeletek.Keep(0, 100000);
  szeletek.Add("changed;\n");
  szeletek.KeepRest(100010);
  szeletek.Add("20000;bela;0;p;\n");
  ASSERT_TRUE(ReplaceFile("rendelesek.dat", [&szeletek](Kimenet& out) { szeletek.Write(out); }));
  EXPECT_EQ(IdeiglenesMappa::Read("rendelesek.dat"), szeletek.Text());
  EXPECT_EQ(mappa.Files().size(), 1u);  // no temporary file left
}

}  // namespace
