/*
 * Checks the helpers that read and write lines of semicolon-closed fields: turning text into an
 * int, recognising plain numbers, splitting a line, walking a text line by line and appending
 * fields. The number reader runs once per entry of a parameter table, while the other tests loop
 * over local tables or call the helper directly. The two number helpers are also checked against
 * each other, and the line cases all go through one collecting function that drains a fresh
 * reader.
 */
#include "sor.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

struct ParseIntCase {
  std::string text;
  int value;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ParseIntCase. Without it, a failing case would be shown as the raw bytes of the struct.
void PrintTo(const ParseIntCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.text); }

class ParseIntTest : public ::testing::TestWithParam<ParseIntCase> {};

TEST_P(ParseIntTest, AsAtoiButSaturated) {
  EXPECT_EQ(ParseInt(GetParam().text), GetParam().value) << "'" << GetParam().text << "'";
}

// Only one sign is taken and a digit must follow it at once, so "+-3" and "- 3" both give 0.
// Values just past the int range stick to the nearer limit: "2147483648" gives 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseIntTest,
    ::testing::Values(ParseIntCase{"", 0}, ParseIntCase{"  42", 42}, ParseIntCase{"+7", 7},
                      ParseIntCase{"-7", -7}, ParseIntCase{"12abc", 12}, ParseIntCase{"abc", 0},
                      ParseIntCase{"2147483647", INT_MAX}, ParseIntCase{"2147483648", INT_MAX},
                      ParseIntCase{"-2147483648", INT_MIN}, ParseIntCase{"-2147483649", INT_MIN},
                      ParseIntCase{"\t\n5", 5}, ParseIntCase{"\v\f\r 8", 8}, ParseIntCase{"007", 7},
                      ParseIntCase{"-0", 0}, ParseIntCase{"+", 0}, ParseIntCase{"-", 0},
                      ParseIntCase{"+-3", 0}, ParseIntCase{"- 3", 0}, ParseIntCase{"3 4", 3},
                      ParseIntCase{"120 Ft", 120}, ParseIntCase{"1\r", 1},
                      ParseIntCase{"99999999999", INT_MAX}, ParseIntCase{"-99999999999", INT_MIN},
                      // Far beyond 64 bits too: no overflow on the way.
                      ParseIntCase{"123456789012345678901234567890", INT_MAX},
                      ParseIntCase{"-123456789012345678901234567890", INT_MIN},
                      ParseIntCase{"00000000000000000000042", 42}));

TEST(ParseInt, StopsAtTheEndOfTheView) {
  // The view ends inside a longer text: nothing beyond it is read.
  std::string text = "12345";
  // The characters behind the view are digits too, so reading one too many would give 123 instead
  // of 12.
  EXPECT_EQ(ParseInt(std::string_view(text).substr(0, 2)), 12);
}

// A number is plain when writing the value read from it gives the same text back.
TEST(IsPlainNumber, ExactlyTheTextsThatReadAndWriteBackUnchanged) {
  // Length alone cannot decide: "2147483647" and "2147483648" both have ten digits, but the second
  // saturates and is written back as 2147483647.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"0", true},           {"7", true},
      {"-7", true},          {"120", true},
      {"1000000000", true},  {"999999999", true},
      {"2147483647", true},  {"-2147483648", true},
      {"2147483648", false}, {"-2147483649", false},
      {"9999999999", false}, {"21474836470", false},
      {"", false},           {"-", false},
      {"-0", false},         {"00", false},
      {"007", false},        {"-07", false},
      {"+7", false},         {" 7", false},
      {"7 ", false},         {"7\r", false},
      {"12a", false},        {"--7", false}};
  for (const auto& [text, plain] : cases) {
    EXPECT_EQ(IsPlainNumber(text), plain) << "'" << text << "'";
    // Takes the expected answer from ParseInt instead of the table, so the two functions cannot
    // drift apart: "007" reads as 7, is written as "7" and so is not plain.
    EXPECT_EQ(IsPlainNumber(text), std::to_string(ParseInt(text)) == text) << "'" << text << "'";
  }
}

TEST(SplitFields, FieldsUpToTheLastSemicolon) {
  std::string_view fields[3];
  // Three semicolons close three fields, the third one empty; "tail" has none after it and is not
  // counted.
  EXPECT_EQ(SplitFields("a;bb;;tail", fields), 3u);
  EXPECT_EQ(fields[0], "a");
  EXPECT_EQ(fields[1], "bb");
  EXPECT_EQ(fields[2], "");
}

TEST(SplitFields, FieldsBeyondTheSpanAreDropped) {
  std::string_view fields[2];
  EXPECT_EQ(SplitFields("a;b;c;d;", fields), 2u);
  EXPECT_EQ(fields[0], "a");
  EXPECT_EQ(fields[1], "b");
}

TEST(SplitFields, UntouchedEntriesKeepTheirOldValues) {
  // The old values make any stray write visible. A caller that reuses its array may read only as
  // many entries as the returned count.
  std::string_view fields[4] = {"old0", "old1", "old2", "old3"};
  EXPECT_EQ(SplitFields("x;y\r", fields), 1u);  // "y\r" follows the last ';'
  EXPECT_EQ(fields[0], "x");
  EXPECT_EQ(fields[1], "old1");
  EXPECT_EQ(fields[2], "old2");
  EXPECT_EQ(fields[3], "old3");
}

TEST(SplitFields, NoSemicolonSetsNothing) {
  std::string_view fields[2] = {"old0", "old1"};
  EXPECT_EQ(SplitFields("", fields), 0u);
  EXPECT_EQ(SplitFields("no fields here", fields), 0u);
  EXPECT_EQ(fields[0], "old0");
  EXPECT_EQ(fields[1], "old1");
}

TEST(SplitFields, EmptySpan) { EXPECT_EQ(SplitFields("a;b;", std::span<std::string_view>()), 0u); }

// Copies each line into a string of its own, so the result does not depend on the viewed text
// staying alive.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  SorOlvaso reader(text);
  std::string_view line;
  while (reader.Next(line)) lines.emplace_back(line);
  // Once done, it stays done.
  EXPECT_FALSE(reader.Next(line));
  return lines;
}

using Strings = std::vector<std::string>;

TEST(SorOlvaso, Lines) {
  EXPECT_EQ(Lines(""), Strings{});
  EXPECT_EQ(Lines("a\n"), Strings{"a"});
  EXPECT_EQ(Lines("a\n\n"), (Strings{"a", ""}));
  EXPECT_EQ(Lines("a"), Strings{"a"});
  EXPECT_EQ(Lines("a\nb"), (Strings{"a", "b"}));
  EXPECT_EQ(Lines("\n"), Strings{""});
  EXPECT_EQ(Lines("\n\n"), (Strings{"", ""}));
  EXPECT_EQ(Lines("a\r\nb\r\n"), (Strings{"a\r", "b\r"}));
  // The explicit length 4 keeps the NUL inside the text; built from the bare literal, the view
  // would end after "a".
  EXPECT_EQ(Lines(std::string_view("a\0b\n", 4)), Strings{std::string("a\0b", 3)});
}

TEST(SorOlvaso, SkipStopsAtTheCountOrAtTheEnd) {
  struct Case {
    std::string_view text;
    int count;
    int skipped;
    std::string_view rest;
  };
  // A zero or negative count skips nothing, and an unterminated last line counts as a line: "a\nb"
  // with 5 skips 2.
  const Case cases[] = {
      {"a\nb\nc\n", 2, 2, "c\n"}, {"a\nb\n", 2, 2, ""}, {"a\nb", 5, 2, ""},   {"a\n", 0, 0, "a\n"},
      {"a\n", -3, 0, "a\n"},      {"", 1, 0, ""},       {"\n\nx", 2, 2, "x"},
  };
  for (const Case& c : cases) {
    SorOlvaso reader(c.text);
    EXPECT_EQ(reader.Skip(c.count), c.skipped) << c.text << " " << c.count;
    EXPECT_EQ(reader.Rest(), c.rest) << c.text << " " << c.count;
  }
}

TEST(AppendField, TextAndNumbers) {
  std::string line;
  AppendField(line, "nev");
  AppendField(line, "");
  AppendField(line, 0LL);
  AppendField(line, -5LL);
  AppendField(line, static_cast<long long>(INT_MIN));
  AppendField(line, LLONG_MAX);
  // LLONG_MIN has no positive counterpart in long long, so negating it before writing the digits
  // would overflow.
  AppendField(line, LLONG_MIN);
  EXPECT_EQ(line, "nev;;0;-5;-2147483648;9223372036854775807;-9223372036854775808;");
}

}  // namespace
