/*
 * Runs the console reading functions on string streams and compares what each call returns, the
 * prompts it wrote and the characters it left unread. The prompt count shows how many answers were
 * refused, and the unread rest shows exactly where a read stopped. Rest() empties the stream, so a
 * test looks at it only after everything else it checks on that stream. InputEnded() is expected
 * to be true only after a read that got nothing, not after an answer that the end of the input
 * closed.
 */
#include "konzol.h"

#include <gtest/gtest.h>

#include <climits>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

namespace {

// What a read has left in the stream, whatever the stream's state.
std::string Rest(std::istream& in) {
  // The iterators go to the buffer past the stream's state flags, so text left behind a failed
  // read is still seen. They consume it: a second call gives "".
  return std::string(std::istreambuf_iterator<char>(in.rdbuf()), {});
}

std::string Repeated(const std::string& text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

const std::string kPrompt = "Szam: ";

// One dialogue with its expected outcome. Both bounds are admissible. `prompts` is the number of
// refused answers plus one: "12abc 3\n" in [1, 5] refuses 12, then "abc", and takes 3, so it is 3.
struct NumberCase {
  std::string input;
  int lo;
  int hi;
  std::optional<int> value;
  int prompts;
  // A number ends at its last digit and what follows stays: "7 8\n" gives 7 and leaves " 8\n".
  std::string rest;
  bool ended;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NumberCase. PrintToString escapes line ends and tabs in the input.
void PrintTo(const NumberCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(c.input) << " in [" << c.lo << ", " << c.hi << "]";
}

class AskNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(AskNumberTest, Answer) {
  const NumberCase& c = GetParam();
  std::istringstream in(c.input);
  std::ostringstream out;
  std::optional<int> value = AskNumber(in, out, kPrompt, c.lo, c.hi);
  EXPECT_EQ(value, c.value);
  EXPECT_EQ(out.str(), Repeated(kPrompt, c.prompts));
  EXPECT_EQ(InputEnded(in), c.ended);
  EXPECT_EQ(Rest(in), c.rest);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, AskNumberTest,
    ::testing::Values(
        NumberCase{"5\n", 0, 10, 5, 1, "\n", false},
        NumberCase{"x 5", 0, 10, 5, 2, "", false},
        NumberCase{"x 5\n", 0, 10, 5, 2, "\n", false},
        NumberCase{"xyz12 5\n", 0, 10, 5, 2, "\n", false},  // the whole word goes
        NumberCase{"- 5\n", 0, 10, 5, 2, "\n", false},
        NumberCase{"+a 5\n", 0, 10, 5, 2, "\n", false},
        NumberCase{"--5 3\n", 0, 10, 3, 2, "\n", false},
        NumberCase{"+7\n", 0, 10, 7, 1, "\n", false},
        NumberCase{"-7\n", -10, 10, -7, 1, "\n", false},
        NumberCase{"12abc 3\n", 0, 20, 12, 1, "abc 3\n", false},
        NumberCase{"12abc 3\n", 1, 5, 3, 3, "\n", false},
        NumberCase{"5x\n", 0, 10, 5, 1, "x\n", false},
        NumberCase{"7 8\n", 0, 10, 7, 1, " 8\n", false},
        NumberCase{"11 -1 0\n", 0, 10, 0, 3, "\n", false},
        NumberCase{"  \n\t 4\n", 0, 10, 4, 1, "\n", false},
        NumberCase{"99999999999 2\n", 0, 10, 2, 2, "\n", false},
        NumberCase{"99999999999999999999999 2\n", INT_MIN, INT_MAX, 2, 2, "\n", false},
        NumberCase{"2147483648 2\n", INT_MIN, INT_MAX, 2, 2, "\n", false},
        NumberCase{"2147483647\n", INT_MIN, INT_MAX, INT_MAX, 1, "\n", false},
        NumberCase{"-2147483648\n", INT_MIN, INT_MAX, INT_MIN, 1, "\n", false},
        NumberCase{"-2147483649 0\n", INT_MIN, INT_MAX, 0, 2, "\n", false},
        NumberCase{"007\n", 0, 10, 7, 1, "\n", false},
        NumberCase{"", 0, 10, std::nullopt, 1, "", true},
        NumberCase{"  \n\t ", 0, 10, std::nullopt, 1, "", true},
        NumberCase{"-\n", 0, 10, std::nullopt, 2, "", true},
        NumberCase{"abc", 0, 10, std::nullopt, 2, "", true},
        NumberCase{"11", 0, 10, std::nullopt, 2, "", true},
        NumberCase{"5", 0, 10, 5, 1, "", false}),
    [](const ::testing::TestParamInfo<NumberCase>& info) {
      // The inputs hold characters that a test name may not have, so a case is named by its
      // position. A row put in the middle renames those after it.
      return "Case" + std::to_string(info.index);
    });
// clang-format on

TEST(AskNumber, AfterTheEndEveryReadEndsAtOnce) {
  std::istringstream in("");
  std::ostringstream out;
  EXPECT_EQ(AskNumber(in, out, kPrompt, 0, 10), std::nullopt);
  // A call at the end still prints its one prompt but does not ask again, so two calls make two
  // prompts.
  EXPECT_EQ(AskNumber(in, out, kPrompt, 0, 10), std::nullopt);
  EXPECT_EQ(out.str(), Repeated(kPrompt, 2));
  EXPECT_TRUE(InputEnded(in));
}

// The digits run up to the end of the input, yet 5 counts as an answer. Only the second call,
// which finds nothing, reports the end.
TEST(AskNumber, AnswerClosedByTheEndThenTheNextReadEnds) {
  std::istringstream in("5");
  std::ostringstream out;
  EXPECT_EQ(AskNumber(in, out, kPrompt, 0, 10), 5);
  EXPECT_FALSE(InputEnded(in));
  EXPECT_EQ(AskNumber(in, out, kPrompt, 0, 10), std::nullopt);
  EXPECT_TRUE(InputEnded(in));
}

TEST(AskNumber, BrokenStreamEndsAtOnce) {
  std::istringstream in("5\n");
  // The characters are still in the buffer, but a bad stream can deliver none of them. The call
  // must give up after one prompt instead of asking for ever.
  in.setstate(std::ios::badbit);
  std::ostringstream out;
  EXPECT_EQ(AskNumber(in, out, kPrompt, 0, 10), std::nullopt);
  EXPECT_EQ(out.str(), kPrompt);
}

bool IsY(const std::string& w) { return w == "y"; }

TEST(AskWord, RepeatsUntilAdmissible) {
  // "x" and "Y" are refused, the test being case-sensitive, and "y" is taken at the third prompt.
  std::istringstream in("x Y y z\n");
  std::ostringstream out;
  EXPECT_EQ(AskWord(in, out, "? ", IsY), "y");
  EXPECT_EQ(out.str(), "? ? ? ");
  EXPECT_EQ(Rest(in), " z\n");
}

TEST(AskWord, WordClosedByTheEndIsAnAnswer) {
  std::istringstream in("  y");
  std::ostringstream out;
  EXPECT_EQ(AskWord(in, out, "? ", IsY), "y");
  EXPECT_FALSE(InputEnded(in));
  EXPECT_EQ(out.str(), "? ");
}

TEST(AskWord, InputEnds) {
  for (const char* input : {"", " \n\t", "x z\n"}) {
    std::istringstream in(input);
    std::ostringstream out;
    EXPECT_EQ(AskWord(in, out, "? ", IsY), std::nullopt) << input;
    EXPECT_TRUE(InputEnded(in)) << input;
  }
}

TEST(AskWord, SemicolonAnswersAreRefusedByFitsDataField) {
  // White space splits this into "a;b", ";" and "c": two refusals, three prompts.
  std::istringstream in("a;b ; c\n");
  std::ostringstream out;
  EXPECT_EQ(AskWord(in, out, "- Email: ", FitsDataField), "c");
  EXPECT_EQ(out.str(), Repeated("- Email: ", 3));
}

TEST(FitsDataField, TheSemicolonBreaksAField) {
  EXPECT_TRUE(FitsDataField(""));
  EXPECT_TRUE(FitsDataField("Fo utca 1."));
  EXPECT_FALSE(FitsDataField(";"));
  EXPECT_FALSE(FitsDataField("a;"));
}

TEST(FitsDataField, ControlCharactersAndOverlongTextAreRefused) {
  struct Case {
    std::string text;
    bool fits;
  };
  // The limits are tried from both sides: 0x1f is refused and the space after it fits, "~" fits
  // and 0x7f after it is refused, and one character more than kMaxFieldLength is too many.
  const Case cases[] = {
      {"anna\x1b[K", false},  // shows as "anna" on a terminal
      {std::string("a\0b", 3), false},
      {"\x01", false},
      {"\x1f", false},
      {"a\x7f", false},
      {"a\tb", false},
      {"a\rb", false},
      {" ", true},
      {"~", true},
      {"\xc3\xa1rvizturo", true},  // bytes above 127 are text, not control
      {"\x80\xff", true},
      // The C1 controls as UTF-8 writes them, U+0080-U+009F: \xc2\x9b is a terminal's CSI.
      {"anna\xc2\x9b[K", false},
      {"\xc2\x80", false},
      {"a\xc2\x9f", false},
      {"\xc2\xa0", true},   // U+00A0 and on are text
      {"\xc2\x7f", false},  // 127 after a lone \xc2
      {"\xc2", true},
      {"\x9b", true},          // a lone byte of 0x80-0x9f is no UTF-8 control
      {"\xc3\x9b", true},      // U+00DB, its second byte in 0x80-0x9f
      {"\xe2\x80\x9c", true},  // U+201C
      {std::string(kMaxFieldLength, 'x'), true},
      {std::string(kMaxFieldLength + 1, 'x'), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FitsDataField(c.text), c.fits) << ::testing::PrintToString(c.text);
}

TEST(AskWord, ControlAndOverlongAnswersAreRefusedByFitsDataField) {
  // The long word must be refused as one answer. If its tail came back as a further word, there
  // would be more than three prompts.
  std::istringstream in("anna\x1b[K " + std::string(5000, 'x') + " " +
                        std::string(kMaxFieldLength, 'y') + " z\n");
  std::ostringstream out;
  EXPECT_EQ(AskWord(in, out, "? ", FitsDataField), std::string(kMaxFieldLength, 'y'));
  EXPECT_EQ(out.str(), "? ? ? ");
  EXPECT_EQ(Rest(in), " z\n");
}

bool IsHOrP(char c) { return c == 'h' || c == 'p'; }

TEST(AskChar, FirstNonBlankCharacterUntilAdmissible) {
  // A refusal costs one character, not the word: "H" is refused and the "p" right behind it is the
  // next answer.
  std::istringstream in("  Hp\n");
  std::ostringstream out;
  EXPECT_EQ(AskChar(in, out, "(h/p): ", IsHOrP), 'p');
  EXPECT_EQ(out.str(), Repeated("(h/p): ", 2));
  EXPECT_EQ(Rest(in), "\n");
}

TEST(AskChar, TheRestOfTheWordStaysPending) {
  std::istringstream in("hx\n");
  std::ostringstream out;
  EXPECT_EQ(AskChar(in, out, "(h/p): ", IsHOrP), 'h');
  EXPECT_EQ(Rest(in), "x\n");
}

TEST(AskChar, InputEnds) {
  // "xP" is refused twice, once for each character, before the end is met.
  for (const char* input : {"", "\n ", "xP"}) {
    std::istringstream in(input);
    std::ostringstream out;
    EXPECT_EQ(AskChar(in, out, "(h/p): ", IsHOrP), std::nullopt) << input;
    EXPECT_TRUE(InputEnded(in)) << input;
  }
}

TEST(ReadWord, WordsAndTheEnd) {
  std::istringstream in(" egy\tketto\n");
  EXPECT_EQ(ReadWord(in), "egy");
  EXPECT_EQ(ReadWord(in), "ketto");
  EXPECT_FALSE(InputEnded(in));
  EXPECT_EQ(ReadWord(in), std::nullopt);
  EXPECT_TRUE(InputEnded(in));
}

// The "y" closes the overlong word, so a tail left in the stream would show up in the second read
// instead of "next".
TEST(ReadWord, KeepsTheStartOfAnOverlongWordAndDropsTheRest) {
  const std::string huge(3 * 1000 * 1000, 'x');
  std::istringstream in(huge + "y next\n");
  EXPECT_EQ(ReadWord(in), std::string(kMaxKeptWordLength, 'x'));
  EXPECT_EQ(ReadWord(in), "next");
  EXPECT_EQ(Rest(in), "\n");
}

TEST(ReadWord, OverlongWordClosedByTheEndIsStillAnAnswer) {
  std::istringstream in("  " + std::string(kMaxKeptWordLength * 3, 'x'));
  EXPECT_EQ(ReadWord(in), std::string(kMaxKeptWordLength, 'x'));
  EXPECT_FALSE(InputEnded(in));
  EXPECT_EQ(ReadWord(in), std::nullopt);
  EXPECT_TRUE(InputEnded(in));
}

TEST(ReadWord, EveryByteButWhiteSpaceBelongsToTheWord) {
  // The length is given because the text holds a zero byte, at which a plain C string would end
  // after four characters.
  const std::string word("a\x01\x1b\x7f\0\xff;b", 8);
  std::istringstream in("\v\f\r " + word + "\r\nrest");
  EXPECT_EQ(ReadWord(in), word);
  EXPECT_EQ(Rest(in), "\r\nrest");
}

TEST(ReadWord, BrokenStreamGivesNothing) {
  std::istringstream in("word\n");
  in.setstate(std::ios::badbit);
  EXPECT_EQ(ReadWord(in), std::nullopt);
  EXPECT_TRUE(InputEnded(in));
}

// A prompt must be on the screen before the read waits for its answer.
TEST(ReadWord, FlushesTheTiedPromptBeforeReading) {
  // Flushing an ostream calls sync() of its buffer, so counting those calls counts the flushes.
  struct Screen : std::stringbuf {
    int flushes = 0;
    int sync() override {
      ++flushes;
      return 0;
    }
  } screen;
  std::ostream out(&screen);
  std::istringstream in("x");
  // Formatted input flushes the tied stream first, through the istream's sentry. A read taken
  // straight from the buffer would skip that and could leave the prompt unseen.
  in.tie(&out);
  EXPECT_EQ(ReadWord(in), "x");
  EXPECT_EQ(screen.flushes, 1);
}

// A string stream is no terminal, so the secret is read like any other word, up to the white
// space. `out` serves both calls and must stay empty even when the input has ended.
TEST(ReadSecretWord, NotATerminalReadsAWordAndPrintsNothing) {
  std::istringstream in("titok maradek\n");
  std::ostringstream out;
  EXPECT_EQ(ReadSecretWord(in, out), "titok");
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(Rest(in), " maradek\n");
  std::istringstream empty("");
  EXPECT_EQ(ReadSecretWord(empty, out), std::nullopt);
  EXPECT_EQ(out.str(), "");
}

}  // namespace
