// A file's text mapped read-only: it stays the version it mapped while the file is replaced by
// a rename, and a file cut short or rewritten in place under it is told as such, on whichever
// thread it is read, rather than ending the run or being taken for the version's bytes.

#include "szoveg.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fajl.h"
#include "fajlallapot.h"
#include "helyben.h"
#include "ideiglenes_mappa.h"
#include "rendelesterkep.h"
#include "szeletek.h"

namespace {

constexpr const char* kFile = "rendelesek.dat";

size_t PageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

// `count` orders of one item each, in the writer's form; a few pages' worth at 1000.
std::string Orders(int count, std::string_view user = "anna") {
  std::string text;
  for (int id = 1; id <= count; ++id)
    text += std::to_string(id) + ";" + std::string(user) + ";1;h;\nKave 250g;" +
            std::to_string(id % 7 + 1) + ";\n";
  return text;
}

std::shared_ptr<const Szoveg> Mapped(const std::string& path) {
  std::shared_ptr<const Szoveg> text = ReadText(path, Olvasas::kLekepezes);
  EXPECT_TRUE(text != nullptr && text->IsMapped());
  return text;
}

// Every byte of `text`, read as a scan reads them.
std::string ReadWhole(const Szoveg& text) { return std::string(text.View()); }

// Sets the file's modification time an hour back, so that a write in place within the same
// tick of the clock still shows.
void Age(const std::string& path) {
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  timespec times[2] = {info.st_atim, info.st_mtim};
  times[0].tv_sec -= 3600;
  times[1].tv_sec -= 3600;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(SzovegTest, AMappedTextStaysItsVersionWhileTheFileIsReplaced) {
  IdeiglenesMappa dir;
  const std::string old = Orders(1000);
  IdeiglenesMappa::Replace(kFile, old);
  std::shared_ptr<const Szoveg> text = Mapped(kFile);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->View(), old);
  IdeiglenesMappa::Replace(kFile, "1;bela;0;h;\n");  // another run's write
  std::filesystem::remove(kFile);
  EXPECT_EQ(ReadWhole(*text), old);
  EXPECT_TRUE(text->Intact());

  // An empty file cannot be mapped: its text is an empty copy.
  IdeiglenesMappa::Replace(kFile, "");
  std::shared_ptr<const Szoveg> empty = ReadText(kFile, Olvasas::kLekepezes);
  ASSERT_NE(empty, nullptr);
  EXPECT_FALSE(empty->IsMapped());
  EXPECT_EQ(empty->View(), "");
  EXPECT_TRUE(empty->Intact());
}

// The guard keeps the ranges of a bounded number of mappings; a text beyond them is a copy.
TEST(SzovegTest, TextsBeyondThoseTheGuardCanWatchAreReadIntoMemory) {
  IdeiglenesMappa dir;
  IdeiglenesMappa::Replace(kFile, Orders(10));
  std::vector<std::shared_ptr<const Szoveg>> texts;
  for (int i = 0; i < 200; ++i) texts.push_back(ReadText(kFile, Olvasas::kLekepezes));
  size_t mapped = 0;
  for (const std::shared_ptr<const Szoveg>& text : texts) {
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->View(), Orders(10));
    mapped += text->IsMapped();
  }
  EXPECT_GT(mapped, 0u);
  EXPECT_LT(mapped, texts.size());
  // Their places are given back with them.
  texts.clear();
  std::shared_ptr<const Szoveg> again = Mapped(kFile);
}

struct HelybenEset {
  const char* _mit;
  // Changes the file in place; `old` is what it held.
  std::function<void(const std::string& old)> _change;
};

const HelybenEset kInPlace[] = {
    {"cut short inside a page",
     [](const std::string&) { ASSERT_EQ(truncate(kFile, off_t(PageSize() + 100)), 0); }},
    {"cut to nothing", [](const std::string&) { ASSERT_EQ(truncate(kFile, 0), 0); }},
    {"rewritten shorter", [](const std::string&) { RewriteInPlace(kFile, Orders(10, "bela")); }},
    {"written over at the same length",
     [](const std::string& old) {
       std::string other = old;
       other[0] = '9';
       RewriteInPlace(kFile, other);
     }},
};

// What the mapping shows now: the file as it is, and zeros past its end.
std::string AsMappedNow(size_t length) {
  std::string now = IdeiglenesMappa::Read(kFile);
  now.resize(length, '\0');
  return now;
}

// How much of the mapping that holds `address` is in this process's memory, in KiB, as the
// system counts it.
long ResidentKib(const void* address) {
  std::ifstream maps("/proc/self/smaps");
  const auto wanted = reinterpret_cast<uintptr_t>(address);
  bool inside = false;
  for (std::string line; std::getline(maps, line);) {
    uintptr_t begin = 0;
    uintptr_t end = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx ", &begin, &end) == 2) {
      inside = begin <= wanted && wanted < end;
    } else if (inside && line.starts_with("Rss:")) {
      return std::stol(line.substr(4));
    }
  }
  return -1;
}

// A text that a run will not read for a while gives its pages back, and reads the same bytes
// when it is read again; a file cut short meanwhile is told as before.
TEST(SzovegTest, AMappingWhosePagesWereGivenBackReadsTheSameBytes) {
  IdeiglenesMappa dir;
  const std::string old = Orders(1000);
  IdeiglenesMappa::Replace(kFile, old);
  Age(kFile);
  std::shared_ptr<const Szoveg> text = Mapped(kFile);
  ASSERT_NE(text, nullptr);
  const long whole = static_cast<long>(old.size() / 1024);
  EXPECT_GE(ResidentKib(text->View().data()), whole);

  text->DropPages();
  EXPECT_EQ(ResidentKib(text->View().data()), 0);
  text->LoadPages();
  EXPECT_GE(ResidentKib(text->View().data()), whole);
  EXPECT_EQ(ReadWhole(*text), old);
  EXPECT_TRUE(text->Intact());

  text->DropPages();
  ASSERT_EQ(truncate(kFile, off_t(PageSize() + 100)), 0);
  EXPECT_EQ(ReadWhole(*text), AsMappedNow(old.size()));
  EXPECT_FALSE(text->Intact());
}

TEST(SzovegTest, AFileChangedInPlaceIsToldAndItsPagesCutOffReadAsZeros) {
  for (const HelybenEset& c : kInPlace) {
    SCOPED_TRACE(c._mit);
    IdeiglenesMappa dir;
    const std::string old = Orders(1000);
    ASSERT_GT(old.size(), 3 * PageSize());
    IdeiglenesMappa::Replace(kFile, old);
    Age(kFile);
    std::shared_ptr<const Szoveg> text = Mapped(kFile);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->Intact());
    c._change(old);
    EXPECT_EQ(ReadWhole(*text), AsMappedNow(old.size()));
    EXPECT_FALSE(text->Intact());
  }
}

TEST(SzovegTest, AFaultOnAnotherThreadMarksOnlyTheTextItHit) {
  IdeiglenesMappa dir;
  IdeiglenesMappa::Replace(kFile, Orders(1000));
  IdeiglenesMappa::Replace("masik.dat", Orders(1000, "bela"));
  std::shared_ptr<const Szoveg> cut = Mapped(kFile);
  std::shared_ptr<const Szoveg> whole = Mapped("masik.dat");
  ASSERT_TRUE(cut != nullptr && whole != nullptr);
  ASSERT_EQ(truncate(kFile, 0), 0);
  std::string read_cut, read_whole;
  std::thread reader([&] {
    read_cut = ReadWhole(*cut);
    read_whole = ReadWhole(*whole);
  });
  reader.join();
  EXPECT_EQ(read_cut, std::string(cut->Size(), '\0'));
  EXPECT_EQ(read_whole, Orders(1000, "bela"));
  EXPECT_FALSE(cut->Intact());
  EXPECT_TRUE(whole->Intact());
}

// A bus error that is not a mapped text's page cut off its file is not swallowed.
TEST(SzovegDeathTest, OtherBusErrorsStillEndTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  IdeiglenesMappa dir;
  IdeiglenesMappa::Replace(kFile, Orders(1000));
  std::shared_ptr<const Szoveg> guarded = Mapped(kFile);  // the guard is in place from here on
  auto without_core = [] {
    rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
  };
  EXPECT_DEATH(
      {
        without_core();
        std::raise(SIGBUS);
      },
      "");
  EXPECT_DEATH(
      {
        without_core();
        int fd = open(kFile, O_RDONLY);
        size_t size = 2 * PageSize();
        auto* bytes =
            static_cast<const volatile char*>(mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0));
        if (ftruncate(open(kFile, O_WRONLY), 0) == 0) std::fputc(bytes[PageSize()], stderr);
      },
      "");
}

// The orders that a scan of `text` meets, as a desk's scan of the orders file meets them; in
// the middle of the first scan, `change` (when given) changes the file in place.
size_t CountOrders(std::string_view text, const std::function<void()>& change = nullptr) {
  size_t orders = 0;
  AnyOrderOf(text, [&](std::string_view) {
    if (++orders == 500 && change) change();
    return false;
  });
  return orders;
}

TEST(SzovegTest, AReadWhoseFileChangesInPlaceDuringTheScanIsReadAgainIntoMemory) {
  struct Eset {
    const char* _mit;
    std::function<void()> _change;
  };
  const Eset cases[] = {
      {"left alone", nullptr},
      {"cut short", [] { ASSERT_EQ(truncate(kFile, off_t(PageSize())), 0); }},
      {"rewritten", [] { RewriteInPlace(kFile, Orders(10, "bela")); }},
  };
  for (const Eset& c : cases) {
    SCOPED_TRACE(c._mit);
    IdeiglenesMappa dir;
    IdeiglenesMappa::Replace(kFile, Orders(1000));
    FajlAllapot allapot;
    std::vector<size_t> orders;  // met by each scan
    std::vector<bool> mapped;
    int err = allapot.ReadScanned(kFile, [&] {
      orders.push_back(CountOrders(*allapot.Text(), orders.empty() ? c._change : nullptr));
      mapped.push_back(allapot.Text()->IsMapped());
    });
    EXPECT_EQ(err, 0);
    // What the file holds by the end, as read again by the second scan.
    const std::string now = IdeiglenesMappa::Read(kFile);
    ASSERT_NE(allapot.Text(), nullptr);
    EXPECT_EQ(allapot.Text()->View(), now);
    EXPECT_TRUE(allapot.Intact());
    EXPECT_TRUE(allapot.Unchanged(kFile));  // the version of what it holds
    if (c._change == nullptr) {
      EXPECT_EQ(orders, std::vector<size_t>{1000});
      EXPECT_EQ(mapped, std::vector<bool>{true});
    } else {
      ASSERT_EQ(orders.size(), 2u);
      EXPECT_LT(orders[0], 1000u);  // the first scan met the change
      EXPECT_EQ(orders[1], CountOrders(now));
      EXPECT_EQ(mapped, (std::vector<bool>{true, false}));
    }
  }
}

// The file is written from slices of its mapped text while an editor rewrites it in place,
// small pieces gathered in memory and one long range handed to the kernel as it is.
TEST(SzovegTest, AWriteFromSlicesOfAFileChangedInPlaceMeanwhileInstallsNothing) {
  const std::string edited = Orders(3, "bela");
  for (int orders : {1000, 10000}) {
    SCOPED_TRACE(orders);
    IdeiglenesMappa dir;
    const std::string old = Orders(orders);
    IdeiglenesMappa::Replace(kFile, old);
    FajlAllapot allapot;
    ASSERT_EQ(allapot.ReadAfresh(kFile, Olvasas::kLekepezes), 0);
    Szeletek pieces(*allapot.Text());
    pieces.KeepRest(0);
    pieces.Add("0;anna;0;h;\n");
    auto write = [&pieces](Kimenet& out) { pieces.Write(out); };

    HelybenIroLemez editor(kFile, edited);
    MentesHiba hiba;
    EXPECT_FALSE(ReplaceFile(kFile, write, editor, nullptr, &hiba));
    EXPECT_TRUE(editor.Done());
    EXPECT_EQ(hiba._err, kOlvasasKozbenValtozott);
    // What the editor left, and no new file beside it.
    EXPECT_EQ(dir.Files(), (std::map<std::string, std::string>{{kFile, edited}}));
  }
}

// The same write, the file left alone, goes in place.
TEST(SzovegTest, AWriteFromSlicesOfAFileLeftAloneGoesInPlace) {
  IdeiglenesMappa dir;
  const std::string old = Orders(10000);
  IdeiglenesMappa::Replace(kFile, old);
  FajlAllapot allapot;
  ASSERT_EQ(allapot.ReadAfresh(kFile, Olvasas::kLekepezes), 0);
  ASSERT_TRUE(allapot.Text()->IsMapped());
  Szeletek pieces(*allapot.Text());
  pieces.Keep(0, 100);
  pieces.Add("x");
  pieces.KeepRest(100);
  HelybenIroLemez elsewhere("masik.dat", "");
  EXPECT_TRUE(ReplaceFile(
      kFile, [&pieces](Kimenet& out) { pieces.Write(out); }, elsewhere));
  EXPECT_EQ(IdeiglenesMappa::Read(kFile), old.substr(0, 100) + "x" + old.substr(100));
}

}  // namespace
