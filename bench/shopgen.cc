// shopgen: writes a large shop (users, catalogue and orders files) into a directory, byte for
// byte the same for the same seed and sizes, so that benchmark runs can be compared.
//
//   shopgen --seed N --scale F --out DIR [--password P] [--accounts N] [--items N]
//           [--orders N] [--login-orders N]
//
// At scale 1 the shop has 2,500 accounts, 2,000 catalogue entries and an orders file of about
// 25 MB; the counts grow with the scale. --accounts, --items and --orders set a count directly.
// Every account has the same password, stored as one yescrypt hash; the last account (the one
// the benchmark logs in as) gets --login-orders orders, spread evenly over the file. The
// password, the last account's name and the sizes are printed as key=value lines, and so is
// how to order one piece of a product in stock: the category's and the item's index in the
// editor's lists, the item's name and its line in the catalogue file.

#include <crypt.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

// A fixed pseudo-random sequence (splitmix64): the same with every compiler and library,
// which the standard distributions do not promise.
class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}

  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }

  // A value in [0, bound); the modulo bias is far too small to matter for test data.
  std::size_t Below(std::size_t bound) { return static_cast<std::size_t>(Next() % bound); }

  int Between(int low, int high) {
    return low + static_cast<int>(Below(static_cast<std::size_t>(high - low + 1)));
  }

  bool Percent(int percent) { return Below(100) < static_cast<std::size_t>(percent); }

  template <class T>
  const T& Pick(const std::vector<T>& values) {
    return values[Below(values.size())];
  }

 private:
  std::uint64_t state_;
};

// What the command line asked for; a count of -1 is derived from the scale.
struct Options {
  std::uint64_t seed = 1;
  double scale = 1.0;
  std::string out;
  std::string password = "benchjelszo";
  long accounts = -1;
  long items = -1;
  long orders = -1;
  long loginOrders = 30;
};

// The counts of the shop to write.
struct ShopSize {
  long accounts;
  long items;
  long orders;
  long loginOrders;
};

// One catalogue entry as the orders need it: its name and whether it is a service, and what
// the new-order dialogue needs: its category and stock.
struct CatalogueEntry {
  std::string name;
  bool service;
  std::string category;
  int stock;
};

// The answers that order one piece of a catalogue entry, and the entry's line in the file.
struct OrderablePick {
  std::size_t categoryIndex = 0;  // 1-based, in the byte order the editor lists categories in
  std::size_t itemIndex = 0;      // 1-based, among the entries of that category in file order
  std::size_t line = 0;           // 1-based line of the catalogue file
  std::string name;
};

const std::vector<std::string> kGivenNames = {
    "anna",   "bence",  "csilla",  "daniel", "eszter", "ferenc",    "gabor",   "hajnalka",
    "istvan", "judit",  "katalin", "laszlo", "marta",  "nandor",    "orsolya", "peter",
    "reka",   "sandor", "tamas",   "timea",  "viktor", "zsofia",    "adam",    "balazs",
    "dora",   "erika",  "gergely", "ildiko", "janos",  "krisztina", "levente", "monika"};

const std::vector<std::string> kFamilyNames = {
    "nagy",   "kovacs", "toth",   "szabo",  "horvath",  "varga",  "kiss",    "molnar",
    "nemeth", "farkas", "balogh", "papp",   "takacs",   "juhasz", "lakatos", "meszaros",
    "olah",   "simon",  "racz",   "fekete", "szilagyi", "torok",  "feher",   "balazs",
    "gal",    "kis",    "szucs",  "kocsis", "orsos",    "pinter", "fodor",   "szalai"};

const std::vector<std::string> kMailDomains = {"posta.example", "levelek.example", "drot.example",
                                               "mail.example"};

const std::vector<std::string> kStreets = {
    "Fo utca",    "Petofi utca",      "Kossuth ter",   "Rakoczi ut", "Ady Endre utca",
    "Jokai utca", "Arany Janos utca", "Szechenyi ter", "Dozsa utca", "Bartok Bela ut"};

const std::vector<std::string> kTowns = {"Budapest", "Debrecen", "Szeged",    "Pecs",
                                         "Gyor",     "Miskolc",  "Kecskemet", "Eger",
                                         "Sopron",   "Tata",     "Vac",       "Zalaegerszeg"};

const std::vector<std::string> kProductCategories = {
    "Szerszamok",     "Kerti eszkozok",   "Konyha",    "Furdoszoba", "Vilagitas",
    "Butor",          "Jatekok",          "Konyvek",   "Zene",       "Sport",
    "Kozmetika",      "Elelmiszer",       "Italok",    "Irodaszer",  "Szamitastechnika",
    "Telefonok",      "Haztartasi gepek", "Ruhazat",   "Cipok",      "Ekszerek",
    "Autos kellekek", "Kerekpar",         "Horgaszat", "Kisallat",   "Baba",
    "Ajandek",        "Festek",           "Vasaru",    "Textil",     "Dekoracio"};

const std::vector<std::string> kServiceCategories = {"Javitas",     "Szereles",     "Tanacsadas",
                                                     "Kiszallitas", "Karbantartas", "Oktatas"};

const std::vector<std::string> kNouns = {
    "lampa",      "kalapacs",  "szek",         "asztal",    "labda",  "konyv",        "bogre",
    "tanyer",     "kes",       "fesu",         "ollo",      "polc",   "szonyeg",      "parna",
    "takaro",     "kabat",     "sapka",        "kesztyu",   "cipo",   "ora",          "gyuru",
    "lanc",       "festek",    "ecset",        "csavar",    "furo",   "furesz",       "locsolo",
    "kapa",       "gereblye",  "tollas",       "toll",      "fuzet",  "taska",        "kabel",
    "tolto",      "eger",      "billentyuzet", "hangszoro", "kamera", "szolgaltatas", "csomag",
    "ellenorzes", "beallitas", "felmeres",     "tarto"};

const std::vector<std::string> kComments = {"surgos",    "delelott", "delutan", "hetvegen",
                                            "csengetni", "hivjon",   "kapukod", "emelet",
                                            "ajandek",   "szamla",   "gyorsan", "kesobb"};

const std::vector<std::string> kSyllables = {
    "ba", "be", "bo", "da", "de", "do", "fa", "fe", "ga", "go", "ka", "ke", "ko", "la",
    "le", "li", "lo", "ma", "me", "mi", "na", "ne", "no", "pa", "pe", "ra", "re", "ri",
    "ro", "sa", "se", "so", "ta", "te", "ti", "to", "va", "ve", "vi", "za", "ze", "zo"};

[[noreturn]] void Fail(const std::string& message) {
  std::cerr << "shopgen: " << message << '\n';
  std::exit(2);
}

long ParseCount(const std::string& text) {
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0' || value < 0) Fail("not a count: " + text);
  return value;
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string flag = argv[i];
    if (i + 1 >= argc) Fail("missing value after " + flag);
    std::string value = argv[++i];
    if (flag == "--seed") {
      options.seed = std::strtoull(value.c_str(), nullptr, 10);
    } else if (flag == "--scale") {
      options.scale = std::strtod(value.c_str(), nullptr);
    } else if (flag == "--out") {
      options.out = value;
    } else if (flag == "--password") {
      options.password = value;
    } else if (flag == "--accounts") {
      options.accounts = ParseCount(value);
    } else if (flag == "--items") {
      options.items = ParseCount(value);
    } else if (flag == "--orders") {
      options.orders = ParseCount(value);
    } else if (flag == "--login-orders") {
      options.loginOrders = ParseCount(value);
    } else {
      Fail("unknown option " + flag);
    }
  }
  if (options.out.empty()) Fail("--out DIR is required");
  if (!(options.scale > 0)) Fail("--scale must be positive");
  if (options.password.empty() || options.password.find_first_of(" \t\n") != std::string::npos)
    Fail("the password must be one non-empty word");
  return options;
}

long Scaled(long given, double perUnit, double scale, long least) {
  if (given >= 0) return std::max(given, least);
  return std::max(least, std::lround(perUnit * scale));
}

ShopSize SizeOf(const Options& options) {
  // About 25 MB of orders per unit of scale with the order shapes made below.
  ShopSize size{Scaled(options.accounts, 2500, options.scale, 2),
                Scaled(options.items, 2000, options.scale, 1),
                Scaled(options.orders, 252000, options.scale, 0), options.loginOrders};
  size.loginOrders = std::min(size.loginOrders, size.orders);
  return size;
}

// The salt comes from the seed too, so the whole users file repeats for a seed.
std::string HashPassword(const std::string& password, SplitMix64& random) {
  char saltBytes[16];
  for (char& byte : saltBytes) byte = static_cast<char>(random.Next() & 0xff);
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  if (crypt_gensalt_rn("$y$", 0, saltBytes, sizeof saltBytes, setting, sizeof setting) == nullptr)
    Fail("crypt_gensalt_rn refused the yescrypt prefix");
  auto data = std::make_unique<crypt_data>();
  const char* hash = crypt_rn(password.c_str(), setting, data.get(), sizeof *data);
  if (hash == nullptr || hash[0] == '*') Fail("crypt_rn failed");
  return hash;
}

std::string Capitalized(std::string word) {
  if (!word.empty()) word[0] = static_cast<char>(word[0] - 'a' + 'A');
  return word;
}

std::string MadeUpWord(SplitMix64& random, int syllables) {
  std::string word;
  for (int i = 0; i < syllables; ++i) word += random.Pick(kSyllables);
  return word;
}

std::string UserName(SplitMix64& random, long index) {
  // The index keeps every name distinct, so login finds exactly the account asked for.
  return random.Pick(kGivenNames) + "." + random.Pick(kFamilyNames) + std::to_string(index + 1);
}

std::string PhoneNumber(SplitMix64& random) {
  return "+36 " + std::to_string(random.Between(20, 70)) + " " +
         std::to_string(random.Between(1000000, 9999999));
}

std::string PostalAddress(SplitMix64& random) {
  return std::to_string(random.Between(1000, 9999)) + " " + random.Pick(kTowns) + ", " +
         random.Pick(kStreets) + " " + std::to_string(random.Between(1, 180)) + ".";
}

std::vector<std::string> WriteUsers(std::ostream& out, long count, const std::string& hash,
                                    SplitMix64& random) {
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(count));
  for (long i = 0; i < count; ++i) {
    std::string name = UserName(random, i);
    out << name << ';' << hash << ';' << name << '@' << random.Pick(kMailDomains) << ';'
        << PostalAddress(random) << ';' << PhoneNumber(random) << ";\n";
    names.push_back(std::move(name));
  }
  return names;
}

std::string DistinctItemName(SplitMix64& random, std::unordered_set<std::string>& taken) {
  for (;;) {
    std::string name =
        Capitalized(MadeUpWord(random, random.Between(2, 3))) + " " + random.Pick(kNouns);
    if (taken.insert(name).second) return name;
  }
}

std::vector<CatalogueEntry> WriteCatalogue(std::ostream& out, long count, SplitMix64& random) {
  std::vector<CatalogueEntry> entries;
  entries.reserve(static_cast<std::size_t>(count));
  std::unordered_set<std::string> taken;
  for (long i = 0; i < count; ++i) {
    bool service = random.Percent(20);
    std::string name = DistinctItemName(random, taken);
    const std::string& category = random.Pick(service ? kServiceCategories : kProductCategories);
    int price = random.Between(100, 250000);
    int stock = random.Between(0, 5000);
    out << (service ? "sz" : "t") << ';' << name << ';' << category << ';' << price << ';' << stock
        << ";\n";
    entries.push_back({std::move(name), service, category, stock});
  }
  return entries;
}

// The first product in stock: the editor asks no comment for it and admits a quantity of 1.
// The categories are listed in byte order, each once; the items of one in catalogue order.
OrderablePick FirstOrderable(const std::vector<CatalogueEntry>& catalogue) {
  OrderablePick pick;
  auto found = std::find_if(catalogue.begin(), catalogue.end(), [](const CatalogueEntry& entry) {
    return !entry.service && entry.stock > 0;
  });
  if (found == catalogue.end()) return pick;
  std::set<std::string> categories;
  for (const CatalogueEntry& entry : catalogue) categories.insert(entry.category);
  pick.categoryIndex = static_cast<std::size_t>(
                           std::distance(categories.begin(), categories.find(found->category))) +
                       1;
  pick.itemIndex = static_cast<std::size_t>(std::count_if(
      catalogue.begin(), found + 1,
      [&](const CatalogueEntry& entry) { return entry.category == found->category; }));
  pick.line = static_cast<std::size_t>(found - catalogue.begin()) + 1;
  pick.name = found->name;
  return pick;
}

char DeliveryMode(SplitMix64& random) {
  std::size_t roll = random.Below(100);
  if (roll < 45) return 'h';
  if (roll < 85) return 'p';
  return 't';
}

// Most orders hold a few lines; now and then a long one, as in a real shop.
int ItemLineCount(SplitMix64& random, std::size_t catalogueSize) {
  int count = random.Percent(5) ? random.Between(8, 20) : random.Between(1, 6);
  return std::min(count, static_cast<int>(catalogueSize));
}

std::vector<std::size_t> DistinctItems(SplitMix64& random, int count, std::size_t catalogueSize) {
  std::vector<std::size_t> picked;
  while (picked.size() < static_cast<std::size_t>(count)) {
    std::size_t candidate = random.Below(catalogueSize);
    if (std::find(picked.begin(), picked.end(), candidate) == picked.end())
      picked.push_back(candidate);
  }
  return picked;
}

void WriteOrder(std::ostream& out, long id, const std::string& user,
                const std::vector<CatalogueEntry>& catalogue, SplitMix64& random) {
  int lines = catalogue.empty() ? 0 : ItemLineCount(random, catalogue.size());
  out << id << ';' << user << ';' << lines << ';' << DeliveryMode(random) << ";\n";
  for (std::size_t index : DistinctItems(random, lines, catalogue.size())) {
    const CatalogueEntry& entry = catalogue[index];
    out << entry.name << ';' << random.Between(1, 12) << ';';
    if (entry.service) out << random.Pick(kComments) << ';';
    out << '\n';
  }
}

// The last account gets exactly size.loginOrders orders at evenly spaced places; every other
// order goes to one of the other accounts.
void WriteOrders(std::ostream& out, const ShopSize& size, const std::vector<std::string>& users,
                 const std::vector<CatalogueEntry>& catalogue, SplitMix64& random) {
  const std::string& loginUser = users.back();
  long stride = size.loginOrders > 0 ? size.orders / size.loginOrders : 0;
  long loginGiven = 0;
  for (long id = 1; id <= size.orders; ++id) {
    bool forLogin = stride > 0 && id % stride == 0 && loginGiven < size.loginOrders;
    loginGiven += forLogin ? 1 : 0;
    const std::string& user = forLogin ? loginUser : users[random.Below(users.size() - 1)];
    WriteOrder(out, id, user, catalogue, random);
  }
}

std::ofstream OpenForWriting(const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) Fail("cannot write " + path.string());
  return out;
}

void CloseChecked(std::ofstream& out, const std::filesystem::path& path) {
  out.close();
  if (!out) Fail("writing " + path.string() + " failed");
}

void PrintSummary(const Options& options, const ShopSize& size, const std::string& loginUser,
                  const OrderablePick& pick, const std::filesystem::path& dir) {
  std::uintmax_t bytes = 0;
  for (const char* name : {"felhasznalok.dat", "tetelek.dat", "rendelesek.dat"})
    bytes += std::filesystem::file_size(dir / name);
  std::cout << "password=" << options.password << '\n'
            << "login_user=" << loginUser << '\n'
            << "login_user_orders=" << size.loginOrders << '\n'
            << "accounts=" << size.accounts << '\n'
            << "items=" << size.items << '\n'
            << "orders=" << size.orders << '\n'
            << "orders_bytes=" << std::filesystem::file_size(dir / "rendelesek.dat") << '\n'
            << "data_bytes=" << bytes << '\n'
            << "orderable_category=" << pick.categoryIndex << '\n'
            << "orderable_item=" << pick.itemIndex << '\n'
            << "orderable_line=" << pick.line << '\n'
            << "orderable_name=" << pick.name << '\n';
}

void GenerateShop(const Options& options) {
  const std::filesystem::path dir = options.out;
  std::filesystem::create_directories(dir);
  const ShopSize size = SizeOf(options);
  SplitMix64 random(options.seed);
  const std::string hash = HashPassword(options.password, random);

  std::ofstream usersOut = OpenForWriting(dir / "felhasznalok.dat");
  std::vector<std::string> users = WriteUsers(usersOut, size.accounts, hash, random);
  CloseChecked(usersOut, dir / "felhasznalok.dat");

  std::ofstream catalogueOut = OpenForWriting(dir / "tetelek.dat");
  std::vector<CatalogueEntry> catalogue = WriteCatalogue(catalogueOut, size.items, random);
  CloseChecked(catalogueOut, dir / "tetelek.dat");

  std::ofstream ordersOut = OpenForWriting(dir / "rendelesek.dat");
  WriteOrders(ordersOut, size, users, catalogue, random);
  CloseChecked(ordersOut, dir / "rendelesek.dat");

  PrintSummary(options, size, users.back(), FirstOrderable(catalogue), dir);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    GenerateShop(ParseOptions(argc, argv));
  } catch (const std::exception& error) {
    Fail(error.what());
  }
  return 0;
}
