#ifndef DRUMBELEK_SZELETEK_H_
#define DRUMBELEK_SZELETEK_H_

// A data file's new text put together from ranges of its old text, kept as they are, and new
// pieces between them, so that writing a large file that changed in a few places copies no
// more than the changed text in memory.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "fajl.h"
#include "szoveg.h"

// The new text of one file: slices of an old text and new pieces, in order. The old text must
// outlive the object; new pieces are copied into it.
class Szeletek {
 public:
  explicit Szeletek(std::string_view regi) : _regi(regi) {}
  // Of the text of a file: the new file is never put in place when that text stops being intact
  // (see Kimenet::CutFrom).
  explicit Szeletek(const Szoveg& regi) : _regi(regi), _forras(&regi) {}

  // Appends `hossz` bytes of the old text from `kezdet` on; a range that goes on where the
  // last one ended joins it.
  void Keep(size_t kezdet, size_t hossz);
  // Appends the old text from `kezdet` to its end.
  void KeepRest(size_t kezdet) { Keep(kezdet, _regi.size() - kezdet); }
  // Appends new text.
  void Add(std::string_view uj);

  // The length of the whole new text.
  size_t Size() const { return _size; }
  // Whether the new text is the old one, whole and unchanged.
  bool IsRegi() const;
  // Puts the whole new text out: short pieces through the text `out` gathers, long ranges of
  // the old text straight to its sink.
  void Write(Kimenet& out) const;
  // The whole new text as one string.
  std::string Text() const;

 private:
  // A range of the old text, or of _uj.
  struct Darab {
    bool _regi;
    size_t _kezdet;
    size_t _hossz;
  };

  std::string_view Of(const Darab& darab) const;

  std::string_view _regi;
  const Szoveg* _forras = nullptr;  // what _regi lies in, when it is a file's text
  std::string _uj;                  // every new piece, one after the other
  std::vector<Darab> _darabok;
  size_t _size = 0;
};

#endif  // DRUMBELEK_SZELETEK_H_
