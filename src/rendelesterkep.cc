#include "rendelesterkep.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "rendelesfajl.h"
#include "sor.h"

namespace {

// One more ';' than any line the writer writes has: enough to tell its lines from the rest.
constexpr int kMaxMezo = 5;

// One line of the text and the first of its ';'.
struct Sor {
  const char* _kezdet;
  const char* _vege;  // its line end, or the end of the text
  bool _lezart;       // whether a line end follows
  int _db;            // how many ';' were found, at most kMaxMezo
  const char* _pv[kMaxMezo];

  // The text before the `i`th ';' (i < _db), after the one before it.
  std::string_view Field(int i) const {
    const char* from = i == 0 ? _kezdet : _pv[i - 1] + 1;
    return {from, static_cast<size_t>(_pv[i] - from)};
  }
  // Whether the line has `fields` fields, nothing after the last ';' and a line end.
  bool IsWritten(int fields) const {
    return _lezart && _db == fields && _pv[fields - 1] + 1 == _vege;
  }
  const char* Next() const { return _lezart ? _vege + 1 : _vege; }
};

template <class T>
T Load(const char* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr size_t kBlock = 64;

// One bit for each of the eight bytes of `word` (the first byte lowest) that is `c`.
uint64_t Matches(uint64_t word, char c) {
  uint64_t x = word ^ (kOnes * static_cast<unsigned char>(c));
  uint64_t high_bits = ~(((x & kLow7) + kLow7) | x | kLow7);  // 0x80 in each byte that was c
  return ((high_bits >> 7) * 0x0102040810204080ULL) >> 56;
}

// Walks the lines of a text with the first of each line's ';'. The text is looked at 64 bytes
// at a time: each block gives at once a bit for each of its ';' and line ends, eight bytes a
// step and no branch on a byte, which on bytes as mixed as these would be guessed wrong
// several times a line. The lines are then read off the bits.
class Sorok {
 public:
  explicit Sorok(std::string_view text)
      : _begin(text.data()), _end(text.data() + text.size()), _line(_begin) {
    LoadBlock(0);
  }

  // Sets `sor` to the next line; false when no line is left.
  bool Next(Sor& sor) {
    if (_line >= _end) return false;
    sor._kezdet = _line;
    sor._db = 0;
    for (;;) {
      uint64_t all = _semicolons | _line_ends;
      while (all != 0) {
        uint64_t bit = all & -all;
        all ^= bit;
        const char* at = _begin + _block + std::countr_zero(bit);
        if (_line_ends & bit) {
          _line_ends ^= bit;
          return Ended(sor, at);
        }
        _semicolons ^= bit;
        if (sor._db < kMaxMezo) sor._pv[sor._db++] = at;
      }
      if (_block + kBlock >= static_cast<size_t>(_end - _begin)) return Ended(sor, _end);
      LoadBlock(_block + kBlock);
    }
  }

 private:
  bool Ended(Sor& sor, const char* at) {
    sor._vege = at;
    sor._lezart = at < _end;
    _line = sor.Next();
    return true;
  }

  // The bits of the block at `offset`; past the text's end, bytes count as neither.
  void LoadBlock(size_t offset) {
    _block = offset;
    _semicolons = 0;
    _line_ends = 0;
    const char* p = _begin + offset;
    char padded[kBlock];
    if (static_cast<size_t>(_end - p) < kBlock) {
      std::memset(padded, 0, kBlock);
      if (_end > p) std::memcpy(padded, p, static_cast<size_t>(_end - p));
      p = padded;
    }
    for (size_t i = 0; i < kBlock; i += 8) {
      uint64_t word = Load<uint64_t>(p + i);
      if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
      _semicolons |= Matches(word, ';') << i;
      _line_ends |= Matches(word, '\n') << i;
    }
  }

  const char* _begin;
  const char* _end;
  const char* _line;         // where the next line starts
  size_t _block = 0;         // the offset of the block the bits are of
  uint64_t _semicolons = 0;  // of the block, those not read yet
  uint64_t _line_ends = 0;
};

uint64_t Mix(uint64_t hash, uint64_t word) {
  hash = (hash ^ word) * 0xbf58476d1ce4e5b9ULL;
  return hash ^ (hash >> 31);
}

// The first `n` bytes of a word read from the text, the rest zero.
uint64_t FirstBytes(uint64_t word, size_t n) {
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return n >= 8 ? word : word & ~(~0ULL << (8 * n));
}

// An item name as the lookups compare it: its length and its first sixteen bytes as two words,
// zero past its end, which for the short names of a catalogue is the whole name. Made with no
// branch on the length: names of mixed lengths would make such a branch a guess.
struct Kulcs {
  size_t _hossz;
  uint64_t _eleje;
  uint64_t _vege;

  Kulcs() = default;  // left unset: a batch of them is made for every order
  // `end` is where the text that `name` lies in ends: the words are read whole when they can be.
  Kulcs(std::string_view name, const char* end) : _hossz(name.size()) {
    const char* p = name.data();
    char padded[16] = {};
    if (end - p < 16) {
      std::memcpy(padded, p, std::min<size_t>(name.size(), 16));
      p = padded;
    }
    _eleje = FirstBytes(Load<uint64_t>(p), _hossz);
    _vege = _hossz <= 8 ? 0 : FirstBytes(Load<uint64_t>(p + 8), _hossz - 8);
  }

  uint32_t Hash(std::string_view name) const {
    uint64_t hash = Mix(Mix(_hossz * 0x9e3779b97f4a7c15ULL, _eleje), _vege);
    for (size_t i = 16; i < _hossz; ++i) hash = Mix(hash, static_cast<unsigned char>(name[i]));
    return static_cast<uint32_t>(hash ^ (hash >> 32));
  }
  bool operator==(const Kulcs&) const = default;
};

// The catalogue's item names, each with whether its first entry is a service: what an item
// line needs to be in the writer's form. A lookup is made for every item line, and the stream
// of the text keeps pushing the table out of the nearer caches, so a lookup reads as little as
// it can: a slot holds a name's hash beside its place, so that a probe that misses reads
// nothing else, and a name of up to sixteen bytes is compared within its entry.
class TetelNevek {
 public:
  explicit TetelNevek(const Lista<Tetel*>& tetelek) {
    size_t capacity = 16;
    while (capacity < 2 * static_cast<size_t>(tetelek.Size())) capacity *= 2;
    _slots.assign(capacity, kEmpty);
    _mask = capacity - 1;
    for (Iterator<Tetel*> it = tetelek.Begin(); it != tetelek.End(); ++it) {
      const std::string& name = (*it)->Name();
      Kulcs kulcs(name, name.data() + name.size());
      uint32_t hash = kulcs.Hash(name);
      uint64_t& slot = _slots[SlotOf(name, kulcs, hash)];
      if (slot != kEmpty) continue;  // a later entry of a name: the first counts
      _nevek.push_back({kulcs, _betuk.size(), (*it)->IsService()});
      _betuk.append(name);
      slot = static_cast<uint64_t>(hash) << 32 | static_cast<uint32_t>(_nevek.size());
    }
  }

  // Asks for the slot where a lookup of a name of `hash` starts, to be read soon.
  void Prefetch(uint32_t hash) const { __builtin_prefetch(&_slots[hash & _mask]); }
  // 0 for a name the catalogue lacks, 2 for a product's, 3 for a service's: the fields of its
  // item line in the writer's form. `kulcs` and `hash` are the name's.
  int Fields(std::string_view name, const Kulcs& kulcs, uint32_t hash) const {
    uint64_t slot = _slots[SlotOf(name, kulcs, hash)];
    if (slot == kEmpty) return 0;
    return At(slot)._service ? 3 : 2;
  }

 private:
  static constexpr uint64_t kEmpty = 0;

  struct Nev {
    Kulcs _kulcs;
    size_t _kezdet;  // of its name in _betuk
    bool _service;
  };

  // The name of a slot that is not empty; the low half holds its place in _nevek, plus one.
  const Nev& At(uint64_t slot) const { return _nevek[(slot & UINT32_MAX) - 1]; }

  size_t SlotOf(std::string_view name, const Kulcs& kulcs, uint32_t hash) const {
    for (size_t i = hash & _mask;; i = (i + 1) & _mask) {
      uint64_t slot = _slots[i];
      if (slot == kEmpty) return i;
      if (slot >> 32 != hash) continue;
      const Nev& nev = At(slot);
      if (nev._kulcs == kulcs &&
          (kulcs._hossz <= 16 ||
           std::string_view(_betuk).substr(nev._kezdet + 16, kulcs._hossz - 16) == name.substr(16)))
        return i;
    }
  }

  std::vector<uint64_t> _slots;
  std::vector<Nev> _nevek;
  std::string _betuk;
  size_t _mask = 0;
};

// The numbers of the file in the writer's form are mostly short: such a number is read here,
// in one pass and with few branches; anything else is left to ParseInt and IsPlainNumber.
// Sets `value` as ParseInt reads `text`; returns whether `text` is a plain number.
bool ReadNumber(std::string_view text, int& value) {
  if (text.empty() || text.size() > 9 || text[0] < '1' || text[0] > '9') {
    value = ParseInt(text);
    return IsPlainNumber(text);
  }
  int number = 0;
  for (char c : text) {
    unsigned digit = static_cast<unsigned char>(c) - static_cast<unsigned>('0');
    if (digit > 9) {
      value = ParseInt(text);
      return false;
    }
    number = number * 10 + static_cast<int>(digit);
  }
  value = number;
  return true;
}

}  // namespace

// The one scan: the lines split into orders, each order checked as it goes by.
class RendelesTerkep::Olvaso {
 public:
  Olvaso(std::string_view text, const Lista<Tetel*>& tetelek, std::string_view user,
         std::optional<int> keresett, RendelesTerkep& terkep)
      : _text(text), _catalogue(tetelek), _user(user), _keresett(keresett), _terkep(terkep) {}

  void Scan() {
    Sorok lines(_text);
    Sor line;
    bool more = lines.Next(line);
    while (more) {
      if (line._db == 0) {  // no order at all
        _terkep.AddEltero(Offset(line._kezdet), static_cast<size_t>(line.Next() - line._kezdet));
        more = lines.Next(line);
      } else {
        more = ReadOrder(lines, line);
      }
    }
  }

 private:
  // Takes in the order whose line `line` is, and its item lines; `line` is then the line after
  // them, and the result false when there is none.
  bool ReadOrder(Sorok& lines, Sor& line) {
    const Sor order = line;
    ++_terkep._db;
    int id = 0;
    bool plain_id = ReadNumber(order.Field(0), id);
    _terkep._maxid = std::max(_terkep._maxid, id);
    _terkep._van_keresett |= _keresett == id;
    int announced = 0;
    bool plain_count = order._db > 2 && ReadNumber(order.Field(2), announced);
    bool irott = order.IsWritten(4) && order.Field(3).size() == 1 && plain_id && plain_count;
    const char* at = order.Next();
    int items = 0;
    Tetelsor batch[kBatch];
    int batched = 0;
    bool more = lines.Next(line);
    for (; more && items < announced; more = lines.Next(line)) {
      const Sor& item = line;
      if (item._db >= 4) break;  // the next order's line
      ++items;
      at = item.Next();
      if (!irott) continue;
      irott = IsWrittenShape(item);
      if (!irott) continue;
      std::string_view name = item.Field(0);
      Kulcs kulcs(name, _text.data() + _text.size());
      batch[batched] = {name, kulcs, kulcs.Hash(name), item._db};
      _catalogue.Prefetch(batch[batched]._hash);
      if (++batched == kBatch) {
        irott = AreKnown(batch, batched);
        batched = 0;
      }
    }
    irott = irott && AreKnown(batch, batched) && announced == items;
    RendelesHely hely{{Offset(order._kezdet), static_cast<size_t>(at - order._kezdet)}, id, irott};
    if (!irott) _terkep.AddEltero(hely._szakasz._kezdet, hely._szakasz._hossz);
    std::string_view user = order._db > 1 ? order.Field(1) : std::string_view();
    if (user == _user) _terkep._sajat.push_back(hely);
    return more;
  }

  // An item line whose name is still to be looked up.
  struct Tetelsor {
    std::string_view _name;
    Kulcs _kulcs;
    uint32_t _hash;
    int _fields;
  };

  // Item lines are looked up a batch at a time: the lookups of a batch do not wait for each
  // other, so the catalogue's table, which the stream of the text keeps pushing out of the
  // nearer caches, is read for all of them at once instead of one line after the other.
  static constexpr int kBatch = 16;

  // Whether an item line is in the writer's form for an item of its number of fields.
  static bool IsWrittenShape(const Sor& item) {
    int quantity = 0;
    return (item.IsWritten(2) || item.IsWritten(3)) && ReadNumber(item.Field(1), quantity);
  }

  // Whether the catalogue has every name of `batch`, each of the kind its fields say.
  bool AreKnown(const Tetelsor* batch, int count) const {
    bool known = true;
    for (int i = 0; i < count; ++i)
      known &=
          _catalogue.Fields(batch[i]._name, batch[i]._kulcs, batch[i]._hash) == batch[i]._fields;
    return known;
  }

  size_t Offset(const char* at) const { return static_cast<size_t>(at - _text.data()); }

  std::string_view _text;
  TetelNevek _catalogue;
  std::string_view _user;
  std::optional<int> _keresett;
  RendelesTerkep& _terkep;
};

RendelesTerkep::RendelesTerkep(std::string_view text, const Lista<Tetel*>& tetelek,
                               std::string_view user, std::optional<int> keresett) {
  Olvaso(text, tetelek, user, keresett, *this).Scan();
}

const RendelesHely* RendelesTerkep::Find(int id) const {
  auto found = std::find_if(_sajat.begin(), _sajat.end(),
                            [id](const RendelesHely& hely) { return hely._id == id; });
  return found == _sajat.end() ? nullptr : &*found;
}

void RendelesTerkep::AddEltero(size_t kezdet, size_t hossz) {
  if (!_eltero.empty() && _eltero.back()._kezdet + _eltero.back()._hossz == kezdet)
    _eltero.back()._hossz += hossz;
  else
    _eltero.push_back({kezdet, hossz});
}

void ReadRendelesAt(std::string_view text, const RendelesHely& hely,
                    const Lista<Felhasznalo*>& felhasznalok, Lista<Tetel*>* tetelek,
                    Kategoriak* kategoriak, Lista<Rendeles*>& rendelesek) {
  std::string lines(text.substr(hely._szakasz._kezdet, hely._szakasz._hossz));
  ParseRendelesData(std::move(lines), felhasznalok, tetelek, kategoriak, rendelesek);
}

namespace {

// Appends to `out` what the full reader and writer make of the range `szakasz` of `text`, read
// alone: a range that starts where an order line is due reads as it reads within the whole.
void Rewrite(std::string_view text, Szakasz szakasz, Lista<Tetel*>& tetelek, Szeletek& out) {
  if (szakasz._hossz == 0) return;
  // The writer writes an order's user by name alone, which an order keeps without a record.
  const Lista<Felhasznalo*> nobody;
  Kategoriak kategoriak;
  Lista<Rendeles*> rendelesek;
  ParseRendelesData(std::string(text.substr(szakasz._kezdet, szakasz._hossz)), nobody, &tetelek,
                    &kategoriak, rendelesek);
  out.Add(FormatRendelesData(rendelesek, tetelek));
  for (Iterator<Rendeles*> it = rendelesek.Begin(); it != rendelesek.End(); ++it) delete *it;
}

size_t End(const Szakasz& szakasz) { return szakasz._kezdet + szakasz._hossz; }

}  // namespace

void SliceRendelesData(std::string_view text, const RendelesTerkep& terkep, Lista<Tetel*>& tetelek,
                       Szeletek& out) {
  SliceRendelesData(text, terkep, tetelek, nullptr, {}, out);
}

void SliceRendelesData(std::string_view text, const RendelesTerkep& terkep, Lista<Tetel*>& tetelek,
                       const Szakasz* csere, std::string_view uj, Szeletek& out) {
  size_t at = 0;
  bool replaced = csere == nullptr;
  // Keeps the text up to `kept`, rewrites the rest up to the order replaced, and replaces it.
  auto replace = [&](size_t kept) {
    out.Keep(at, kept - at);
    Rewrite(text, {kept, csere->_kezdet - kept}, tetelek, out);
    out.Add(uj);
    at = End(*csere);
    replaced = true;
  };
  for (const Szakasz& eltero : terkep.GetEltero()) {
    if (!replaced && csere->_kezdet < eltero._kezdet) replace(csere->_kezdet);
    if (!replaced && csere->_kezdet < End(eltero)) {
      // The order replaced lies in an odd range: the rest of the range is rewritten around it.
      replace(eltero._kezdet);
      Rewrite(text, {at, End(eltero) - at}, tetelek, out);
    } else {
      out.Keep(at, eltero._kezdet - at);
      Rewrite(text, eltero, tetelek, out);
    }
    at = End(eltero);
  }
  if (!replaced) replace(csere->_kezdet);
  out.KeepRest(at);
}
