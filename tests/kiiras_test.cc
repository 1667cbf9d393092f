// Text of the data files as the owner's program puts it out: no byte that a terminal takes for
// a control reaches it, UTF-8 letters do, and a tab-separated field is never split.
#include "kiiras.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Eset {
  std::string _szoveg;
  std::string _kiirva;
};

TEST(ForTerminal, ShowsEveryControlAsItsBytes) {
  const Eset cases[] = {
      {"Bogre", "Bogre"},
      {"", ""},
      {"Bogre\x1b]0;x\x07", "Bogre\\x1b]0;x\\x07"},  // would rename the window
      {"a\tb\nc\rd", "a\\x09b\\x0ac\\x0dd"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"a\x7f", "a\\x7f"},
      // C1 controls as UTF-8 writes them, and as bare bytes that start no character.
      {"Ut\xc2\x9b[2J", "Ut\\xc2\\x9b[2J"},
      {"\xc2\x80\xc2\x9f", "\\xc2\\x80\\xc2\\x9f"},
      {"Ut\x9b[2J", "Ut\\x9b[2J"},
      {"\x80", "\\x80"},
      // Letters of UTF-8 stay, their bytes in 0x80-0x9f too.
      {"F\xc5\x91 utca \xc3\x9b \xe2\x80\x9cx\xe2\x80\x9d \xf0\x9f\x8e\xb8",
       "F\xc5\x91 utca \xc3\x9b \xe2\x80\x9cx\xe2\x80\x9d \xf0\x9f\x8e\xb8"},
      {"\xc2\xa0", "\xc2\xa0"},
      // Bytes above 0x9f that start no character are no control of any terminal's.
      {"caf\xe9", "caf\xe9"},
      {"\xc3", "\xc3"},
      // A character cut short, or written too long, is no character: its bytes count alone.
      {"\xe2\x80", "\xe2\\x80"},
      {"\xc0\x9b", "\xc0\\x9b"},
      {"\xe0\x82\x9b", "\xe0\\x82\\x9b"},
      {"\xed\xa0\x80", "\xed\xa0\\x80"},
      {"\xc2\x1b", "\xc2\\x1b"},
      // A backslash is text.
      {"a\\b", "a\\b"},
  };
  for (const Eset& c : cases)
    EXPECT_EQ(ForTerminal(c._szoveg), c._kiirva) << ::testing::PrintToString(c._szoveg);
}

TEST(LinesForTerminal, KeepsTheLineEnds) {
  EXPECT_EQ(LinesForTerminal("a\x1b\nb\n\nc\x9b"), "a\\x1b\nb\n\nc\\x9b");
  EXPECT_EQ(LinesForTerminal("\n"), "\n");
  EXPECT_EQ(LinesForTerminal(""), "");
}

TEST(ForTsv, WritesTabsLineEndsAndBackslashesSoThatNoFieldSplits) {
  const Eset cases[] = {
      {"Kave 250g", "Kave 250g"},
      {"a\tb", "a\\tb"},
      {"a\nb", "a\\nb"},
      {"a\\tb", "a\\\\tb"},  // a backslash and a t, not a tab
      {"\\", "\\\\"},
      {"\t\n\\", "\\t\\n\\\\"},
      {"\x1b\r\xc2\x9b", "\x1b\r\xc2\x9b"},  // for a script: the bytes as they are
  };
  for (const Eset& c : cases)
    EXPECT_EQ(ForTsv(c._szoveg), c._kiirva) << ::testing::PrintToString(c._szoveg);
}

}  // namespace
