#include "ellenorzes.h"

#include <algorithm>
#include <map>
#include <optional>

#include "fajlnevek.h"
#include "konzol.h"
#include "rendelesterkep.h"
#include "sor.h"

namespace {

// A line cut at each ';': the fields, and whatever follows the last ';'.
struct Mezok {
  std::vector<std::string_view> _mezok;
  std::string_view _maradek;
};

Mezok SplitLine(std::string_view line) {
  Mezok mezok;
  for (size_t semicolon; (semicolon = line.find(';')) != std::string_view::npos;) {
    mezok._mezok.push_back(line.substr(0, semicolon));
    line.remove_prefix(semicolon + 1);
  }
  mezok._maradek = line;
  return mezok;
}

std::string Nth(size_t n) { return "a(z) " + std::to_string(n) + "."; }

// What is wrong with one line, every problem of it, in the order of its fields.
using Hibak = std::vector<std::string>;

// Adds to `found` what is wrong with the shape of a line that should hold `least` to `most`
// fields. The field `any_bytes` (a password, -1 for none) may hold any byte. False for an empty
// line, which has nothing more to check.
bool ShapeProblems(std::string_view line, const Mezok& mezok, size_t least, size_t most,
                   Hibak& found, int any_bytes = -1) {
  if (line.empty() || line == "\r") {
    found.push_back("ures sor");
    return false;
  }
  size_t count = mezok._mezok.size();
  if (count < least || count > most) {
    std::string wanted = least == most ? std::to_string(least)
                                       : std::to_string(least) + " vagy " + std::to_string(most);
    found.push_back(wanted + " mezo kell, mindegyik utan ';', a sorban " + std::to_string(count) +
                    " van");
  }
  // A carriage return of a line end from another system is no text; with a field too few, the
  // text is that field without its ';', said already.
  if (count >= least && !mezok._maradek.empty() && mezok._maradek != "\r")
    found.push_back("szoveg all az utolso ';' utan");
  for (size_t i = 0; i < count; ++i) {
    if (static_cast<int>(i) == any_bytes || FitsDataField(std::string(mezok._mezok[i]))) continue;
    if (mezok._mezok[i].size() > kMaxFieldLength)
      found.push_back(Nth(i + 1) + " mezo hosszabb " + std::to_string(kMaxFieldLength) +
                      " bajtnal");
    else
      found.push_back(Nth(i + 1) + " mezo vezerlo karaktert tartalmaz");
  }
  return true;
}

// Remembers the first line of every name, so that a second line of it can be named.
class ElsoSor {
 public:
  // 0 the first time `name` is seen; after that, the line where it was first.
  int Seen(std::string_view name, int line) {
    auto [it, first] = _lines.emplace(std::string(name), line);
    return first ? 0 : it->second;
  }

 private:
  std::map<std::string, int, std::less<>> _lines;
};

class Ellenor {
 public:
  void Add(int line, std::string problem) { _problems.push_back({line, std::move(problem)}); }
  void AddAll(int line, Hibak& problems) {
    for (std::string& problem : problems) Add(line, std::move(problem));
  }
  std::vector<Problema> Take() {
    std::stable_sort(_problems.begin(), _problems.end(),
                     [](const Problema& a, const Problema& b) { return a._sor < b._sor; });
    return std::move(_problems);
  }

 private:
  std::vector<Problema> _problems;
};

void AddIf(bool wrong, std::string problem, Hibak& found) {
  if (wrong) found.push_back(std::move(problem));
}

void Twice(std::string_view what, int first_line, Hibak& found) {
  AddIf(first_line != 0, std::string(what) + " mar szerepel " + Nth(first_line) + " sorban", found);
}

// A field of a line whose fields are `f` that the line holds, and that `wrong` finds wrong.
template <typename Wrong>
bool Present(const std::vector<std::string_view>& f, size_t i, Wrong wrong) {
  return i < f.size() && wrong(f[i]);
}

bool NotNumber(std::string_view field) { return !IsPlainNumber(field); }
bool Empty(std::string_view field) { return field.empty(); }

// The fields that a line holds are checked whatever else is wrong with it: a line with a field
// too few or too many is read all the same, as far as it goes.
void UserProblems(std::string_view line, int number, ElsoSor& names, Hibak& found) {
  Mezok mezok = SplitLine(line);
  if (!ShapeProblems(line, mezok, 5, 5, found, 1)) return;
  const std::vector<std::string_view>& f = mezok._mezok;
  AddIf(Present(f, 0, Empty), "ures a felhasznalonev", found);
  if (!f.empty()) Twice("ez a felhasznalonev", names.Seen(f[0], number), found);
}

void CatalogueProblems(std::string_view line, int number, ElsoSor& names, Hibak& found) {
  Mezok mezok = SplitLine(line);
  if (!ShapeProblems(line, mezok, 5, 5, found)) return;
  const std::vector<std::string_view>& f = mezok._mezok;
  AddIf(Present(f, 0, [](std::string_view t) { return t != "t" && t != "sz"; }),
        "a fajta t vagy sz lehet", found);
  AddIf(Present(f, 1, Empty), "ures a nev", found);
  AddIf(Present(f, 3, NotNumber), "az egysegar nem egesz szam", found);
  AddIf(Present(f, 4, NotNumber), "a keszlet nem egesz szam", found);
  if (f.size() > 1) Twice("ez a nev", names.Seen(f[1], number), found);
}

std::vector<Problema> CheckLines(std::string_view text,
                                 void (*problems)(std::string_view, int, ElsoSor&, Hibak&)) {
  Ellenor ellenor;
  ElsoSor names;
  SorOlvaso lines(text);
  std::string_view line;
  for (int number = 1; lines.Next(line); ++number) {
    Hibak found;
    problems(line, number, names, found);
    ellenor.AddAll(number, found);
  }
  return ellenor.Take();
}

// The orders file: an order line, then as many item lines as it says.
class RendelesEllenor {
 public:
  std::vector<Problema> Check(std::string_view text) {
    SorOlvaso lines(text);
    std::string_view line;
    for (int number = 1; lines.Next(line); ++number) {
      Mezok mezok = SplitLine(line);
      Hibak found;
      // Names, quantities and comments hold no ';': a line of four fields is an order's.
      if (_left > 0 && mezok._mezok.size() < 4) {
        ItemProblems(line, mezok, found);
        --_left;
      } else {
        EndOrder();
        OrderProblems(line, mezok, number, found);
      }
      _ellenor.AddAll(number, found);
    }
    EndOrder();
    return _ellenor.Take();
  }

 private:
  void OrderProblems(std::string_view line, const Mezok& mezok, int number, Hibak& found) {
    if (!ShapeProblems(line, mezok, 4, 4, found)) return;
    const std::vector<std::string_view>& f = mezok._mezok;
    bool count_ok = f.size() > 2 && IsPlainNumber(f[2]) && ParseInt(f[2]) >= 0;
    // The item lines are told apart from what follows by the count, whatever else is wrong.
    _order_line = number;
    _left = _announced = count_ok ? ParseInt(f[2]) : 0;
    AddIf(Present(f, 0, NotNumber), "az azonosito nem egesz szam", found);
    AddIf(Present(f, 1, Empty), "ures a felhasznalonev", found);
    AddIf(f.size() > 2 && !count_ok, "a tetelek szama nem egesz szam", found);
    AddIf(Present(f, 3, [](std::string_view m) { return m != "h" && m != "p" && m != "t"; }),
          "az atvetel h, p vagy t lehet", found);
    if (!f.empty()) Twice("ez az azonosito", _ids.Seen(f[0], number), found);
  }

  static void ItemProblems(std::string_view line, const Mezok& mezok, Hibak& found) {
    if (!ShapeProblems(line, mezok, 2, 3, found)) return;
    AddIf(Present(mezok._mezok, 0, Empty), "ures a tetel neve", found);
    AddIf(Present(mezok._mezok, 1, NotNumber), "a darabszam nem egesz szam", found);
  }

  // An order whose item lines ran out before its count did.
  void EndOrder() {
    if (_left > 0)
      _ellenor.Add(_order_line, "a rendeles " + std::to_string(_announced) +
                                    " tetelsort jelez, de csak " +
                                    std::to_string(_announced - _left) + " kovetkezik");
    _left = 0;
  }

  Ellenor _ellenor;
  ElsoSor _ids;
  int _order_line = 0;
  int _announced = 0;
  int _left = 0;
};

}  // namespace

namespace {

// The user names of a users file's text, in file order.
std::vector<std::string_view> UserNames(std::string_view users) {
  std::vector<std::string_view> names;
  SorOlvaso lines(users);
  std::string_view line;
  while (lines.Next(line)) {
    std::string_view name[1];
    if (SplitFields(line, name) == 1 && !name[0].empty()) names.push_back(name[0]);
  }
  return names;
}

}  // namespace

std::vector<std::string> RemovedAccountsWithOrders(std::string_view before, std::string_view after,
                                                   std::string_view orders) {
  std::vector<std::string_view> kept = UserNames(after);
  std::sort(kept.begin(), kept.end());
  std::map<std::string_view, bool> removed;  // whether an order names it
  for (std::string_view name : UserNames(before))
    if (!std::binary_search(kept.begin(), kept.end(), name)) removed.emplace(name, false);
  size_t left = removed.size();
  if (left > 0)
    AnyOrderOf(orders, [&removed, &left](std::string_view user) {
      auto found = removed.find(user);
      if (found != removed.end() && !found->second) {
        found->second = true;
        --left;
      }
      return left == 0;
    });
  std::vector<std::string> named;
  for (std::string_view name : UserNames(before)) {
    auto found = removed.find(name);
    if (found == removed.end() || !found->second) continue;
    named.emplace_back(name);
    found->second = false;  // each once
  }
  return named;
}

bool IsDataFileName(std::string_view name) {
  return name == kUsersFile || name == kCatalogueFile || name == kOrdersFile;
}

std::vector<Problema> CheckDataFile(std::string_view name, std::string_view text) {
  if (name == kUsersFile) return CheckLines(text, UserProblems);
  if (name == kCatalogueFile) return CheckLines(text, CatalogueProblems);
  return RendelesEllenor().Check(text);
}
