// Several runs in one shop directory, and runs killed at any moment: whatever a customer saw
// finished is on disk, each visit whole; goods are neither made nor lost; and what another
// terminal or the shop owner changed meanwhile is kept, not overwritten.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fajl.h"
#include "futtatas.h"
#include "jelszo.h"
#include "mappa.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNamePrompt = "- Felhasznalonev: ";
constexpr std::string_view kCategoryPrompt = "Valasszon kategoriat az index beirasaval: ";
constexpr std::string_view kItemPrompt = "Valasszon tetelt az index beirasaval: ";
constexpr std::string_view kCommentPrompt = "Megjegyzes (pl. melyik termekekhez lesz): ";
constexpr std::string_view kDeletePrompt =
    "Valasszon torlendo tetelt az index beirasaval (irjon 0-t visszavonashoz): ";
constexpr std::string_view kDeliveryPrompt = "Helyben vagy postazva keri? (h/p): ";
constexpr std::string_view kOrderIndexPrompt =
    "Valasszon rendeles indexet (irjon 0-t visszavonashoz): ";
// Where the main menu's and the editor's prompts part: "0): " or "3/4/0): " follows.
constexpr std::string_view kEitherMenu = "Valasztas (1/2/";
constexpr std::string_view kMainMenu =
    "\n=== Menu ===\n1. Uj rendeles\n2. Korabbi rendelesek\n0. Kilepes\nValasztas (1/2/0): ";
constexpr std::string_view kConflict =
    "\nA rendeles idokozben megvaltozott, a modositast nem mentettuk.\n";
constexpr std::string_view kFulfilled = "A rendelest mar teljesitettuk, nem modosithato.";
constexpr std::string_view kNameTaken = "Ilyen felhasznalonevvel mar letezik felhasznalo!\n";

const std::set<std::string> kDataFiles = {"felhasznalok.dat", "rendelesek.dat", "tetelek.dat"};

// A randomised test's seed: DRUMBELEK_SEED replays a failure. Printed either way.
unsigned TestSeed() {
  const char* given = std::getenv("DRUMBELEK_SEED");
  unsigned seed =
      given != nullptr ? static_cast<unsigned>(std::stoul(given)) : std::random_device()();
  std::cout << "seed " << seed << " (DRUMBELEK_SEED=" << seed << " replays it)\n";
  return seed;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::set<std::string> Names(const std::map<std::string, std::string>& files) {
  std::set<std::string> names;
  for (const auto& [name, content] : files) names.insert(name);
  return names;
}

// One order of the orders file, its item lines as they stand.
struct TaroltRendeles {
  int _id = 0;
  std::string _user;
  std::string _mode;
  std::vector<std::string> _items;

  bool operator==(const TaroltRendeles&) const = default;
};

std::vector<TaroltRendeles> ParseOrders(const std::string& text) {
  std::vector<TaroltRendeles> orders;
  std::vector<std::string_view> lines = Split(text, '\n');
  for (size_t i = 0; i < lines.size(); ++i) {
    std::vector<std::string_view> head = Split(lines[i], ';');
    TaroltRendeles order{
        static_cast<int>(Number(head.at(0))), std::string(head.at(1)), std::string(head.at(3)), {}};
    for (long long k = Number(head.at(2)); k > 0; --k) order._items.emplace_back(lines.at(++i));
    orders.push_back(std::move(order));
  }
  return orders;
}

std::string FormatOrders(const std::vector<TaroltRendeles>& orders) {
  std::string text;
  for (const TaroltRendeles& order : orders) {
    text += std::to_string(order._id) + ';' + order._user + ';' +
            std::to_string(order._items.size()) + ';' + order._mode + ";\n";
    for (const std::string& item : order._items) text += item + '\n';
  }
  return text;
}

// The shop directory's lock, taken as every program sharing the directory takes it.
class KonyvtarZar {
 public:
  explicit KonyvtarZar(const fs::path& dir) {
    if (RendszerLemez().Lock((dir / kZarFile).string(), _fd, kVarasKorlatlan) != 0)
      throw std::runtime_error("cannot lock " + dir.string());
  }
  ~KonyvtarZar() { RendszerLemez().Unlock(_fd); }
  KonyvtarZar(const KonyvtarZar&) = delete;
  KonyvtarZar& operator=(const KonyvtarZar&) = delete;

 private:
  int _fd;
};

using Valaszto = std::function<std::optional<size_t>(const std::vector<TaroltRendeles>&)>;

// The shop owner marking an order fulfilled in a text editor that honours the lock: the
// orders file read, the mode of the order that `pick` chooses made "t", a new file renamed
// over the old. Returns the marked order's identifier; nothing when `pick` chose none.
std::optional<int> MarkFulfilled(const Munkakonyvtar& dir, const Valaszto& pick) {
  KonyvtarZar zar(dir.Path());
  std::vector<TaroltRendeles> orders = ParseOrders(ReadText(dir / "rendelesek.dat"));
  std::optional<size_t> chosen = pick(orders);
  if (!chosen) return std::nullopt;
  orders[*chosen]._mode = "t";
  fs::path temp = dir / ".rendelesek.dat.szerk";
  std::ofstream(temp, std::ios::binary) << FormatOrders(orders);
  fs::permissions(temp, fs::perms(0644));
  fs::rename(temp, dir / "rendelesek.dat");
  return orders[*chosen]._id;
}

Valaszto OrderWithId(int id) {
  return [id](const std::vector<TaroltRendeles>& orders) -> std::optional<size_t> {
    for (size_t i = 0; i < orders.size(); ++i)
      if (orders[i]._id == id) return i;
    return std::nullopt;
  };
}

// One answer, and the prompt that the run shows after it.
struct Lepes {
  std::string _answer;
  std::string_view _prompt;
};
using Lepesek = std::vector<Lepes>;

Lepesek Join(std::initializer_list<Lepesek> parts) {
  Lepesek all;
  for (const Lepesek& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Lepesek LogInSteps(const std::string& user, const std::string& password) {
  return {{"b", kNamePrompt}, {user, kPasswordPrompt}, {password, kMenuPrompt}};
}
const Lepesek kNewOrder = {{"1", kEditorPrompt}};
Lepesek Reopen(int index) {
  return {{"2", kOrderIndexPrompt}, {std::to_string(index), kEditorPrompt}};
}
Lepesek AddProduct(int category, int item, int quantity) {
  return {{"1", kCategoryPrompt},
          {std::to_string(category), kItemPrompt},
          {std::to_string(item), kQuantityPrompt},
          {std::to_string(quantity), kEditorPrompt}};
}
Lepesek AddService(int category, int item, int quantity, const std::string& comment) {
  return {{"1", kCategoryPrompt},
          {std::to_string(category), kItemPrompt},
          {std::to_string(item), kQuantityPrompt},
          {std::to_string(quantity), kCommentPrompt},
          {comment, kEditorPrompt}};
}
Lepesek DeleteItem(int index) {
  return {{"2", kDeletePrompt}, {std::to_string(index), kEditorPrompt}};
}
Lepesek Deliver(const std::string& mode) { return {{"3", kDeliveryPrompt}, {mode, kEditorPrompt}}; }
// A registration's answers from the name to the address; the telephone number's prompt follows.
Lepesek RegistrationAnswers(const std::string& name, const std::string& password,
                            const std::string& email, const std::string& address) {
  return {{name, kPasswordPrompt},
          {password, "- Email: "},
          {email, "- Cim: "},
          {address, "- Telefonszam: "}};
}
const Lepesek kSubmit = {{"4", kMenuPrompt}};
const Lepesek kDrop = {{"0", kMenuPrompt}};

bool Say(FutoProgram& program, const Lepes& step) {
  return program.Send(step._answer + "\n") && program.WaitFor(step._prompt);
}

bool LogIn(FutoProgram& program, const std::string& user, const std::string& password) {
  if (!program.WaitFor(kLoginPrompt)) return false;
  for (const Lepes& step : LogInSteps(user, password))
    if (!Say(program, step)) return false;
  return true;
}

// The small shop's catalogue and orders as the files should hold them.
struct Bolt {
  std::vector<std::vector<std::string>> _catalogue;  // each line's fields
  std::vector<TaroltRendeles> _orders;

  void Take(const std::string& name, int quantity) {
    for (std::vector<std::string>& entry : _catalogue) {
      if (entry[1] != name) continue;
      entry[4] = std::to_string(std::stoi(entry[4]) - quantity);
      return;
    }
  }
  TaroltRendeles& Order(int id) {
    for (TaroltRendeles& order : _orders)
      if (order._id == id) return order;
    throw std::logic_error("no order " + std::to_string(id));
  }
  void Remove(int id) {
    std::erase_if(_orders, [id](const auto& o) { return o._id == id; });
  }

  std::string CatalogueText() const {
    std::string text;
    for (const std::vector<std::string>& entry : _catalogue) {
      for (const std::string& field : entry) text += field + ';';
      text += '\n';
    }
    return text;
  }
  bool operator==(const Bolt&) const = default;
};

Bolt ReadBolt(const std::string& catalogue, const std::string& orders) {
  Bolt bolt;
  for (std::string_view line : Split(catalogue, '\n')) {
    std::vector<std::string>& entry = bolt._catalogue.emplace_back();
    for (std::string_view field : Split(line, ';')) entry.emplace_back(field);
  }
  bolt._orders = ParseOrders(orders);
  return bolt;
}

void PrintTo(const Bolt& bolt, std::ostream* os) {
  *os << "\n" << bolt.CatalogueText() << "--\n" << FormatOrders(bolt._orders);
}

// One visit of the long dialogue, and what it does to the files once it has ended.
struct Latogatas {
  Lepesek _steps;
  std::function<void(Bolt&)> _effect;
};

// Anna's long dialogue on the small shop (categories: 1 Elelmiszer: Kave 250g; 2 Haztartas:
// Bogre, Teaszuro; 3 Szolgaltatas: Gravirozas). Her order 1 holds 2 coffees; bela has order 2.
// A new order takes the next number even when it is dropped.
const std::vector<Latogatas>& LongDialogue() {
  static const std::vector<Latogatas> visits = {
      {LogInSteps("anna", "titok"), [](Bolt&) {}},
      {Join(
           {kNewOrder, AddProduct(2, 1, 2), AddService(3, 1, 1, "ajandek"), Deliver("p"), kSubmit}),
       [](Bolt& b) {
         b.Take("Bogre", 2);
         b.Take("Gravirozas", 1);
         b._orders.push_back({3, "anna", "p", {"Bogre;2;", "Gravirozas;1;ajandek;"}});
       }},
      {Join({kNewOrder, AddProduct(1, 1, 3), AddProduct(2, 2, 1), kDrop}), [](Bolt&) {}},
      {Join({kNewOrder, AddProduct(2, 2, 1), kSubmit}),
       [](Bolt& b) {
         b.Take("Teaszuro", 1);
         b._orders.push_back({5, "anna", "h", {"Teaszuro;1;"}});
       }},
      // Order 1: a tea strainer added, the coffee deleted.
      {Join({Reopen(1), AddProduct(2, 2, 2), DeleteItem(1), kSubmit}),
       [](Bolt& b) {
         b.Take("Teaszuro", 2);
         b.Take("Kave 250g", -2);
         b.Order(1)._items = {"Teaszuro;2;"};
       }},
      // Order 3: a coffee added, then the whole order dropped.
      {Join({Reopen(2), AddProduct(1, 1, 1), kDrop}),
       [](Bolt& b) {
         b.Take("Bogre", -2);
         b.Take("Gravirozas", -1);
         b.Remove(3);
       }},
      {Join({kNewOrder, AddProduct(1, 1, 1), AddProduct(2, 1, 1), kSubmit}),
       [](Bolt& b) {
         b.Take("Kave 250g", 1);
         b.Take("Bogre", 1);
         b._orders.push_back({6, "anna", "h", {"Kave 250g;1;", "Bogre;1;"}});
       }},
      // Order 6 (anna's third): sent by post, one more mug.
      {Join({Reopen(3), Deliver("p"), AddProduct(2, 1, 1), kSubmit}),
       [](Bolt& b) {
         b.Take("Bogre", 1);
         b.Order(6)._mode = "p";
         b.Order(6)._items = {"Kave 250g;1;", "Bogre;2;"};
       }},
      {{{"2", kOrderIndexPrompt}, {"0", kMenuPrompt}}, [](Bolt&) {}},
      {Join({Reopen(2), kSubmit}), [](Bolt&) {}},
      {Join({kNewOrder, AddService(3, 1, 2, "csomag"), kSubmit}),
       [](Bolt& b) {
         b.Take("Gravirozas", 2);
         b._orders.push_back({7, "anna", "h", {"Gravirozas;2;csomag;"}});
       }},
  };
  return visits;
}

// Where a round kills the run: after the answer `_step` of visit `_visit` was sent, once its
// prompt came back (when `_wait`), and `_delay` later.
struct Gyilkossag {
  size_t _visit;
  size_t _step;
  bool _wait;
  std::chrono::microseconds _delay;
};

Gyilkossag ChooseKill(std::mt19937& rng) {
  const std::vector<Latogatas>& visits = LongDialogue();
  size_t visit = std::uniform_int_distribution<size_t>(0, visits.size() - 1)(rng);
  size_t last = visits[visit]._steps.size() - 1;
  // Half the rounds kill while the answer that ends a visit is handled, when the files are
  // written; the rest anywhere.
  bool at_end = std::bernoulli_distribution(0.5)(rng);
  size_t step = at_end ? last : std::uniform_int_distribution<size_t>(0, last)(rng);
  bool wait = !at_end && std::bernoulli_distribution(0.3)(rng);
  std::chrono::microseconds delay(std::uniform_int_distribution<int>(0, 3000)(rng));
  return {visit, step, wait, delay};
}

// Runs the long dialogue on `dir` up to the kill; returns the states the files may be in
// afterwards: as the last visit the customer saw ended left them, or, when the kill came
// while the answer that ends a visit was being handled, also with that visit.
std::vector<Bolt> RunUntilKilled(const Munkakonyvtar& dir, const Gyilkossag& kill, Bolt bolt) {
  const std::vector<Latogatas>& visits = LongDialogue();
  FutoProgram program = FutoProgram::WithPipes({dir.Path()});
  EXPECT_TRUE(program.WaitFor(kLoginPrompt));
  for (size_t v = 0; v < kill._visit; ++v) {
    for (const Lepes& step : visits[v]._steps)
      if (!Say(program, step)) ADD_FAILURE() << "no " << step._prompt << " after " << step._answer;
    visits[v]._effect(bolt);
  }
  const Lepesek& steps = visits[kill._visit]._steps;
  for (size_t s = 0; s <= kill._step; ++s) {
    bool wait = s < kill._step || kill._wait;
    if (!(wait ? Say(program, steps[s]) : program.Send(steps[s]._answer + "\n")))
      ADD_FAILURE() << "no " << steps[s]._prompt << " after " << steps[s]._answer;
  }
  std::this_thread::sleep_for(kill._delay);
  ::kill(program.Pid(), SIGKILL);
  Eredmeny killed = program.Finish();
  EXPECT_TRUE(WIFSIGNALED(killed._wait_status) && WTERMSIG(killed._wait_status) == SIGKILL)
      << DescribeWaitStatus(killed._wait_status);

  bool ends_visit = kill._step + 1 == steps.size();
  Bolt with_visit = bolt;
  visits[kill._visit]._effect(with_visit);
  if (!ends_visit) return {bolt};
  if (kill._wait) return {with_visit};
  return {bolt, with_visit};
}

TEST(EgyuttTest, KilledAtAnyMomentKeepsEveryFinishedVisit) {
  unsigned seed = TestSeed();
  constexpr int kRounds = 40;
  for (int round = 0; round < kRounds && !HasFailure(); ++round) {
    std::mt19937 rng(seed + static_cast<unsigned>(round));
    Gyilkossag kill = ChooseKill(rng);
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round) +
                 ": killed in visit " + std::to_string(kill._visit) + " after answer " +
                 std::to_string(kill._step) + (kill._wait ? " and its prompt" : "") + ", " +
                 std::to_string(kill._delay.count()) + " us later");
    Munkakonyvtar dir;
    WriteSmallShop(dir);
    std::map<std::string, std::string> before = dir.Files();
    Bolt initial = ReadBolt(before["tetelek.dat"], before["rendelesek.dat"]);

    std::vector<Bolt> allowed = RunUntilKilled(dir, kill, initial);
    Eredmeny next = RunProgram({dir.Path()}, "b\nanna\ntitok\n0\n");

    EXPECT_EQ(DescribeWaitStatus(next._wait_status), "exited with 0") << next._stderr;
    std::map<std::string, std::string> after = dir.Files();
    EXPECT_EQ(Names(after), kDataFiles);
    EXPECT_EQ(after["felhasznalok.dat"], before["felhasznalok.dat"]);
    Bolt found = ReadBolt(after["tetelek.dat"], after["rendelesek.dat"]);
    EXPECT_TRUE(std::find(allowed.begin(), allowed.end(), found) != allowed.end())
        << "found:" << ::testing::PrintToString(found)
        << "\nexpected:" << ::testing::PrintToString(allowed.back());
    EXPECT_EQ(Holdings(after["tetelek.dat"], after["rendelesek.dat"]),
              Holdings(before["tetelek.dat"], before["rendelesek.dat"]));
  }
}

// What happens to anna's order 1 while she has it open in the editor.
struct KozbenCase {
  const char* _name;
  std::function<void(const Munkakonyvtar&)> _meanwhile;
};

const KozbenCase kMeanwhile[] = {
    {"the shop marks it fulfilled",
     [](const Munkakonyvtar& dir) { EXPECT_EQ(MarkFulfilled(dir, OrderWithId(1)), 1); }},
    {"anna sends it by post at another terminal",
     [](const Munkakonyvtar& dir) {
       Eredmeny other = RunProgram({dir.Path()}, "b\nanna\ntitok\n2\n1\n3\np\n4\n0\n");
       EXPECT_EQ(DescribeWaitStatus(other._wait_status), "exited with 0") << other._stderr;
       EXPECT_EQ(ParseOrders(ReadText(dir / "rendelesek.dat")).at(0)._mode, "p");
     }},
};

TEST(EgyuttTest, ReopenedOrderChangedMeanwhileIsNotOverwritten) {
  for (const KozbenCase& meanwhile : kMeanwhile) {
    for (const char* end : {"4", "0"}) {
      SCOPED_TRACE(std::string(meanwhile._name) + ", then anna answers " + end);
      Munkakonyvtar dir;
      WriteSmallShop(dir);
      FutoProgram anna = FutoProgram::WithPipes({dir.Path()});
      ASSERT_TRUE(LogIn(anna, "anna", "titok"));
      for (const Lepes& step : Join({Reopen(1), AddProduct(2, 1, 1)})) ASSERT_TRUE(Say(anna, step));
      meanwhile._meanwhile(dir);
      std::map<std::string, std::string> left = dir.Files();

      ASSERT_TRUE(Say(anna, {end, kMenuPrompt}));
      EXPECT_EQ(anna.LastGap(), std::string(kConflict) + std::string(kMainMenu));
      EXPECT_EQ(dir.Files(), left);
      anna.Send("0\n");
      Eredmeny eredmeny = anna.Finish();
      EXPECT_EQ(DescribeWaitStatus(eredmeny._wait_status), "exited with 0") << eredmeny._stderr;
      EXPECT_EQ(dir.Files(), left);
    }
  }
}

TEST(EgyuttTest, NameRegisteredMeanwhileIsTaken) {
  Munkakonyvtar dir;
  WriteSmallShop(dir);
  FutoProgram first = FutoProgram::WithPipes({dir.Path()});
  ASSERT_TRUE(first.WaitFor(kLoginPrompt));
  const Lepesek registration = Join(
      {{{"r", kNamePrompt}}, RegistrationAnswers("cili", "elso", "elso@pelda.hu", "Elso_utca_1")});
  for (const Lepes& step : registration) ASSERT_TRUE(Say(first, step));

  Eredmeny second =
      RunProgram({dir.Path()}, "r\ncili\nmasodik\nmasodik@pelda.hu\nMasodik_utca_2\n0622\n0\n");
  EXPECT_EQ(DescribeWaitStatus(second._wait_status), "exited with 0") << second._stderr;

  ASSERT_TRUE(Say(first, {"0611", kNamePrompt}));
  EXPECT_EQ(first.LastGap(), std::string(kNameTaken) + std::string(kNamePrompt));
  const Lepesek again = Join({RegistrationAnswers("cili2", "elso", "elso@pelda.hu", "Elso_utca_1"),
                              {{"0611", kMenuPrompt}}});
  for (const Lepes& step : again) ASSERT_TRUE(Say(first, step));
  first.Send("0\n");
  Eredmeny eredmeny = first.Finish();
  EXPECT_EQ(DescribeWaitStatus(eredmeny._wait_status), "exited with 0") << eredmeny._stderr;

  std::vector<std::string> records;  // name and e-mail of each record
  std::string users = ReadText(dir / "felhasznalok.dat");
  for (std::string_view line : Split(users, '\n')) {
    std::vector<std::string_view> fields = Split(line, ';');
    records.push_back(std::string(fields.at(0)) + " " + std::string(fields.at(2)));
  }
  EXPECT_EQ(records, (std::vector<std::string>{"anna anna@pelda.hu", "bela bela@pelda.hu",
                                               "cili masodik@pelda.hu", "cili2 elso@pelda.hu"}));
}

// The owner removes cili's account while she is still at a terminal, and someone registers the
// name: free when typed, but by the registration's write cili's run has stored an order of it,
// which the new account would take over. The name is taken then, and asked again.
TEST(EgyuttTest, NameThatAnOrderTookMeanwhileIsTaken) {
  Munkakonyvtar dir;
  WriteSmallShop(dir);
  const std::string users = ReadText(dir / "felhasznalok.dat");
  dir.Write("felhasznalok.dat", users + "cili;" + HashPassword("korte") + ";c@x;Ut_3;03;\n");
  FutoProgram cili = FutoProgram::WithPipes({dir.Path()});
  ASSERT_TRUE(LogIn(cili, "cili", "korte"));
  dir.Write("felhasznalok.dat", users);

  FutoProgram other = FutoProgram::WithPipes({dir.Path()});
  ASSERT_TRUE(other.WaitFor(kLoginPrompt));
  const Lepesek registration =
      Join({{{"r", kNamePrompt}}, RegistrationAnswers("cili", "uj", "uj@pelda.hu", "Uj_utca_1")});
  for (const Lepes& step : registration) ASSERT_TRUE(Say(other, step));
  for (const Lepes& step : Join({kNewOrder, AddProduct(1, 1, 1), kSubmit}))
    ASSERT_TRUE(Say(cili, step));
  const std::string orders = ReadText(dir / "rendelesek.dat");
  ASSERT_NE(orders.find("\n3;cili;1;h;\n"), std::string::npos) << orders;

  ASSERT_TRUE(Say(other, {"0611", kNamePrompt}));
  EXPECT_EQ(other.LastGap(), std::string(kNameTaken) + std::string(kNamePrompt));
  const Lepesek again = Join(
      {RegistrationAnswers("cili2", "uj", "uj@pelda.hu", "Uj_utca_1"), {{"0611", kMenuPrompt}}});
  for (const Lepes& step : again) ASSERT_TRUE(Say(other, step));
  for (FutoProgram* program : {&other, &cili}) {
    program->Send("0\n");
    Eredmeny eredmeny = program->Finish();
    EXPECT_EQ(DescribeWaitStatus(eredmeny._wait_status), "exited with 0") << eredmeny._stderr;
  }
  std::vector<std::string> names;
  const std::string saved = ReadText(dir / "felhasznalok.dat");
  for (std::string_view line : Split(saved, '\n')) names.emplace_back(Split(line, ';').at(0));
  EXPECT_EQ(names, (std::vector<std::string>{"anna", "bela", "cili2"}));
  EXPECT_EQ(ReadText(dir / "rendelesek.dat"), orders);
}

// The last identifier is free as anna's new order begins, and bela's order takes it while she
// fills her cart: hers is not made, with a line on standard error, and nothing of it is on disk.
TEST(EgyuttTest, NewOrderWhoseLastIdentifierWasTakenMeanwhileIsNotMade) {
  Munkakonyvtar dir;
  WriteSmallShop(dir);
  dir.Write("rendelesek.dat", "2147483646;anna;1;h;\nKave 250g;2;\n");
  FutoProgram anna = FutoProgram::WithPipes({dir.Path()});
  ASSERT_TRUE(LogIn(anna, "anna", "titok"));
  for (const Lepes& step : Join({kNewOrder, AddProduct(2, 1, 1)})) ASSERT_TRUE(Say(anna, step));
  Eredmeny bela = RunProgram({dir.Path()}, "b\nbela\njelszo\n1\n1\n1\n1\n1\n4\n0\n");
  EXPECT_EQ(DescribeWaitStatus(bela._wait_status), "exited with 0") << bela._stderr;
  std::map<std::string, std::string> left = dir.Files();
  ASSERT_EQ(left["rendelesek.dat"],
            "2147483646;anna;1;h;\nKave 250g;2;\n2147483647;bela;1;h;\nKave 250g;1;\n");

  ASSERT_TRUE(Say(anna, kSubmit[0]));
  EXPECT_EQ(anna.LastGap(), kMainMenu);
  // A new order now is refused before its editor opens.
  ASSERT_TRUE(Say(anna, {"1", kMenuPrompt}));
  EXPECT_EQ(anna.LastGap(), kMainMenu);
  anna.Send("0\n");
  Eredmeny eredmeny = anna.Finish();
  EXPECT_EQ(DescribeWaitStatus(eredmeny._wait_status), "exited with 0");
  const std::string refused = "Nincs tobb szabad rendelesazonosito, uj rendeles nem keszulhet.\n";
  EXPECT_EQ(eredmeny._stderr, refused + refused);
  EXPECT_EQ(dir.Files(), left);
}

// What another run of anna does while this one waits at the main menu, and the listing this
// one then shows.
struct ListaCase {
  const char* _other_input;
  const char* _listing;
};

const ListaCase kListings[] = {
    // A new order, number 3.
    {"b\nanna\ntitok\n1\n1\n1\n1\n1\n4\n0\n", "1 - Azonosito: 1;\n2 - Azonosito: 3;\n"},
    // A new order, and order 1 dropped.
    {"b\nanna\ntitok\n1\n1\n1\n1\n1\n4\n2\n1\n0\n0\n", "1 - Azonosito: 3;\n"},
};

TEST(EgyuttTest, OrderListShowsTheFileAsTheVisitStarts) {
  for (const ListaCase& c : kListings) {
    SCOPED_TRACE(c._other_input);
    Munkakonyvtar dir;
    WriteSmallShop(dir);
    FutoProgram waiting = FutoProgram::WithPipes({dir.Path()});
    ASSERT_TRUE(LogIn(waiting, "anna", "titok"));
    Eredmeny other = RunProgram({dir.Path()}, c._other_input);
    EXPECT_EQ(DescribeWaitStatus(other._wait_status), "exited with 0") << other._stderr;

    ASSERT_TRUE(Say(waiting, {"2", kOrderIndexPrompt}));
    EXPECT_EQ(waiting.LastGap(), c._listing + std::string(kOrderIndexPrompt));
    waiting.Send("0\n0\n");
    EXPECT_EQ(DescribeWaitStatus(waiting.Finish()._wait_status), "exited with 0");
  }
}

// A catalogue that no number of customers empties, and orders of both users to mark.
const char kLargeCatalogue[] =
    "t;Kave 250g;Elelmiszer;1890;100000;\n"
    "t;Bogre;Haztartas;1500;100000;\n"
    "t;Teaszuro;Haztartas;650;100000;\n"
    "sz;Gravirozas;Szolgaltatas;2500;100000;\n";
const char kSeveralOrders[] =
    "1;anna;1;h;\nKave 250g;2;\n"
    "2;bela;2;p;\nBogre;1;\nGravirozas;1;Bogre;\n"
    "3;anna;1;p;\nTeaszuro;3;\n"
    "4;bela;1;h;\nKave 250g;1;\n";

// An order that one of the runs at once began, as that run saw its visits end.
struct SajatRendeles {
  std::string _tag;  // the engraving's comment, which tells this order from every other
  int _id = 0;       // 0 unless it was submitted
  std::string _mode = "h";
  std::vector<std::string> _items;
  bool _gone = false;       // dropped
  bool _fulfilled = false;  // found marked "t", or its change refused as changed meanwhile
};

// One customer at a terminal, answering a word at a time with short pauses: new orders
// submitted or dropped, own orders reopened and changed or dropped.
class Ugyfel {
 public:
  Ugyfel(std::string user, std::string password, std::string name, unsigned seed)
      : _user(std::move(user)),
        _password(std::move(password)),
        _name(std::move(name)),
        _rng(seed) {}

  void Run(const Munkakonyvtar& dir, int visits) {
    FutoProgram program = FutoProgram::WithPipes({dir.Path()});
    _program = &program;
    if (!LogIn(program, _user, _password)) Fail("cannot log in");
    for (int v = 0; v < visits && _failures.empty(); ++v) {
      std::vector<SajatRendeles*> open;
      for (SajatRendeles& order : _orders)
        if (order._id != 0 && !order._gone && !order._fulfilled) open.push_back(&order);
      if (!open.empty() && Chance(0.4))
        ChangeOrder(*open[Pick(open.size())]);
      else
        NewOrder(dir, _name + "v" + std::to_string(v));
    }
    program.Send("0\n");
    Eredmeny eredmeny = program.Finish();
    if (DescribeWaitStatus(eredmeny._wait_status) != "exited with 0")
      Fail(DescribeWaitStatus(eredmeny._wait_status) + ": " + eredmeny._stderr);
    _program = nullptr;
  }

  const std::string& User() const { return _user; }
  const std::vector<SajatRendeles>& Orders() const { return _orders; }
  const std::vector<std::string>& Failures() const { return _failures; }

 private:
  bool Chance(double p) { return std::bernoulli_distribution(p)(_rng); }
  size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(_rng); }
  int Quantity() { return std::uniform_int_distribution<int>(1, 3)(_rng); }
  void Fail(const std::string& what) { _failures.push_back(_name + " (" + _user + "): " + what); }

  bool Answer(const Lepes& step) {
    if (!_failures.empty()) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(Pick(1000)));
    if (Say(*_program, step)) return true;
    Fail("no \"" + std::string(step._prompt) + "\" after \"" + step._answer + "\"");
    return false;
  }
  bool Answer(const Lepesek& steps) {
    for (const Lepes& step : steps)
      if (!Answer(step)) return false;
    return true;
  }

  void NewOrder(const Munkakonyvtar& dir, const std::string& tag) {
    SajatRendeles& order = _orders.emplace_back();
    order._tag = tag;
    order._items = {"Gravirozas;1;" + tag + ";"};
    order._gone = true;  // until it is submitted
    if (!Answer(Join({kNewOrder, AddService(3, 1, 1, tag)}))) return;
    if (Chance(0.5)) {
      bool coffee = Chance(0.5);
      int quantity = Quantity();
      if (!Answer(coffee ? AddProduct(1, 1, quantity) : AddProduct(2, 1, quantity))) return;
      order._items.push_back((coffee ? "Kave 250g;" : "Bogre;") + std::to_string(quantity) + ";");
    }
    if (Chance(0.2)) {
      Answer(kDrop);
      return;
    }
    if (!Answer(kSubmit)) return;
    order._gone = false;
    FindSubmitted(dir, order);
  }

  // A submitted order is on disk as soon as the main menu is back: its identifier from there.
  void FindSubmitted(const Munkakonyvtar& dir, SajatRendeles& order) {
    std::vector<const TaroltRendeles*> found;
    std::vector<TaroltRendeles> orders = ParseOrders(ReadText(dir / "rendelesek.dat"));
    for (const TaroltRendeles& stored : orders)
      if (stored._items.at(0) == order._items[0]) found.push_back(&stored);
    if (found.size() != 1 || found[0]->_user != _user) {
      Fail(order._tag + " is on disk " + std::to_string(found.size()) + " times after submitting");
      return;
    }
    order._id = found[0]->_id;
  }

  // The order's number in the listing the visit to "2" printed; 0 when it is not there.
  static int ListedIndex(const std::string& listing, int id) {
    for (std::string_view line : Split(listing, '\n')) {
      int index = 0, listed = 0;
      if (std::sscanf(std::string(line).c_str(), "%d - Azonosito: %d;", &index, &listed) == 2 &&
          listed == id)
        return index;
    }
    return 0;
  }

  void ChangeOrder(SajatRendeles& order) {
    if (!Answer({"2", kOrderIndexPrompt})) return;
    int index = ListedIndex(_program->LastGap(), order._id);
    if (index == 0) {
      Fail("order " + std::to_string(order._id) + " not listed: " + _program->LastGap());
      Answer({"0", kMenuPrompt});
      return;
    }
    if (!Answer({std::to_string(index), kEitherMenu})) return;
    std::string before = _program->LastGap();
    if (!_program->WaitFor("): ")) return Fail("no prompt after reopening");
    if (_program->LastGap() == "0): ") {
      if (before.find(kFulfilled) == std::string::npos) Fail("reopening refused: " + before);
      order._fulfilled = true;
      return;
    }
    ChangeInEditor(order);
  }

  void ChangeInEditor(SajatRendeles& order) {
    SajatRendeles changed = order;
    if (Chance(0.6)) {
      int quantity = Quantity();
      if (!Answer(AddProduct(2, 2, quantity))) return;
      AddTeaStrainers(changed._items, quantity);
    }
    if (Chance(0.5)) {
      changed._mode = order._mode == "h" ? "p" : "h";
      if (!Answer(Deliver(changed._mode))) return;
    }
    bool drop = Chance(0.25);
    if (!Answer(drop ? kDrop : kSubmit)) return;
    if (_program->LastGap().find(kConflict) != std::string::npos) {
      order._fulfilled = true;
    } else if (drop) {
      order._gone = true;
    } else {
      order = changed;
    }
  }

  // Products of one name share a line of the cart.
  static void AddTeaStrainers(std::vector<std::string>& items, int quantity) {
    for (std::string& item : items) {
      if (!item.starts_with("Teaszuro;")) continue;
      item = "Teaszuro;" + std::to_string(Number(Split(item, ';').at(1)) + quantity) + ";";
      return;
    }
    items.push_back("Teaszuro;" + std::to_string(quantity) + ";");
  }

  std::string _user;
  std::string _password;
  std::string _name;
  std::mt19937 _rng;
  FutoProgram* _program = nullptr;
  std::vector<SajatRendeles> _orders;
  std::vector<std::string> _failures;
};

// The shop owner's editor, marking a random unfulfilled order "t" every few milliseconds
// until stopped.
class Szerkeszto {
 public:
  Szerkeszto(const Munkakonyvtar& dir, unsigned seed)
      : _rng(seed), _thread([this, &dir] { Run(dir); }) {}
  ~Szerkeszto() { Stop(); }

  void Stop() {
    _stop = true;
    if (_thread.joinable()) _thread.join();
  }
  const std::set<int>& Marked() const { return _marked; }
  const std::string& Failure() const { return _failure; }

 private:
  void Run(const Munkakonyvtar& dir) {
    try {
      while (!_stop) {
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::uniform_int_distribution<int>(5, 30)(_rng)));
        auto unfulfilled = [this](const std::vector<TaroltRendeles>& orders) {
          std::vector<size_t> open;
          for (size_t i = 0; i < orders.size(); ++i)
            if (orders[i]._mode != "t") open.push_back(i);
          if (open.empty()) return std::optional<size_t>();
          return std::optional<size_t>(
              open[std::uniform_int_distribution<size_t>(0, open.size() - 1)(_rng)]);
        };
        if (std::optional<int> id = MarkFulfilled(dir, unfulfilled)) _marked.insert(*id);
      }
    } catch (const std::exception& e) {
      _failure = e.what();
    }
  }

  std::mt19937 _rng;
  std::atomic<bool> _stop = false;
  std::set<int> _marked;
  std::string _failure;
  std::thread _thread;  // last: it starts once everything it uses is made
};

// The shop owner at work with drumbelek-bolt: open orders marked fulfilled, mugs restocked, and
// the catalogue edited by hand (a price changed), every few milliseconds until stopped.
class BoltTulajdonos {
 public:
  BoltTulajdonos(const Munkakonyvtar& dir, unsigned seed)
      : _dir(dir), _rng(seed), _thread([this] { Run(); }) {}
  ~BoltTulajdonos() { Stop(); }

  void Stop() {
    _stop = true;
    if (_thread.joinable()) _thread.join();
  }
  const std::set<int>& Marked() const { return _marked; }
  long long Restocked() const { return _restocked; }
  int Edits() const { return _edits; }
  const std::string& Failure() const { return _failure; }

 private:
  fs::path Root() const { return _dir.Path().parent_path(); }

  Eredmeny Owner(std::vector<std::string> args, std::string_view input = "") {
    Inditas how{_dir.Path()};
    how._program = OwnerProgramPath();
    how._args = std::move(args);
    how._env = {"VISUAL=", "EDITOR=" + (Root() / "arvaltoztato.sh").string(),
                "TMPDIR=" + (Root() / "tmp").string()};
    return RunProgram(how, input);
  }

  // A status the command may end with when customers work meanwhile, or a failure.
  void Expect(const Eredmeny& eredmeny, std::initializer_list<int> statuses, const char* what) {
    for (int status : statuses)
      if (DescribeWaitStatus(eredmeny._wait_status) == "exited with " + std::to_string(status))
        return;
    if (_failure.empty())
      _failure = std::string(what) + ": " + DescribeWaitStatus(eredmeny._wait_status) + ": " +
                 eredmeny._stderr;
  }

  void MarkOne() {
    Eredmeny listed = Owner({"rendelesek", "--tsv"});
    Expect(listed, {0}, "rendelesek");
    std::vector<std::string_view> lines = Split(listed._stdout, '\n');
    if (lines.size() < 2) return;
    size_t pick = std::uniform_int_distribution<size_t>(1, lines.size() - 1)(_rng);
    std::string id(lines[pick].substr(0, lines[pick].find('\t')));
    Eredmeny marked = Owner({"teljesit", id});
    // Refused when its customer dropped it meanwhile.
    Expect(marked, {0, 2}, "teljesit");
    if (marked._wait_status == 0) _marked.insert(std::stoi(id));
  }

  void Restock() {
    int quantity = std::uniform_int_distribution<int>(1, 5)(_rng);
    Eredmeny eredmeny = Owner({"keszlet", "Bogre", "+" + std::to_string(quantity)});
    Expect(eredmeny, {0}, "keszlet");
    if (eredmeny._wait_status == 0) _restocked += quantity;
  }

  void Edit() {
    Eredmeny eredmeny = Owner({"szerkeszt", "tetelek.dat"}, "n\n");
    // Merged onto the stock that customers moved meanwhile; not installed only when the lock
    // was not had in time.
    Expect(eredmeny, {0, 3}, "szerkeszt");
    if (eredmeny._wait_status == 0) ++_edits;
  }

  void Run() {
    std::ofstream(Root() / "arvaltoztato.sh")
        << "#!/bin/sh\n"
           "if grep -q '^t;Teaszuro;Haztartas;650;' \"$1\"\n"
           "then sed -i 's/^t;Teaszuro;Haztartas;650;/t;Teaszuro;Haztartas;700;/' \"$1\"\n"
           "else sed -i 's/^t;Teaszuro;Haztartas;700;/t;Teaszuro;Haztartas;650;/' \"$1\"\n"
           "fi\n";
    fs::permissions(Root() / "arvaltoztato.sh", fs::perms(0755));
    fs::create_directories(Root() / "tmp");
    while (!_stop) {
      std::this_thread::sleep_for(
          std::chrono::milliseconds(std::uniform_int_distribution<int>(5, 30)(_rng)));
      switch (std::uniform_int_distribution<int>(0, 2)(_rng)) {
        case 0:
          MarkOne();
          break;
        case 1:
          Restock();
          break;
        default:
          Edit();
      }
    }
  }

  const Munkakonyvtar& _dir;
  std::mt19937 _rng;
  std::atomic<bool> _stop = false;
  std::set<int> _marked;
  long long _restocked = 0;
  int _edits = 0;
  std::string _failure;
  std::thread _thread;  // last: it starts once everything it uses is made
};

// Every order a run began is on disk as that run last saw it end, or gone if it dropped it;
// only the shop's "t" may stand in place of its delivery mode.
void ExpectOrdersAsTheRunsLeftThem(const std::vector<Ugyfel>& customers,
                                   const std::vector<TaroltRendeles>& stored,
                                   const std::set<int>& marked) {
  for (const Ugyfel& customer : customers) {
    for (const SajatRendeles& order : customer.Orders()) {
      SCOPED_TRACE(customer.User() + "'s order " + order._tag);
      std::vector<TaroltRendeles> found;
      for (const TaroltRendeles& s : stored)
        if (s._items.at(0) == order._items.at(0)) found.push_back(s);
      if (order._gone) {
        EXPECT_EQ(found.size(), 0u);
        continue;
      }
      ASSERT_EQ(found.size(), 1u);
      EXPECT_EQ(found[0]._id, order._id);
      EXPECT_EQ(found[0]._user, customer.User());
      EXPECT_EQ(found[0]._items, order._items);
      if (found[0]._mode != order._mode || order._fulfilled) {
        EXPECT_EQ(found[0]._mode, "t");
        EXPECT_TRUE(marked.contains(order._id));
      }
    }
  }
}

// Customers at eight terminals, while the shop marks orders fulfilled by hand in an editor that
// takes the lock, and with drumbelek-bolt marks, restocks and edits the catalogue.
TEST(EgyuttTest, SeveralCustomersAndTheShopAtOnceLoseNothing) {
  ASSERT_FALSE(OwnerProgramPath().empty()) << "give the owner's program as the second argument";
  unsigned seed = TestSeed();
  Munkakonyvtar dir;
  WriteSmallShop(dir);
  dir.Write("tetelek.dat", kLargeCatalogue);
  dir.Write("rendelesek.dat", kSeveralOrders);
  dir.Write("mentes.zar", "");  // as a new shop has it
  std::map<std::string, long long> holdings = Holdings(kLargeCatalogue, kSeveralOrders);
  std::set<int> marked;
  int edits = 0;
  constexpr int kRounds = 5, kCustomers = 8, kVisits = 6;
  for (int round = 0; round < kRounds && !HasFailure(); ++round) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
    std::vector<Ugyfel> customers;
    for (int c = 0; c < kCustomers; ++c)
      customers.emplace_back(c % 2 == 0 ? "anna" : "bela", c % 2 == 0 ? "titok" : "jelszo",
                             "r" + std::to_string(round) + "c" + std::to_string(c),
                             seed + static_cast<unsigned>(round * kCustomers + c));
    {
      Szerkeszto editor(dir, seed - static_cast<unsigned>(round) - 1);
      BoltTulajdonos owner(dir, seed + static_cast<unsigned>(round) + 1);
      std::vector<std::thread> terminals;
      for (Ugyfel& customer : customers)
        terminals.emplace_back([&customer, &dir] { customer.Run(dir, kVisits); });
      for (std::thread& terminal : terminals) terminal.join();
      editor.Stop();
      owner.Stop();
      EXPECT_EQ(editor.Failure(), "");
      EXPECT_EQ(owner.Failure(), "");
      marked.insert(editor.Marked().begin(), editor.Marked().end());
      marked.insert(owner.Marked().begin(), owner.Marked().end());
      holdings["Bogre"] += owner.Restocked();
      edits += owner.Edits();
    }
    for (const Ugyfel& customer : customers)
      for (const std::string& failure : customer.Failures()) ADD_FAILURE() << failure;

    std::map<std::string, std::string> files = dir.Files();
    EXPECT_EQ(Names(files), kDataFiles);  // the lock file aside, which stays
    EXPECT_TRUE(fs::is_empty(dir.Path().parent_path() / "tmp")) << "an edited copy was left";
    std::vector<TaroltRendeles> stored = ParseOrders(files["rendelesek.dat"]);
    std::set<int> ids;
    for (const TaroltRendeles& order : stored) {
      EXPECT_TRUE(ids.insert(order._id).second) << "identifier " << order._id << " twice";
      if (marked.contains(order._id)) {
        EXPECT_EQ(order._mode, "t") << "order " << order._id;
      }
    }
    for (int id : marked) EXPECT_TRUE(ids.contains(id)) << "marked order " << id << " is gone";
    ExpectOrdersAsTheRunsLeftThem(customers, stored, marked);
    EXPECT_EQ(Holdings(files["tetelek.dat"], files["rendelesek.dat"]), holdings);
    // Each edit installed turned the strainers' price, none was lost or made twice.
    std::string strainers =
        edits % 2 == 0 ? ";Teaszuro;Haztartas;650;" : ";Teaszuro;Haztartas;700;";
    EXPECT_NE(files["tetelek.dat"].find(strainers), std::string::npos) << edits << " edits";
  }
  std::printf("[ info ] %zu orders marked, %lld mugs restocked, %d edits installed\n",
              marked.size(), holdings["Bogre"] - Holdings(kLargeCatalogue, kSeveralOrders)["Bogre"],
              edits);
}

}  // namespace
