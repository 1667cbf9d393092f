#include "osszefesules.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "sor.h"

namespace {

using Rekordok = std::vector<const Rekord*>;

// The records of one key in the base and on each side, and what they merge into.
struct Csoport {
  Rekordok alap;
  Rekordok sajat;
  Rekordok masik;
  std::vector<Rekord> eredmeny;
};

using Csoportok = std::unordered_map<std::string_view, Csoport>;

bool Same(const Rekordok& a, const Rekordok& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const Rekord* x, const Rekord* y) { return *x == *y; });
}

std::vector<Rekord> Copies(const Rekordok& rekordok) {
  std::vector<Rekord> copies;
  for (const Rekord* rekord : rekordok) copies.push_back(*rekord);
  return copies;
}

// The keys of `rekordok` in order, each once.
std::vector<std::string_view> Keys(const std::vector<Rekord>& rekordok) {
  std::vector<std::string_view> keys;
  std::unordered_set<std::string_view> seen;
  for (const Rekord& rekord : rekordok)
    if (seen.insert(rekord._kulcs).second) keys.push_back(rekord._kulcs);
  return keys;
}

// Whether `side` holds the keys it kept of `alap` in another order than `alap` does.
bool Reordered(const std::vector<Rekord>& alap, const std::vector<Rekord>& side) {
  std::unordered_map<std::string_view, size_t> place;
  for (size_t i = 0; i < alap.size(); ++i) place.emplace(alap[i]._kulcs, i);
  size_t last = 0;
  for (std::string_view key : Keys(side)) {
    auto it = place.find(key);
    if (it == place.end()) continue;
    if (it->second < last) return true;
    last = it->second;
  }
  return false;
}

long long WithinInt(long long value) { return std::clamp<long long>(value, INT_MIN, INT_MAX); }

class Fesulo {
 public:
  explicit Fesulo(int osszegzett) : _osszegzett(osszegzett) {}

  // Merges the records of one key into `csoport.eredmeny`.
  void MergeKey(std::string_view key, Csoport& csoport) {
    const Csoport& c = csoport;
    if (Same(c.sajat, c.alap)) {
      csoport.eredmeny = Copies(c.masik);
    } else if (Same(c.masik, c.alap)) {
      csoport.eredmeny = Copies(c.sajat);
    } else if (FieldByField(c)) {
      csoport.eredmeny = {MergeFields(key, *c.alap[0], *c.sajat[0], *c.masik[0])};
    } else if (Same(c.sajat, c.masik)) {
      csoport.eredmeny = Copies(c.sajat);
    } else {
      csoport.eredmeny = Copies(c.masik);
      _out._utkozesek.push_back(
          {std::string(key), Copies(c.alap), Copies(c.sajat), Copies(c.masik), {}});
    }
  }

  Osszefesules& Out() { return _out; }

 private:
  static bool FieldByField(const Csoport& c) {
    if (c.alap.size() != 1 || c.sajat.size() != 1 || c.masik.size() != 1) return false;
    size_t fields = c.alap[0]->_mezok.size();
    return c.sajat[0]->_mezok.size() == fields && c.masik[0]->_mezok.size() == fields;
  }

  Rekord MergeFields(std::string_view key, const Rekord& alap, const Rekord& sajat,
                     const Rekord& masik) {
    Rekord merged = masik;
    Utkozes utkozes{std::string(key), {alap}, {sajat}, {masik}, {}};
    for (size_t i = 0; i < merged._mezok.size(); ++i) {
      const std::string& b = alap._mezok[i];
      const std::string& m = sajat._mezok[i];
      const std::string& t = masik._mezok[i];
      if (m == b) continue;  // the other side's value stands
      if (t == b) {
        merged._mezok[i] = m;
      } else if (static_cast<int>(i) == _osszegzett && IsPlainNumber(b) && IsPlainNumber(m) &&
                 IsPlainNumber(t)) {
        // Also when both came to the same figure: the other side's moves are on top of it.
        long long move = static_cast<long long>(ParseInt(t)) - ParseInt(b);
        long long sum = WithinInt(ParseInt(m) + move);
        merged._mezok[i] = std::to_string(sum);
        _out._osszegzesek.push_back({std::string(key), i, ParseInt(m), move, sum});
      } else if (m != t) {
        utkozes._mezok.push_back(i);
      }
    }
    if (!utkozes._mezok.empty()) _out._utkozesek.push_back(std::move(utkozes));
    return merged;
  }

  int _osszegzett;
  Osszefesules _out;
};

// Where the merged records go, by key: the keys of the side whose order stands, and those that
// only the other side has, each after the key it follows there; before all when it comes first
// there, at the end when it follows the last key in common there (appended there, so appended
// here).
struct Sorrend {
  std::vector<std::string_view> _elol;
  std::vector<std::string_view> _vaz;
  std::unordered_map<std::string_view, std::vector<std::string_view>> _utana;
  std::vector<std::string_view> _vegen;

  Sorrend(const std::vector<Rekord>& vaz, const std::vector<Rekord>& other) : _vaz(Keys(vaz)) {
    std::unordered_set<std::string_view> in_vaz(_vaz.begin(), _vaz.end());
    std::optional<std::string_view> anchor;
    for (std::string_view key : Keys(other)) {
      if (in_vaz.contains(key))
        anchor = key;
      else
        (anchor ? _utana[*anchor] : _elol).push_back(key);
    }
    if (auto last = anchor ? _utana.find(*anchor) : _utana.end(); last != _utana.end()) {
      _vegen = std::move(last->second);
      _utana.erase(last);
    }
  }

  void Walk(const std::function<void(std::string_view)>& visit) const {
    for (std::string_view key : _elol) visit(key);
    for (std::string_view key : _vaz) {
      visit(key);
      if (auto it = _utana.find(key); it != _utana.end())
        for (std::string_view later : it->second) visit(later);
    }
    for (std::string_view key : _vegen) visit(key);
  }
};

}  // namespace

Osszefesules Merge(const std::vector<Rekord>& alap, const std::vector<Rekord>& sajat,
                   const std::vector<Rekord>& masik, int osszegzett) {
  Csoportok csoportok;
  for (const Rekord& r : alap) csoportok[r._kulcs].alap.push_back(&r);
  for (const Rekord& r : sajat) csoportok[r._kulcs].sajat.push_back(&r);
  for (const Rekord& r : masik) csoportok[r._kulcs].masik.push_back(&r);

  // Each key merged once, in the order of this side's records, then of the other's: what is
  // said of them comes in that order.
  Fesulo fesulo(osszegzett);
  std::unordered_set<std::string_view> merged;
  for (const std::vector<Rekord>* side : {&sajat, &masik})
    for (std::string_view key : Keys(*side))
      if (merged.insert(key).second) fesulo.MergeKey(key, csoportok[key]);

  Osszefesules out = std::move(fesulo.Out());
  const bool own_order = Reordered(alap, sajat);
  Sorrend(own_order ? sajat : masik, own_order ? masik : sajat).Walk([&](std::string_view key) {
    for (Rekord& rekord : csoportok[key].eredmeny) out._rekordok.push_back(std::move(rekord));
  });
  return out;
}
