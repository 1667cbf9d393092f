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

// What is wrong with the shape of a line that should hold `least` to `most` fields, or
// nothing. The field `any_bytes` (a password, -1 for none) may hold any byte.
std::optional<std::string> ShapeProblem(std::string_view line, const Mezok& mezok, size_t least,
                                        size_t most, int any_bytes = -1) {
  if (line.empty() || line == "\r") return "ures sor";
  size_t count = mezok._mezok.size();
  if (count < least || count > most) {
    std::string wanted = least == most ? std::to_string(least)
                                       : std::to_string(least) + " vagy " + std::to_string(most);
    return wanted + " mezo kell, mindegyik utan ';', a sorban " + std::to_string(count) + " van";
  }
  // A carriage return of a line end from another system is no text.
  if (!mezok._maradek.empty() && mezok._maradek != "\r") return "szoveg all az utolso ';' utan";
  for (size_t i = 0; i < count; ++i) {
    if (static_cast<int>(i) == any_bytes || FitsDataField(std::string(mezok._mezok[i]))) continue;
    if (mezok._mezok[i].size() > kMaxFieldLength)
      return Nth(i + 1) + " mezo hosszabb " + std::to_string(kMaxFieldLength) + " bajtnal";
    return Nth(i + 1) + " mezo vezerlo karaktert tartalmaz";
  }
  return std::nullopt;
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
  void AddIf(int line, const std::optional<std::string>& problem) {
    if (problem) Add(line, *problem);
  }
  std::vector<Problema> Take() {
    std::stable_sort(_problems.begin(), _problems.end(),
                     [](const Problema& a, const Problema& b) { return a._sor < b._sor; });
    return std::move(_problems);
  }

 private:
  std::vector<Problema> _problems;
};

std::optional<std::string> Twice(std::string_view what, int first_line) {
  if (first_line == 0) return std::nullopt;
  return std::string(what) + " mar szerepel " + Nth(first_line) + " sorban";
}

std::optional<std::string> UserProblem(std::string_view line, int number, ElsoSor& names) {
  Mezok mezok = SplitLine(line);
  if (auto shape = ShapeProblem(line, mezok, 5, 5, 1)) return shape;
  if (mezok._mezok[0].empty()) return "ures a felhasznalonev";
  return Twice("ez a felhasznalonev", names.Seen(mezok._mezok[0], number));
}

std::optional<std::string> CatalogueProblem(std::string_view line, int number, ElsoSor& names) {
  Mezok mezok = SplitLine(line);
  if (auto shape = ShapeProblem(line, mezok, 5, 5)) return shape;
  const std::vector<std::string_view>& f = mezok._mezok;
  int first = names.Seen(f[1], number);  // whatever else is wrong with either line
  if (f[0] != "t" && f[0] != "sz") return "a fajta t vagy sz lehet";
  if (f[1].empty()) return "ures a nev";
  if (!IsPlainNumber(f[3])) return "az egysegar nem egesz szam";
  if (!IsPlainNumber(f[4])) return "a keszlet nem egesz szam";
  return Twice("ez a nev", first);
}

std::vector<Problema> CheckLines(std::string_view text,
                                 std::optional<std::string> (*problem)(std::string_view, int,
                                                                       ElsoSor&)) {
  Ellenor ellenor;
  ElsoSor names;
  SorOlvaso lines(text);
  std::string_view line;
  for (int number = 1; lines.Next(line); ++number)
    ellenor.AddIf(number, problem(line, number, names));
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
      // Names, quantities and comments hold no ';': a line of four fields is an order's.
      if (_left > 0 && mezok._mezok.size() < 4) {
        _ellenor.AddIf(number, ItemProblem(line, mezok));
        --_left;
      } else {
        EndOrder();
        _ellenor.AddIf(number, OrderProblem(line, mezok, number));
      }
    }
    EndOrder();
    return _ellenor.Take();
  }

 private:
  std::optional<std::string> OrderProblem(std::string_view line, const Mezok& mezok, int number) {
    if (auto shape = ShapeProblem(line, mezok, 4, 4)) return shape;
    const std::vector<std::string_view>& f = mezok._mezok;
    bool count_ok = IsPlainNumber(f[2]) && ParseInt(f[2]) >= 0;
    // The item lines are told apart from what follows by the count, whatever else is wrong.
    _order_line = number;
    _left = _announced = count_ok ? ParseInt(f[2]) : 0;
    int first = _ids.Seen(f[0], number);
    if (!IsPlainNumber(f[0])) return "az azonosito nem egesz szam";
    if (f[1].empty()) return "ures a felhasznalonev";
    if (!count_ok) return "a tetelek szama nem egesz szam";
    if (f[3] != "h" && f[3] != "p" && f[3] != "t") return "az atvetel h, p vagy t lehet";
    return Twice("ez az azonosito", first);
  }

  static std::optional<std::string> ItemProblem(std::string_view line, const Mezok& mezok) {
    if (auto shape = ShapeProblem(line, mezok, 2, 3)) return shape;
    if (mezok._mezok[0].empty()) return "ures a tetel neve";
    if (!IsPlainNumber(mezok._mezok[1])) return "a darabszam nem egesz szam";
    return std::nullopt;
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
  if (name == kUsersFile) return CheckLines(text, UserProblem);
  if (name == kCatalogueFile) return CheckLines(text, CatalogueProblem);
  return RendelesEllenor().Check(text);
}
