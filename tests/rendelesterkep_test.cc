#include "rendelesterkep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "katalogus.h"
#include "lista_vector.h"
#include "rendelesfajl.h"

namespace {

// "Dob" is in the catalogue twice and "Pergo" once as a product, then as a service: the first
// entry of a name counts. Two names are longer than the part of a name a lookup compares at
// once, and share that part with names the catalogue lacks.
constexpr std::string_view kCatalogue =
    "t;Dob;Hangszer;12000;5;\n"
    "sz;Hangolas;Szerviz;3000;10;\n"
    "t;Pergo;Hangszer;800;2;\n"
    "t;Dob;Masik;9000;1;\n"
    "sz;Pergo;Szerviz;100;1;\n"
    "t;Hangszerallvany nagy fekete;Hangszer;5000;3;\n"
    "sz;Hangszerek teljes atvizsgalasa;Szerviz;9000;2;\n"
    "sz;Javitas;Szerviz;2000;2;\n"
    "t;Cintanyer;Hangszer;8000;3;\n";

// The users orders are bound to; "vevo" has none.
constexpr std::string_view kUsers =
    "anna;x;anna@posta;Fo utca 1.;+36 1;\nbela;x;bela@posta;Fo utca 2.;+36 2;\nvevo;x;;;;\n";

// What an order read is: its lines as the writer writes them, and whose it is.
struct Leiras {
  int id;
  std::string text;
  std::string email;
  std::vector<std::string> cart;

  bool operator==(const Leiras&) const = default;
};

void PrintTo(const Leiras& leiras, std::ostream* os) {
  *os << leiras.id << " [" << ::testing::PrintToString(leiras.text) << "] " << leiras.email;
}

// The shop that texts are read against, both by the full reader and through the map.
class RendelesTerkepTest : public ::testing::Test {
 protected:
  RendelesTerkepTest() : RendelesTerkepTest(kCatalogue) {}
  explicit RendelesTerkepTest(std::string_view catalogue) : _katalogus(catalogue) {
    ParseFelhasznaloData(kUsers, _users);
  }
  ~RendelesTerkepTest() override {
    for (Felhasznalo* user : ToVector(_users)) delete user;
  }

  Leiras Describe(Rendeles& rendeles) {
    return {rendeles.GetID(), FormatRendeles(rendeles), rendeles.GetFelhasznalo().GetEmail(),
            ::Describe(*rendeles.GetKosar())};
  }

  // Every order of `text` as the full reader reads it.
  std::vector<Leiras> ReadAll(std::string_view text, const std::string* only_user = nullptr) {
    Lista<Rendeles*> orders;
    ParseRendelesData(std::string(text), _users, &_katalogus.tetelek, &_katalogus.kategoriak,
                      orders);
    std::vector<Leiras> read;
    for (Rendeles* order : ToVector(orders)) {
      if (only_user == nullptr || order->GetFelhasznalo().GetName() == *only_user)
        read.push_back(Describe(*order));
      delete order;
    }
    return read;
  }

  // The order at `hely`, read through the map.
  Leiras ReadAt(std::string_view text, const RendelesHely& hely) {
    Lista<Rendeles*> orders;
    ReadRendelesAt(text, hely, _users, &_katalogus.tetelek, &_katalogus.kategoriak, orders);
    EXPECT_EQ(orders.Size(), 1);
    Leiras read = orders.Size() > 0 ? Describe(**orders.Begin()) : Leiras{};
    for (Rendeles* order : ToVector(orders)) delete order;
    return read;
  }

  std::string FullReadAndWrite(std::string_view text) {
    Lista<Rendeles*> orders;
    ParseRendelesData(std::string(text), _users, &_katalogus.tetelek, &_katalogus.kategoriak,
                      orders);
    std::string written = FormatRendelesData(orders, _katalogus.tetelek);
    for (Rendeles* order : ToVector(orders)) delete order;
    return written;
  }

  std::string Sliced(std::string_view text, const RendelesTerkep& terkep) {
    Szeletek szeletek(text);
    SliceRendelesData(text, terkep, _katalogus.tetelek, szeletek);
    EXPECT_EQ(szeletek.Size(), szeletek.Text().size());
    return szeletek.Text();
  }

  // The map of `text` for `user` agrees with the full reader: the highest identifier, the number
  // of orders, the user's orders and their lookup by identifier, the text written back, and
  // every order it calls written is what the writer writes for it.
  void ExpectAgrees(std::string_view text, const std::string& user) {
    SCOPED_TRACE("user \"" + user + "\"");
    RendelesTerkep terkep(text, _katalogus.tetelek, user);
    std::vector<Leiras> all = ReadAll(text);
    int highest = 0;
    for (const Leiras& order : all) highest = std::max(highest, order.id);
    EXPECT_EQ(terkep.GetMaxID(), highest);
    EXPECT_EQ(terkep.GetRendelesDb(), all.size());
    for (int id : {0, 1, 3, 7, highest, AddSaturated(highest, 1)}) {
      bool taken =
          std::any_of(all.begin(), all.end(), [id](const Leiras& o) { return o.id == id; });
      EXPECT_EQ(RendelesTerkep(text, _katalogus.tetelek, user, id).HasKeresett(), taken) << id;
    }
    EXPECT_FALSE(terkep.HasKeresett());  // asked about none
    // The scan of the order lines alone finds the user's orders where the full reader does.
    EXPECT_EQ(AnyOrderOf(text, [&user](std::string_view name) { return name == user; }),
              !ReadAll(text, &user).empty());

    std::vector<Leiras> own;
    for (const RendelesHely& hely : terkep.GetSajat()) {
      Leiras read = ReadAt(text, hely);
      EXPECT_EQ(hely._id, read.id);
      if (hely._irott) {
        EXPECT_EQ(text.substr(hely._szakasz._kezdet, hely._szakasz._hossz), read.text);
      }
      own.push_back(read);
    }
    EXPECT_EQ(own, ReadAll(text, &user));
    for (const RendelesHely& hely : terkep.GetSajat())
      EXPECT_EQ(terkep.Find(hely._id)->_szakasz._kezdet,
                std::find_if(terkep.GetSajat().begin(), terkep.GetSajat().end(),
                             [&](const RendelesHely& h) { return h._id == hely._id; })
                    ->_szakasz._kezdet);

    std::string written = FullReadAndWrite(text);
    EXPECT_EQ(Sliced(text, terkep), written);
    if (terkep.IsIrott()) {
      EXPECT_EQ(written, text);
    }
  }

  // A map scanned in pieces is the map of one scan, for a user's orders and for identifiers,
  // wherever the pieces start: every answer the same, every range at the same place.
  void ExpectSameInPieces(std::string_view text) {
    auto picture = [](const RendelesTerkep& terkep) {
      std::vector<std::tuple<size_t, size_t, int, bool>> sajat;
      for (const RendelesHely& h : terkep.GetSajat())
        sajat.emplace_back(h._szakasz._kezdet, h._szakasz._hossz, h._id, h._irott);
      std::vector<std::pair<size_t, size_t>> eltero;
      for (const Szakasz& sz : terkep.GetEltero()) eltero.emplace_back(sz._kezdet, sz._hossz);
      return std::make_tuple(terkep.GetMaxID(), terkep.HasKeresett(), terkep.GetRendelesDb(), sajat,
                             eltero);
    };
    for (size_t reszek : {2, 3, 4, 7, 40}) {
      SCOPED_TRACE(std::to_string(reszek) + " pieces");
      for (const char* user : {"anna", "bela", ""}) {
        EXPECT_EQ(picture(RendelesTerkep(text, _katalogus.tetelek, user, 7, reszek)),
                  picture(RendelesTerkep(text, _katalogus.tetelek, user, 7, 1)))
            << user;
      }
      EXPECT_EQ(
          picture(RendelesTerkep(text, _katalogus.tetelek, std::vector<int>{7, 1, 3}, reszek)),
          picture(RendelesTerkep(text, _katalogus.tetelek, std::vector<int>{7, 1, 3}, 1)));
    }
  }

  Katalogus _katalogus;
  Lista<Felhasznalo*> _users;
};

struct Eset {
  const char* name;
  std::string_view text;
  bool irott;
};

const Eset kEsetek[] = {
    {"writer's form", "1;anna;2;h;\nDob;1;\nHangolas;2;fel;\n2;bela;0;p;\n3;anna;1;t;\nPergo;4;\n",
     true},
    {"empty file", "", true},
    {"negative identifiers", "-5;anna;0;h;\n-2;bela;1;p;\nDob;-3;\n", true},
    {"an empty comment", "1;anna;1;h;\nHangolas;1;;\n", true},
    {"line ends of CR LF", "1;anna;1;h;\r\nDob;1;\r\n2;bela;0;p;\r\n", false},
    {"CR after an item line only", "1;anna;1;h;\nDob;1;\r\n", false},
    {"short item lines carry fields over", "1;anna;3;h;\nHangolas;2;fel;\nHangolas;\nDob\n", false},
    {"a line of four fields ends the cart", "1;anna;3;h;\nDob;1;\n2;bela;1;p;\nDob;2;\n", false},
    {"a line of five fields ends the cart too", "1;anna;2;h;\nDob;1;\n2;bela;1;p;x;\nDob;2;\n",
     false},
    {"count too small", "1;anna;1;h;\nDob;1;\nDob;2;\n2;bela;0;h;\n", false},
    {"count too large, the file ends", "1;anna;5;h;\nDob;1;\n", false},
    {"count negative", "1;anna;-1;h;\n2;anna;0;h;\n", false},
    {"count missing", "1;anna;\nDob;1;\n", false},
    {"unknown items", "1;anna;1;h;\nSzaxofon;1;\n2;anna;1;h;\nSzaxofon;1;kek;\n", false},
    {"a product with a comment", "1;anna;1;h;\nDob;1;x;\n", false},
    {"a service without a comment", "2;anna;1;h;\nHangolas;1;\n", false},
    {"the first entry of a name decides its kind", "3;anna;1;h;\nPergo;1;x;\n", false},
    {"empty lines", "\n1;anna;0;h;\n\n2;bela;0;p;\n\n", false},
    {"no final line end after an item line", "1;anna;1;h;\nDob;1;", false},
    {"no final line end after an order line", "1;anna;0;h;", false},
    {"duplicate identifiers", "7;anna;0;h;\n7;anna;1;p;\nDob;1;\n7;bela;0;h;\n7;anna;0;t;\n", true},
    {"numbers not as written", "01;anna;1;h;\nDob;+1;\n 5;anna;0;h;\n", false},
    {"numbers beyond the int range", "99999999999;anna;0;h;\n3;anna;1;h;\nDob;4294967296;\n",
     false},
    {"a mode empty or long", "1;anna;0;;\n2;anna;0;hp;\n", false},
    {"text after the last field", "1;anna;0;h;x\n2;anna;1;p;\nDob;1;y\n", false},
    {"an order line of one or two fields", "5;\n6;anna\n7;anna;\n", false},
    {"a user whose name the users file lacks", "4;cecil;1;h;\nDob;2;\n", true},
    {"item lines named as users", "4;cecil;2;h;\nanna;2;\nvevo;1;x;\n5;cecil;0;h;\nbela;1;\n",
     false},
    {"long names",
     "1;anna;2;h;\nHangszerallvany nagy fekete;1;\nHangszerek teljes atvizsgalasa;1;x;\n", true},
    {"long names the catalogue lacks", "1;anna;1;h;\nHangszerallvany nagy feher;1;\n", false},
    {"a long name of the wrong kind", "1;anna;1;h;\nHangszerek teljes atvizsgalasa;1;\n", false},
    {"a name of sixteen bytes", "1;anna;1;h;\nHangszerallvany ;1;\n", false},
    {"names of seven and nine bytes", "1;anna;2;h;\nJavitas;1;x;\nCintanyer;2;\n", true},
    {"a name that differs in its ninth byte", "1;anna;1;h;\nCintanyex;2;\n", false},
    {"a long name that differs in its last byte", "1;anna;1;h;\nHangszerallvany nagy feketo;1;\n",
     false},
    {"a long name that differs in its middle only", "1;anna;1;h;\nHangszerallvany xxxx fekete;1;\n",
     false},
    // The orders after the numbers let a scan read them eight bytes at a time.
    {"numbers of one to ten digits",
     "12345678;anna;1;h;\nDob;87654321;\n123456789;anna;1;h;\nDob;2147483647;\n"
     "9;bela;1;p;\nDob;10000000;\n2147483647;bela;0;p;\n9;bela;0;p;\n",
     true},
    {"a zero, and digits after a zero",
     "1;anna;1;h;\nDob;0;\n2;anna;1;h;\nDob;00;\n3;anna;1;h;\nDob;01;\n9;bela;0;p;\n", false},
    {"bytes next to the digits",
     "1;anna;1;h;\nDob;1/;\n2;anna;1;h;\nDob;1:;\n3;anna;1;h;\nDob;7\xb9;\n4;anna;1;h;\nDob;\xff;\n"
     "5;anna;1;h;\nDob;12345 7;\n6;anna;1;h;\nDob;-1;\n7;anna;1;h;\nDob;;\n9;bela;0;p;\n",
     false},
};

class RendelesTerkepEsetTest : public RendelesTerkepTest,
                               public ::testing::WithParamInterface<Eset> {};

TEST_P(RendelesTerkepEsetTest, AgreesWithTheFullReader) {
  const Eset& eset = GetParam();
  for (const char* user : {"anna", "bela", "vevo", "cecil", ""}) ExpectAgrees(eset.text, user);
  EXPECT_EQ(RendelesTerkep(eset.text, _katalogus.tetelek, "anna").IsIrott(), eset.irott);
}

TEST_P(RendelesTerkepEsetTest, IsTheSameScannedInPieces) { ExpectSameInPieces(GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Fajlok, RendelesTerkepEsetTest, ::testing::ValuesIn(kEsetek),
                         [](const ::testing::TestParamInfo<Eset>& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

std::vector<std::string> Ranges(std::string_view text, const std::vector<Szakasz>& szakaszok) {
  std::vector<std::string> ranges;
  for (const Szakasz& szakasz : szakaszok)
    ranges.emplace_back(text.substr(szakasz._kezdet, szakasz._hossz));
  return ranges;
}

std::vector<std::string> OwnRanges(std::string_view text, const RendelesTerkep& terkep) {
  std::vector<Szakasz> szakaszok;
  for (const RendelesHely& hely : terkep.GetSajat()) szakaszok.push_back(hely._szakasz);
  return Ranges(text, szakaszok);
}

// Lines of every length from one byte to several blocks of the scan, in and out of the
// writer's form, so that lines and fields fall on every place of a block.
std::string LinesOfEveryLength() {
  std::string text;
  const char* names[] = {"Dob", "Hangolas", "Pergo", "Hangszerallvany nagy fekete", "Szaxofon"};
  for (int i = 0; i < 300; ++i) {
    std::string user = i % 3 == 0 ? "anna" : std::string(static_cast<size_t>(i % 70), 'b');
    int items = i % 4;
    text += std::to_string(i * 7 % 101) + ";" + user + ";" + std::to_string(items) + ";h;\n";
    for (int k = 0; k < items; ++k) {
      std::string name = names[(i + k) % 5];
      text += name + ";" + std::to_string(i + k) + ";";
      if (name == "Hangolas" || (i + k) % 11 == 0)
        text += std::string(static_cast<size_t>(i % 40), 'c') + ";";
      text += (i + k) % 29 == 0 ? "\r\n" : "\n";
    }
    if (i % 37 == 0) text += "\n";
  }
  return text;
}

TEST_F(RendelesTerkepTest, AgreesOnALongFileWithLinesOfEveryLength) {
  std::string text = LinesOfEveryLength();
  for (const char* user : {"anna", "bbbbb", ""}) ExpectAgrees(text, user);
  text.pop_back();  // the last line without its line end
  ExpectAgrees(text, "anna");
}

// Pieces that start in odd ranges, in carts cut short, and next to long lines.
TEST_F(RendelesTerkepTest, ALongFileIsTheSameScannedInPieces) {
  ExpectSameInPieces(LinesOfEveryLength());
  std::string odd;
  for (int i = 0; i < 200; ++i)
    odd += i % 5 == 0 ? "\n" : i % 7 == 0 ? "x;y;z;w;v;u\n" : "3;anna;9;h;\nDob;1;\nPergo;1;x;\n";
  ExpectSameInPieces(odd);
}

// Lines longer than the bits the scan makes at once, in and out of the writer's form, starting
// at every place around the end of those bits, with their ';' and line ends beyond it: the
// scan walks such a line block by block.
TEST_F(RendelesTerkepTest, AgreesOnLinesLongerThanTheBitsMadeAtOnce) {
  const std::string kLong(5000, 'b');
  for (size_t start = 3960; start <= 4100; ++start) {
    std::string text = "1;anna;1;h;\nDob;1;\n";
    text += "5;" + std::string(start - text.size() - std::string_view("5;;0;h;\n").size(), 'f') +
            ";0;h;\n";
    ASSERT_EQ(text.size(), start);
    text += "2;" + kLong + ";1;h;\nHangolas;3;" + kLong + ";\n3;anna;1;p;\nDob;7;\n";
    text += "4;anna;1;h;\n" + kLong + ";1;\n";  // an item the catalogue lacks
    text += "6;anna;1;h;\nHangolas;1;" + kLong + ";" + kLong + ";\n";  // a field too many
    SCOPED_TRACE(start);
    ExpectAgrees(text, "anna");
  }
}

// The text ending at every place around the end of a block and of the bits made at once, with
// and without a line end, and an item name at its very end.
TEST_F(RendelesTerkepTest, AgreesWhereverTheTextEnds) {
  for (size_t size : {60, 63, 64, 65, 127, 128, 4094, 4095, 4096, 4097, 4159, 4160, 4161}) {
    std::string order = "1;anna;1;h;\nDob;1;\n";
    std::string user(size - 2 * order.size() - std::string_view("2;;0;h;\n").size(), 'b');
    std::string text = order + "2;" + user + ";0;h;\n" + order;
    ASSERT_EQ(text.size(), size);
    SCOPED_TRACE(size);
    ExpectAgrees(text, "anna");
    ExpectAgrees(text.substr(0, size - 1), "anna");
    ExpectAgrees(text.substr(0, size - 3) + "\nDob", "anna");
  }
}

// A catalogue of more than a thousand names of every length up to 40 bytes, many sharing their
// first and last bytes, some twice with another kind: the lookups of the scan meet each other in
// its table.
std::string ManyNames() {
  std::string text;
  for (int i = 0; i < 1200; ++i) {
    std::string name = i % 3 == 0   ? "Hangszerallvany " + std::to_string(i) + " fekete"
                       : i % 3 == 1 ? std::string(static_cast<size_t>(i % 40 + 1), 'a' + i % 26)
                                    : "Termek " + std::to_string(i);
    text += (i % 2 == 0 ? "t;" : "sz;") + name + ";Kat;100;1;\n";
    if (i % 7 == 0) text += (i % 2 == 0 ? "sz;" : "t;") + name + ";Masik;100;1;\n";
  }
  return text;
}

class NagyKatalogusTest : public RendelesTerkepTest {
 protected:
  NagyKatalogusTest() : RendelesTerkepTest(ManyNames()) {}
};

// Each order holds one item line: a name of the catalogue of either kind, or one that differs
// from a catalogue name in a byte at its start, middle or end, or in its length.
TEST_F(NagyKatalogusTest, AgreesOnEveryNameOfALargeCatalogue) {
  std::string text;
  int id = 0;
  for (Tetel* tetel : ToVector(_katalogus.tetelek)) {
    std::string name = tetel->GetName();
    std::string changed_middle = name;
    changed_middle[name.size() / 2] ^= 1;
    for (const std::string& line_name :
         {name, changed_middle, name + "x", name.substr(0, name.size() - 1), "x" + name}) {
      for (const char* rest : {";2;\n", ";2;x;\n"}) {
        ++id;
        // Few of the orders are the customer's: each of them is read on its own.
        std::string user = id % 50 == 0 ? "anna" : "bela";
        text += std::to_string(id) + ";" + user + ";1;h;\n" + line_name + rest;
      }
    }
  }
  ExpectAgrees(text, "anna");
}

// Each order's user is asked about once, in file order, until one is wanted.
TEST(AnyOrderOf, AsksOfEveryOrdersUserInFileOrderUntilOneIsWanted) {
  std::string_view text =
      "1;anna;1;h;\nbela;1;\n\n2;;0;h;\n3;cecil;2;h;\nDob;1;\n4;dora;0;p;\n5;\n";
  std::vector<std::string> asked;
  auto note = [&asked](std::string_view name) {
    asked.emplace_back(name);
    return false;
  };
  EXPECT_FALSE(AnyOrderOf(text, note));
  EXPECT_EQ(asked, (std::vector<std::string>{"anna", "", "cecil", "dora", ""}));
  asked.clear();
  EXPECT_TRUE(
      AnyOrderOf(text, [&](std::string_view name) { return note(name) || name == "cecil"; }));
  EXPECT_EQ(asked, (std::vector<std::string>{"anna", "", "cecil"}));
}

TEST_F(RendelesTerkepTest, ListsTheUsersOrdersAsTheirWholeLines) {
  std::string_view text = "1;anna;2;h;\nDob;1;\nHangolas;2;fel;\n2;bela;0;p;\n3;anna;0;t;";
  RendelesTerkep terkep(text, _katalogus.tetelek, "anna");
  EXPECT_EQ(OwnRanges(text, terkep),
            (Strings{"1;anna;2;h;\nDob;1;\nHangolas;2;fel;\n", "3;anna;0;t;"}));
  EXPECT_TRUE(terkep.GetSajat()[0]._irott);
  EXPECT_FALSE(terkep.GetSajat()[1]._irott);  // no line end
  EXPECT_EQ(terkep.GetMaxID(), 3);
  EXPECT_EQ(terkep.GetRendelesDb(), 3u);
  EXPECT_EQ(terkep.Find(3), &terkep.GetSajat()[1]);
  EXPECT_EQ(terkep.Find(2), nullptr);  // bela's
}

TEST_F(RendelesTerkepTest, FindsTheFirstOrderOfAnIdentifier) {
  std::string_view text = "7;bela;0;h;\n7;anna;0;h;\n7;anna;0;p;\n";
  RendelesTerkep terkep(text, _katalogus.tetelek, "anna");
  ASSERT_NE(terkep.Find(7), nullptr);
  EXPECT_EQ(terkep.Find(7)->_szakasz._kezdet, 12u);
}

TEST_F(RendelesTerkepTest, JoinsNeighbouringRangesNotInTheWritersForm) {
  std::string_view text =
      "1;anna;0;h;\n\n2;anna;1;h;\nDob;1;x;\n3;anna;0;h;\n4;bela;1;h;\nDob;1;\r\n";
  RendelesTerkep terkep(text, _katalogus.tetelek, "anna");
  EXPECT_EQ(Ranges(text, terkep.GetEltero()),
            (Strings{"\n2;anna;1;h;\nDob;1;x;\n", "4;bela;1;h;\nDob;1;\r\n"}));
}

TEST_F(RendelesTerkepTest, AFileInTheWritersFormIsKeptAsOneRange) {
  std::string_view text = "1;anna;1;h;\nDob;1;\n2;bela;1;p;\nHangolas;1;fel;\n";
  RendelesTerkep terkep(text, _katalogus.tetelek, "vevo");
  Szeletek szeletek(text);
  SliceRendelesData(text, terkep, _katalogus.tetelek, szeletek);
  EXPECT_TRUE(szeletek.IsRegi());
}

TEST_F(RendelesTerkepTest, AnItemTheCatalogueLostMakesItsOrderOnlyNotInTheWritersForm) {
  std::string_view text = "1;anna;1;h;\nDob;1;\n2;bela;1;p;\nSzaxofon;1;\n3;anna;0;h;\n";
  RendelesTerkep terkep(text, _katalogus.tetelek, "anna");
  EXPECT_EQ(Ranges(text, terkep.GetEltero()), Strings{"2;bela;1;p;\nSzaxofon;1;\n"});
}

}  // namespace
