// The manual pages as man shows them: groff and man format each without a warning, each
// program's synopsis and each command of drumbelek-bolt(1) is headed by the whole usage line
// that the program itself prints, and a message the pages quote is one the program prints.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "futtatas.h"

namespace fs = std::filesystem;

namespace {

const fs::path kPages = fs::path(DRUMBELEK_SOURCE_DIR) / "doc";
const char* const kPageNames[] = {"drumbelek.1", "drumbelek-bolt.1"};

std::string Exited(int status) { return "exited with " + std::to_string(status); }

std::string WhyMissing(const fs::path& tool) {
  return access(tool.c_str(), X_OK) == 0 ? "" : tool.filename().string() + " not found";
}

Eredmeny RunTool(const fs::path& program, std::vector<std::string> args,
             std::vector<std::string> env = {}) {
  Munkakonyvtar dir;
  Inditas how{dir.Path()};
  how._program = program;
  how._args = std::move(args);
  how._env = std::move(env);
  return RunProgram(how, "");
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(KezikonyvTest, EveryPageFormatsWithoutAWarning) {
  for (const char* tool : {DRUMBELEK_GROFF, DRUMBELEK_MAN})
    if (std::string why = WhyMissing(tool); !why.empty()) GTEST_SKIP() << why;
  for (const char* name : kPageNames) {
    SCOPED_TRACE(name);
    std::string page = (kPages / name).string();
    Eredmeny groff = RunTool(DRUMBELEK_GROFF, {"-man", "-Tascii", "-ww", "-z", page});
    EXPECT_EQ(DescribeWaitStatus(groff._wait_status), Exited(0));
    EXPECT_EQ(groff._stderr, "");
    Eredmeny man = RunTool(DRUMBELEK_MAN, {"--warnings=w", "-l", page}, {"MANPAGER=cat", "MANWIDTH=80"});
    EXPECT_EQ(DescribeWaitStatus(man._wait_status), Exited(0));
    EXPECT_EQ(man._stderr, "");
    EXPECT_NE(man._stdout.find("SYNOPSIS"), std::string::npos);
  }
}

// A line of groff's terminal output with its overstrikes read: bold text plain, and every
// run of letters in italics (a placeholder, as "name") as X.
std::string Shape(const std::string& line) {
  std::string shape;
  bool in_placeholder = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    bool italic = false;
    if (i + 2 < line.size() && line[i + 1] == '\b') {
      italic = c == '_' && line[i + 2] != '_';
      c = line[i + 2];
      i += 2;
    }
    bool letter = std::isalpha(static_cast<unsigned char>(c)) != 0;
    if (italic && letter) {
      if (!in_placeholder) shape += 'X';
    } else {
      shape += c;
    }
    in_placeholder = italic && letter;
  }
  return shape;
}

// A usage line of a program in the same form: each placeholder (a word in capitals, as NEV
// or the N of -N) as X; but the letter of an option (-C) is its name.
std::string UsageShape(const std::string& usage) {
  std::string shape;
  for (size_t i = 0; i < usage.size(); ++i) {
    bool option = i >= 1 && usage[i - 1] == '-' && (i == 1 || usage[i - 2] == ' ' ||
                                                    usage[i - 2] == '[');
    if (std::isupper(static_cast<unsigned char>(usage[i])) && !option) {
      shape += 'X';
      while (i + 1 < usage.size() && std::isupper(static_cast<unsigned char>(usage[i + 1]))) ++i;
    } else {
      shape += usage[i];
    }
  }
  return shape;
}

std::string CloseEllipses(std::string text) {
  for (size_t at; (at = text.find(" ...")) != std::string::npos;) text.erase(at, 1);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The page formatted for a terminal, with overstrikes for bold and italics, and lines so long
// that no sentence is broken.
std::vector<std::string> Formatted(const char* name) {
  Eredmeny groff = RunTool(DRUMBELEK_GROFF,
                       {"-man", "-Tascii", "-P-c", "-rLL=1000n", (kPages / name).string()});
  EXPECT_EQ(DescribeWaitStatus(groff._wait_status), Exited(0)) << groff._stderr;
  std::vector<std::string> lines;
  for (const std::string& line : Lines(groff._stdout)) lines.push_back(Shape(line));
  return lines;
}

// The lines of section `title`, their indentation kept.
std::vector<std::string> Section(const std::vector<std::string>& page, const std::string& title) {
  std::vector<std::string> lines;
  bool inside = false;
  for (const std::string& line : page) {
    bool heading = !line.empty() && line[0] != ' ';
    if (heading) inside = line == title;
    else if (inside && !line.empty()) lines.push_back(line);
  }
  return lines;
}

std::string Trimmed(const std::string& line) {
  size_t begin = line.find_first_not_of(' ');
  return begin == std::string::npos ? "" : CloseEllipses(line.substr(begin));
}

// The usage lines of a program's --help: "Hasznalat: X" and, for the owner's program, the
// commands under "Parancsok:", each with what follows its name.
struct Hasznalat {
  std::string _program;
  std::vector<std::string> _commands;
};

Hasznalat UsageOf(const std::string& program) {
  Eredmeny help = RunTool(program, {"--help"});
  Hasznalat usage;
  bool listing = false;
  for (const std::string& line : Lines(help._stdout)) {
    if (line.starts_with("Hasznalat: ")) usage._program = line.substr(11);
    if (line == "Parancsok:") listing = true;
    else if (line.empty()) listing = false;
    else if (listing) usage._commands.push_back(line.substr(2));
  }
  return usage;
}

TEST(KezikonyvTest, EachSynopsisIsTheProgramsWholeUsageLine) {
  if (std::string why = WhyMissing(DRUMBELEK_GROFF); !why.empty()) GTEST_SKIP() << why;
  const std::map<std::string, std::string> programs = {{"drumbelek.1", ProgramPath()},
                                                       {"drumbelek-bolt.1", OwnerProgramPath()}};
  for (const auto& [page, program] : programs) {
    SCOPED_TRACE(page);
    std::vector<std::string> synopsis = Section(Formatted(page.c_str()), "SYNOPSIS");
    ASSERT_FALSE(synopsis.empty());
    std::string usage = UsageOf(program)._program;
    ASSERT_FALSE(usage.empty());
    EXPECT_EQ(Trimmed(synopsis[0]), CloseEllipses(UsageShape(usage)));
  }
}

TEST(KezikonyvTest, EachCommandIsHeadedByItsWholeUsageLine) {
  if (std::string why = WhyMissing(DRUMBELEK_GROFF); !why.empty()) GTEST_SKIP() << why;
  std::vector<std::string> commands = UsageOf(OwnerProgramPath())._commands;
  ASSERT_GE(commands.size(), 10u);
  // A heading stands at the indentation of a tag, its text below it, further in.
  std::map<std::string, std::string> headings;
  for (const std::string& line : Section(Formatted("drumbelek-bolt.1"), "COMMANDS")) {
    if (line.starts_with("       ") && line[7] != ' ') {
      std::string heading = Trimmed(line);
      headings[heading.substr(0, heading.find(' '))] = heading;
    }
  }
  for (const std::string& command : commands) {
    std::string name = command.substr(0, command.find(' '));
    SCOPED_TRACE(name);
    ASSERT_TRUE(headings.contains(name));
    EXPECT_EQ(headings[name], CloseEllipses(UsageShape(command)));
  }
}

// "Hianyzik a ...!" as the desk prints it when each data file in turn is missing.
std::set<std::string> MissingFileMessages() {
  std::set<std::string> messages;
  for (const char* name : {"felhasznalok.dat", "tetelek.dat", "rendelesek.dat"}) {
    Munkakonyvtar dir;
    WriteSmallShop(dir);
    fs::remove(dir / name);
    Eredmeny eredmeny = RunProgram({dir.Path()}, "b anna titok 0\n");
    size_t at = eredmeny._stdout.find("Hianyzik a ");
    if (at != std::string::npos)
      messages.insert(eredmeny._stdout.substr(at, eredmeny._stdout.find('!', at) + 1 - at));
  }
  return messages;
}

TEST(KezikonyvTest, EveryMissingFileMessageThePagesQuoteIsOneTheDeskPrints) {
  if (std::string why = WhyMissing(DRUMBELEK_GROFF); !why.empty()) GTEST_SKIP() << why;
  std::set<std::string> printed = MissingFileMessages();
  ASSERT_EQ(printed.size(), 3u);
  std::set<std::string> quoted;
  for (const char* page : kPageNames) {
    for (const std::string& line : Formatted(page)) {
      for (size_t at = 0; (at = line.find("Hianyzik a ", at)) != std::string::npos; ++at)
        quoted.insert(line.substr(at, line.find('!', at) + 1 - at));
    }
  }
  EXPECT_FALSE(quoted.empty());
  for (const std::string& message : quoted) EXPECT_TRUE(printed.contains(message)) << message;
}

}  // namespace
