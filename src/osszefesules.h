#ifndef DRUMBELEK_OSSZEFESULES_H_
#define DRUMBELEK_OSSZEFESULES_H_

// A three-way merge of keyed records: one side's change, the difference between a base and
// that side's version, put onto the other side's version of the same base, record by record
// (records known by their key) and field by field. Only where both sides changed the same
// field of the same record, or one removed a record that the other changed, is there a
// conflict. A key that several records bear is merged as one whole, never field by field.

#include <string>
#include <vector>

// One record: the key it is known by, and its fields (the key among them, where it is one).
struct Rekord {
  std::string _kulcs;
  std::vector<std::string> _mezok;

  bool operator==(const Rekord&) const = default;
};

// Where both sides changed the same thing: the records of one key as the base and each side
// hold them (none where removed or not there yet; several where the key is not unique), and
// the fields that both changed when each holds one record of it with as many fields; no field
// when the records conflict whole.
struct Utkozes {
  std::string _kulcs;
  std::vector<Rekord> _alap;
  std::vector<Rekord> _sajat;
  std::vector<Rekord> _masik;
  std::vector<size_t> _mezok;

  bool operator==(const Utkozes&) const = default;
};

// A figure that both sides moved, in a field that sums (a stock): it became this side's value
// plus what the other side moved it by meanwhile.
struct Osszegzes {
  std::string _kulcs;
  size_t _mezo = 0;
  long long _sajat = 0;
  long long _mozgas = 0;
  long long _eredmeny = 0;

  bool operator==(const Osszegzes&) const = default;
};

// The outcome: the merged records, where in conflict as the other side has them; the
// conflicts; and the sums made.
struct Osszefesules {
  std::vector<Rekord> _rekordok;
  std::vector<Utkozes> _utkozesek;
  std::vector<Osszegzes> _osszegzesek;
};

// Puts the change from `alap` to `sajat` onto `masik`. The records come in the order of
// `masik`, unless `sajat` changed the order of the records it kept, then in its order; a record
// that only one side has is put after the record it follows there. `osszegzett` is the field that
// sums, or -1 for none: where both sides changed it, and the three are whole numbers, it
// becomes `sajat`'s value plus `masik`'s change, kept within the int range.
Osszefesules Merge(const std::vector<Rekord>& alap, const std::vector<Rekord>& sajat,
                   const std::vector<Rekord>& masik, int osszegzett = -1);

#endif  // DRUMBELEK_OSSZEFESULES_H_
