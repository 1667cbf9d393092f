#ifndef DRUMBELEK_NEVINDEX_H_
#define DRUMBELEK_NEVINDEX_H_

// Finding an element of a list by its name without walking the list for every lookup.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lista.h"

// The first element of a list for each name (the first match in list order, as every lookup
// by name takes), built once so that lookups do not walk the list again and again. Reading a large
// orders file streams through the cache, so the index is kept small: a table of 32-bit slots, and
// one dense entry per name that holds the name itself when it is short, and one bit that the reader
// wants to know about the element. A lookup then touches one entry, and the element itself only
// when the reader uses it.
template <class T>
class NevIndex {
 public:
  struct Talalat {
    T* _elem = nullptr;  // null when no element bears the name
    bool _marked = false;
  };

  // `mark`, when given, is asked once of each indexed element; lookups report its answer.
  explicit NevIndex(const Lista<T*>& lista, bool (*mark)(const T&) = nullptr) {
    size_t capacity = 16;
    while (capacity < 3 * static_cast<size_t>(lista.Size()) / 2) capacity *= 2;
    _slots.assign(capacity, kEmpty);
    _mask = capacity - 1;
    _entries.reserve(static_cast<size_t>(lista.Size()));
    for (Iterator<T*> it = lista.Begin(); it != lista.End(); ++it) {
      const std::string& name = (*it)->GetName();
      size_t hash = Hash(name);
      uint32_t& slot = _slots[SlotOf(name, hash)];
      if (slot != kEmpty) continue;                   // a later element of a name already indexed
      slot = static_cast<uint32_t>(_entries.size());  // a list has at most INT_MAX elements
      _entries.push_back(Bejegyzes(*it, mark != nullptr && mark(**it), hash, name));
    }
  }

  Talalat Lookup(std::string_view name) const {
    uint32_t slot = _slots[SlotOf(name, Hash(name))];
    if (slot == kEmpty) return {};
    return {_entries[slot]._elem, _entries[slot]._marked};
  }
  T* Find(std::string_view name) const { return Lookup(name)._elem; }

 private:
  static constexpr uint32_t kEmpty = UINT32_MAX;

  // One name and the first element that bears it, 32 bytes in all. A name of up to kShort
  // bytes is kept in the entry; a longer one is read from the element.
  struct Bejegyzes {
    static constexpr size_t kShort = 18;
    static constexpr uint8_t kLong = UINT8_MAX;

    Bejegyzes(T* elem, bool marked, size_t hash, const std::string& name)
        : _elem(elem), _hash(static_cast<uint32_t>(hash)), _marked(marked) {
      if (name.size() <= kShort) {
        _short_length = static_cast<uint8_t>(name.size());
        name.copy(_short, kShort);
      }
    }

    bool Holds(std::string_view name, size_t hash) const {
      if (_hash != static_cast<uint32_t>(hash)) return false;
      if (_short_length == kLong) return _elem->GetName() == name;
      return name == std::string_view(_short, _short_length);
    }

    T* _elem;
    uint32_t _hash;
    bool _marked;
    uint8_t _short_length = kLong;
    char _short[kShort] = {};
  };

  static size_t Hash(std::string_view name) { return std::hash<std::string_view>{}(name); }

  // The slot that holds `name`, or the empty slot where it would go.
  size_t SlotOf(std::string_view name, size_t hash) const {
    for (size_t i = hash & _mask;; i = (i + 1) & _mask) {
      uint32_t slot = _slots[i];
      if (slot == kEmpty || _entries[slot].Holds(name, hash)) return i;
    }
  }

  std::vector<uint32_t> _slots;  // indexes into _entries
  std::vector<Bejegyzes> _entries;
  size_t _mask = 0;
};

#endif  // DRUMBELEK_NEVINDEX_H_
