#include "rendelesterkep.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "munkaszal.h"
#include "rendelesfajl.h"
#include "sor.h"

namespace {

// One more ';' than any line the writer writes has: enough to tell its lines from the rest.
constexpr int kMaxMezo = 5;

// One line of the text and the first of its ';'.
struct Sor {
  const char* _kezdet;
  size_t _hossz;         // up to its line end, or to the end of the text
  bool _lezart;          // whether a line end follows
  int _db;               // how many ';' were found, at most kMaxMezo
  size_t _pv[kMaxMezo];  // where they are, from the line's start

  // The text before the `i`th ';' (i < _db), after the one before it.
  std::string_view Field(int i) const {
    size_t from = i == 0 ? 0 : _pv[i - 1] + 1;
    return {_kezdet + from, _pv[i] - from};
  }
  // Whether the line has `fields` fields, nothing after the last ';' and a line end.
  bool IsWritten(int fields) const {
    return _lezart && _db == fields && _pv[fields - 1] + 1 == _hossz;
  }
  const char* Next() const { return _kezdet + _hossz + (_lezart ? 1 : 0); }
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

#if defined(__SSE2__)
// One bit for each of the 64 bytes at `p` (the first byte lowest) that is ';', and one for
// each that is a line end. Sixteen bytes a step, which every x86-64 processor can do: most of
// a scan is spent here.
void MatchBlock(const char* p, uint64_t& semicolons, uint64_t& line_ends) {
  const __m128i semicolon = _mm_set1_epi8(';');
  const __m128i line_end = _mm_set1_epi8('\n');
  for (size_t i = 0; i < kBlock; i += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    semicolons |=
        uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, semicolon)))} << i;
    line_ends |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, line_end)))}
                 << i;
  }
}
#else
// One bit for each of the eight bytes of `word` (the first byte lowest) that is `c`.
uint64_t Matches(uint64_t word, char c) {
  uint64_t x = word ^ (kOnes * static_cast<unsigned char>(c));
  uint64_t high_bits = ~(((x & kLow7) + kLow7) | x | kLow7);  // 0x80 in each byte that was c
  return ((high_bits >> 7) * 0x0102040810204080ULL) >> 56;
}

// The same as above, eight bytes a step.
void MatchBlock(const char* p, uint64_t& semicolons, uint64_t& line_ends) {
  for (size_t i = 0; i < kBlock; i += 8) {
    uint64_t word = Load<uint64_t>(p + i);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    semicolons |= Matches(word, ';') << i;
    line_ends |= Matches(word, '\n') << i;
  }
}
#endif

// The bits below bit `n` (n < 64).
uint64_t Below(size_t n) { return (uint64_t{1} << n) - 1; }

// The 64 bits of `bits[0]` and `bits[1]` from bit `shift` (< 64) of the first on.
uint64_t Window(const uint64_t* bits, size_t shift) {
  return bits[0] >> shift | (bits[1] << 1) << (63 - shift);
}

// Walks the lines of a text with the first of each line's ';'. The text is looked at 64 bytes
// at a time, each block giving a bit for each of its ';' and line ends, and the bits of 4 KiB
// are made at once. A line is read off the bits of the 64 bytes from its start: its end is the
// first line-end bit, its ';' are the bits below that. Nothing on the way branches on a byte or
// on the length of a line, which on lines as mixed as these would be guessed wrong several
// times a line; only a line longer than the window is walked block by block. The end of the
// text counts as a line end.
class Sorok {
 public:
  explicit Sorok(std::string_view text) : _begin(text.data()), _size(text.size()) { Refill(0); }

  // Sets `sor` to the next line; false when no line is left. Made part of each loop that
  // calls it, and its loop unrolled: a call costs about a tenth of what a line costs.
  [[gnu::always_inline]] bool Next(Sor& sor) {
    if (_line >= _size) return false;
    if (_line >= _base + kHeld * kBlock) Refill(_line);
    size_t block = (_line - _base) / kBlock;
    size_t shift = (_line - _base) % kBlock;
    uint64_t line_ends = Window(_line_ends + block, shift);
    if (line_ends == 0) return NextLong(sor);
    size_t length = static_cast<size_t>(std::countr_zero(line_ends));
    uint64_t semicolons = Window(_semicolons + block, shift) & Below(length);
    sor._kezdet = _begin + _line;
    // The top bit stands for "none left": it lies beyond the line, whose length is below 64.
    constexpr uint64_t kNone = uint64_t{1} << 63;
    int found = 0;
#pragma GCC unroll 5
    for (int i = 0; i < kMaxMezo; ++i) {
      size_t at = static_cast<size_t>(__builtin_ctzll(semicolons | kNone));
      sor._pv[i] = at;
      found += at < length;
      semicolons &= semicolons - 1;
    }
    sor._db = found;
    return Ended(sor, _line + length);
  }

 private:
  static constexpr size_t kHeld = 64;  // blocks whose bits are held, the window's next one aside

  // A line that does not end within the 64 bytes from its start.
  bool NextLong(Sor& sor) {
    sor._kezdet = _begin + _line;
    sor._db = 0;
    size_t block = (_line - _base) / kBlock;
    for (size_t from = (_line - _base) % kBlock;; from = 0) {
      if (block == kHeld) {
        Refill(_base + kHeld * kBlock);
        block = 0;
      }
      uint64_t line_ends = _line_ends[block] & ~Below(from);
      uint64_t semicolons = _semicolons[block] & ~Below(from);
      if (line_ends != 0) semicolons &= Below(static_cast<size_t>(std::countr_zero(line_ends)));
      size_t offset = _base + block * kBlock;
      for (; semicolons != 0 && sor._db < kMaxMezo; semicolons &= semicolons - 1)
        sor._pv[sor._db++] = offset + static_cast<size_t>(std::countr_zero(semicolons)) - _line;
      if (line_ends != 0)
        return Ended(sor, offset + static_cast<size_t>(std::countr_zero(line_ends)));
      ++block;
    }
  }

  // The line ends at `end`; the next starts after its line end.
  bool Ended(Sor& sor, size_t end) {
    sor._hossz = end - _line;
    sor._lezart = end < _size;
    _line = end + (sor._lezart ? 1 : 0);
    return true;
  }

  // Makes the bits of the blocks from the one that holds `offset` on.
  void Refill(size_t offset) {
    _base = offset / kBlock * kBlock;
    for (size_t block = 0; block <= kHeld; ++block) LoadBlock(block);
  }

  // The bits of one block; past the text's end, bytes count as neither, but for the end itself,
  // a line end.
  void LoadBlock(size_t block) {
    size_t offset = _base + block * kBlock;
    uint64_t semicolons = 0;
    uint64_t line_ends = 0;
    if (offset < _size) {
      const char* p = _begin + offset;
      char padded[kBlock];
      if (_size - offset < kBlock) {
        std::memset(padded, 0, kBlock);
        std::memcpy(padded, p, _size - offset);
        p = padded;
      }
      MatchBlock(p, semicolons, line_ends);
    }
    if (offset <= _size && _size - offset < kBlock) line_ends |= uint64_t{1} << (_size - offset);
    _semicolons[block] = semicolons;
    _line_ends[block] = line_ends;
  }

  const char* _begin;
  size_t _size;
  size_t _line = 0;  // where the next line starts
  size_t _base = 0;  // the offset of the first block held
  uint64_t _semicolons[kHeld + 1];
  uint64_t _line_ends[kHeld + 1];
};

uint64_t Mix(uint64_t hash, uint64_t word) {
  hash = (hash ^ word) * 0xbf58476d1ce4e5b9ULL;
  return hash ^ (hash >> 31);
}

// The first `n` bytes of a word read from the text, the rest zero.
uint64_t FirstBytes(uint64_t word, size_t n) {
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  size_t kept = std::min<size_t>(n, 8);
  return kept == 0 ? 0 : word & (~0ULL >> (64 - 8 * kept));
}

// An item name as the lookups compare it: its length, its first sixteen bytes as two words,
// zero past its end, and for a name longer than that its last eight bytes as a third. That is
// the whole of any name of up to 24 bytes, which the names of a catalogue mostly are. Made with
// no branch on the length: names of mixed lengths would make such a branch a guess.
struct Kulcs {
  size_t _hossz;
  uint64_t _eleje;
  uint64_t _vege;
  uint64_t _utolso;

  Kulcs() = default;  // left unset: a batch of them waits for its lookups
  // `end` is where the text that `name` lies in ends: the words are read whole when they can be.
  Kulcs(std::string_view name, const char* end) : _hossz(name.size()) {
    const char* p = name.data();
    char padded[16] = {};
    if (end - p < 16) {  // then the name is shorter than sixteen bytes too
      std::memcpy(padded, p, std::min<size_t>(name.size(), 16));
      p = padded;
    }
    _eleje = FirstBytes(Load<uint64_t>(p), _hossz);
    _vege = FirstBytes(Load<uint64_t>(p + 8), _hossz > 8 ? _hossz - 8 : 0);
    // Read from where it is safe for every length, and kept only for a long name.
    uint64_t last = Load<uint64_t>(p + (_hossz > 16 ? _hossz - 8 : 0));
    _utolso = _hossz > 16 ? last : 0;
  }

  uint32_t Hash() const {
    uint64_t hash = Mix(Mix(Mix(_hossz * 0x9e3779b97f4a7c15ULL, _eleje), _vege), _utolso);
    return static_cast<uint32_t>(hash ^ (hash >> 32));
  }
  // Whether two names of equal keys are the same name: the bytes the key leaves out match.
  static bool SameMiddle(std::string_view a, std::string_view b) {
    return a.size() <= 24 || a.substr(16, a.size() - 24) == b.substr(16, b.size() - 24);
  }
};

// The catalogue's item names, each with whether its first entry is a service: what an item
// line needs to be in the writer's form. A lookup is made for every item line, and the stream
// of the text keeps pushing the table out of the nearer caches, so a lookup reads as little as
// it can: a slot holds a name's key and the answer in 32 bytes, so that a probe reads one piece
// of one cache line, and only a name of more than 24 bytes is compared outside it.
class TetelNevek {
 public:
  explicit TetelNevek(const Lista<Tetel*>& tetelek) {
    size_t capacity = 16;
    while (capacity < kSlotsPerName * static_cast<size_t>(tetelek.Size())) capacity *= 2;
    _slots.assign(capacity, Hely{});
    _mask = capacity - 1;
    for (Iterator<Tetel*> it = tetelek.Begin(); it != tetelek.End(); ++it) {
      const std::string& name = (*it)->GetName();
      // A name too long for a slot is left out: its lines then count as not in the writer's
      // form, and are read the slow way, which is right for every line.
      if (name.size() >= kUres || _betuk.size() >= kMaxKezdet) continue;
      Kulcs kulcs(name, name.data() + name.size());
      Hely& slot = _slots[SlotOf(name, kulcs, kulcs.Hash())];
      if (slot._hossz != kUres) continue;  // a later entry of a name: the first counts
      slot = {kulcs._eleje, kulcs._vege, kulcs._utolso, static_cast<uint32_t>(name.size()),
              static_cast<uint32_t>(_betuk.size() << 2 | ((*it)->IsService() ? 3 : 2))};
      _betuk.append(name);
    }
  }

  // Asks for the slot where a lookup of a name of `hash` starts, to be read soon.
  void Prefetch(uint32_t hash) const { __builtin_prefetch(&_slots[hash & _mask]); }
  // 0 for a name the catalogue lacks, 2 for a product's, 3 for a service's: the fields of its
  // item line in the writer's form. `kulcs` and `hash` are the name's.
  int Fields(std::string_view name, const Kulcs& kulcs, uint32_t hash) const {
    const Hely& slot = _slots[SlotOf(name, kulcs, hash)];
    return slot._hossz == kUres ? 0 : static_cast<int>(slot._adat & 3);
  }

 private:
  // The table is at most a quarter full: a probe seldom meets another name's slot first.
  static constexpr size_t kSlotsPerName = 4;
  static constexpr uint32_t kUres = UINT32_MAX;  // the length of an empty slot
  static constexpr size_t kMaxKezdet = size_t{1} << 30;

  // One slot: a name's key, and its fields (low two bits) and where it starts in _betuk.
  struct Hely {
    uint64_t _eleje = 0;
    uint64_t _vege = 0;
    uint64_t _utolso = 0;
    uint32_t _hossz = kUres;
    uint32_t _adat = 0;
  };

  // The slot of the name, or the empty one where it would go.
  size_t SlotOf(std::string_view name, const Kulcs& kulcs, uint32_t hash) const {
    for (size_t i = hash & _mask;; i = (i + 1) & _mask) {
      const Hely& slot = _slots[i];
      if (slot._hossz == kUres) return i;
      // Compared as a whole, with no branch on the first word that differs.
      bool same = ((slot._eleje ^ kulcs._eleje) | (slot._vege ^ kulcs._vege) |
                   (slot._utolso ^ kulcs._utolso) | (slot._hossz ^ kulcs._hossz)) == 0;
      if (same &&
          Kulcs::SameMiddle(std::string_view(_betuk).substr(slot._adat >> 2, name.size()), name))
        return i;
    }
  }

  std::vector<Hely> _slots;
  std::string _betuk;
  size_t _mask = 0;
};

// A number of the file, read as ParseInt reads it; returns whether it is a plain number.
bool ReadAnyNumber(std::string_view text, int& value) {
  value = ParseInt(text);
  return IsPlainNumber(text);
}

// The numbers of the file in the writer's form are mostly short: one of up to eight digits is
// read here as one word, with no branch on its digits or its length; anything else is left to
// ReadAnyNumber. `end` is where the text that `text` lies in ends: the word is read whole.
// Sets `value` as ParseInt reads `text`; returns whether `text` is a plain number. Made part of
// each caller, as a call would cost about what the reading does.
[[gnu::always_inline]] inline bool ReadNumber(std::string_view text, const char* end, int& value) {
  size_t digits = text.size();
  if (digits - 1 >= 8 || end - text.data() < 8 || text[0] == '0') return ReadAnyNumber(text, value);
  uint64_t word = Load<uint64_t>(text.data());
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  // The digits moved to the word's end with '0's before them, the first byte lowest: the same
  // number of eight digits.
  const uint64_t zeros = kOnes * '0';
  size_t padding = 8 * (8 - digits);
  word = word << padding | (zeros & Below(padding));
  if ((((word + kOnes * 0x46) | (word - zeros)) & ~kLow7) != 0) return ReadAnyNumber(text, value);
  word -= zeros;
  word = word * 10 + (word >> 8);  // pairs of digits
  word = ((word & 0x000000FF000000FF) * (100 + (1000000ULL << 32)) +
          ((word >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32))) >>
         32;
  value = static_cast<int>(word);
  return true;
}

}  // namespace

// The one scan: the lines split into orders, each order checked as it goes by.
class RendelesTerkep::Olvaso {
 public:
  Olvaso(std::string_view text, const TetelNevek& catalogue, std::string_view user,
         std::optional<int> keresett, RendelesTerkep& terkep)
      : _text(text), _catalogue(catalogue), _user(user), _keresett(keresett), _terkep(terkep) {}
  // Listing the orders of `ids` (sorted) instead of a user's.
  Olvaso(std::string_view text, const TetelNevek& catalogue, std::span<const int> ids,
         RendelesTerkep& terkep)
      : _text(text), _catalogue(catalogue), _by_user(false), _ids(ids), _terkep(terkep) {}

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
    bool plain_id = ReadNumber(order.Field(0), End(), id);
    _terkep._maxid = std::max(_terkep._maxid, id);
    _terkep._van_keresett |= _keresett == id;
    int announced = 0;
    bool plain_count = order._db > 2 && ReadNumber(order.Field(2), End(), announced);
    bool irott = order.IsWritten(4) && order.Field(3).size() == 1 && plain_id && plain_count;
    const char* at = order.Next();
    int items = 0;
    Tetelsor* batch = _batch;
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
      Kulcs kulcs(name, End());
      batch[batched] = {name, kulcs, kulcs.Hash(), item._db};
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
    if (_by_user ? user == _user : std::binary_search(_ids.begin(), _ids.end(), id))
      _terkep._sajat.push_back(hely);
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
  bool IsWrittenShape(const Sor& item) const {
    // Two or three fields, nothing after the last ';' and a line end, found with no branch.
    size_t last = item._pv[item._db == 3 ? 2 : 1];
    bool shape = item._lezart & ((item._db == 2) | (item._db == 3)) & (last + 1 == item._hossz);
    int quantity = 0;
    return shape && ReadNumber(item.Field(1), End(), quantity);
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
  const char* End() const { return _text.data() + _text.size(); }

  std::string_view _text;
  const TetelNevek& _catalogue;
  std::string_view _user;
  bool _by_user = true;
  std::span<const int> _ids;
  std::optional<int> _keresett;
  RendelesTerkep& _terkep;
  Tetelsor _batch[kBatch];
};

namespace {

// A piece of a scan is worth a thread of its own from this size on, and the scan is split into
// no more pieces than this, whatever the processors.
constexpr size_t kMinDarab = size_t{8} << 20;
constexpr size_t kMaxReszek = 4;

// The first line from `from` on that has four ';' or more: an order's line, whatever lies
// before it, where a scan of the rest of the text may start afresh. The text's size when none.
size_t OrderLineFrom(std::string_view text, size_t from) {
  size_t line = from == 0 ? 0 : text.find('\n', from - 1);
  if (line == std::string_view::npos) return text.size();
  if (from != 0) ++line;
  while (line < text.size()) {
    size_t end = std::min(text.find('\n', line), text.size());
    if (std::count(text.begin() + static_cast<ptrdiff_t>(line),
                   text.begin() + static_cast<ptrdiff_t>(end), ';') >= 4)
      return line;
    line = end + 1;
  }
  return text.size();
}

}  // namespace

RendelesTerkep::RendelesTerkep(std::string_view text, const Lista<Tetel*>& tetelek,
                               std::string_view user, std::optional<int> keresett, size_t reszek) {
  const TetelNevek nevek(tetelek);
  ScanInPieces(text, reszek, [&](std::string_view piece, RendelesTerkep& terkep) {
    Olvaso(piece, nevek, user, keresett, terkep).Scan();
  });
}

RendelesTerkep::RendelesTerkep(std::string_view text, const Lista<Tetel*>& tetelek,
                               std::vector<int> ids, size_t reszek) {
  std::sort(ids.begin(), ids.end());
  const TetelNevek nevek(tetelek);
  ScanInPieces(text, reszek, [&](std::string_view piece, RendelesTerkep& terkep) {
    Olvaso(piece, nevek, ids, terkep).Scan();
  });
}

void RendelesTerkep::ScanInPieces(
    std::string_view text, size_t reszek,
    const std::function<void(std::string_view, RendelesTerkep&)>& scan) {
  if (reszek == 0)
    reszek =
        std::clamp(text.size() / kMinDarab, size_t{1}, std::min(UsableProcessors(), kMaxReszek));
  std::vector<size_t> starts = {0};
  for (size_t i = 1; i < reszek; ++i) {
    size_t start = OrderLineFrom(text, text.size() / reszek * i);
    if (start > starts.back() && start < text.size()) starts.push_back(start);
  }
  if (starts.size() == 1) return scan(text, *this);
  starts.push_back(text.size());
  std::vector<RendelesTerkep> pieces;
  for (size_t i = 0; i + 1 < starts.size(); ++i) pieces.push_back(RendelesTerkep());
  auto scan_piece = [&](size_t i) {
    scan(text.substr(starts[i], starts[i + 1] - starts[i]), pieces[i]);
  };
  std::vector<std::thread> threads;
  for (size_t i = 1; i < pieces.size(); ++i) {
    threads.push_back(StartMunkaszal([&scan_piece, i] { scan_piece(i); }));
    if (!threads.back().joinable()) scan_piece(i);
  }
  scan_piece(0);
  for (std::thread& thread : threads)
    if (thread.joinable()) thread.join();
  for (size_t i = 0; i < pieces.size(); ++i) Append(pieces[i], starts[i]);
}

void RendelesTerkep::Append(const RendelesTerkep& piece, size_t kezdet) {
  _maxid = std::max(_maxid, piece._maxid);
  _van_keresett |= piece._van_keresett;
  _db += piece._db;
  for (RendelesHely hely : piece._sajat) {
    hely._szakasz._kezdet += kezdet;
    _sajat.push_back(hely);
  }
  for (const Szakasz& szakasz : piece._eltero) AddEltero(kezdet + szakasz._kezdet, szakasz._hossz);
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

bool AnyOrderOf(std::string_view text, const std::function<bool(std::string_view)>& wanted) {
  Sorok lines(text);
  Sor line;
  bool more = lines.Next(line);
  while (more) {
    if (line._db == 0) {  // no order at all
      more = lines.Next(line);
      continue;
    }
    if (wanted(line._db > 1 ? line.Field(1) : std::string_view())) return true;
    int announced = line._db > 2 ? ParseInt(line.Field(2)) : 0;
    more = lines.Next(line);
    // The item lines, which end where a line of four fields or more is the next order's.
    for (int items = 0; more && items < announced && line._db < 4; ++items) more = lines.Next(line);
  }
  return false;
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
  SliceRendelesData(text, terkep, tetelek, std::span<const Csere>(), out);
}

void SliceRendelesData(std::string_view text, const RendelesTerkep& terkep, Lista<Tetel*>& tetelek,
                       std::span<const Csere> cserek, Szeletek& out) {
  const std::vector<Szakasz>& eltero = terkep.GetEltero();
  auto odd = eltero.begin();
  size_t at = 0;
  // Puts out the text from `at` up to `upto`: kept where it is in the writer's form, read and
  // written again where it is not. An order replaced may lie within an odd range: the range is
  // then rewritten around it, each part starting where an order line is due.
  auto copy_to = [&](size_t upto) {
    while (at < upto) {
      while (odd != eltero.end() && End(*odd) <= at) ++odd;
      if (odd == eltero.end() || odd->_kezdet >= upto) {
        out.Keep(at, upto - at);
        at = upto;
        return;
      }
      if (odd->_kezdet > at) {
        out.Keep(at, odd->_kezdet - at);
        at = odd->_kezdet;
      }
      size_t rewritten_to = std::min(End(*odd), upto);
      Rewrite(text, {at, rewritten_to - at}, tetelek, out);
      at = rewritten_to;
    }
  };
  for (const Csere& csere : cserek) {
    copy_to(csere._szakasz._kezdet);
    // New text that is the old one stays a slice of it, so that an unchanged file is seen as such.
    if (csere._uj == text.substr(csere._szakasz._kezdet, csere._szakasz._hossz))
      out.Keep(csere._szakasz._kezdet, csere._szakasz._hossz);
    else
      out.Add(csere._uj);
    at = End(csere._szakasz);
  }
  copy_to(text.size());
}

void SliceRendelesData(std::string_view text, const RendelesTerkep& terkep, Lista<Tetel*>& tetelek,
                       const Szakasz* csere, std::string_view uj, Szeletek& out) {
  if (csere == nullptr) return SliceRendelesData(text, terkep, tetelek, out);
  const Csere one{*csere, uj};
  SliceRendelesData(text, terkep, tetelek, std::span<const Csere>(&one, 1), out);
}
