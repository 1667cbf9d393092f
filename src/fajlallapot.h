#ifndef DRUMBELEK_FAJLALLAPOT_H_
#define DRUMBELEK_FAJLALLAPOT_H_

// What one run knows of one data file between its reads and writes of it.

#include <functional>
#include <memory>
#include <string>

#include "fajl.h"
#include "szoveg.h"

// What this run knows of one data file: the version it last read or wrote, and the text of
// the last read. After a write no text is kept: what the run holds is what the file got, so
// a write that would change nothing can be told without it.
class FajlAllapot {
 public:
  FajlAllapot() = default;

  // Reads the file `path` anew, held as `how` says, which becomes what the run knows of it;
  // false, with nothing changed, when it cannot be read, and then `error` (when given) says why:
  // ENOENT only when there is no such file.
  bool Read(const std::string& path, int* error = nullptr, Olvasas how = Olvasas::kMasolat);
  // The same: 0, or why the file could not be read (never 0 then).
  int ReadAfresh(const std::string& path, Olvasas how = Olvasas::kMasolat);
  // Reads the file `path` anew, mapped, and calls `scan`, which reads what the run then holds;
  // when the file changed in place while it was scanned, it is read again, into memory this
  // time, and scanned again. 0, or why the file could not be read (as ReadAfresh).
  int ReadScanned(const std::string& path, const std::function<void()>& scan);
  // After a successful write of `path` the run holds what the file holds.
  void Written(const std::string& path) { *this = {KeptVersion(path), nullptr}; }
  // The same, keeping `text`, what was written, as if the run had read it back.
  void Written(const std::string& path, std::shared_ptr<const Szoveg> text) {
    *this = {KeptVersion(path), std::move(text)};
  }

  // Keeps `text` as what the run holds of the version it knows: what it wrote last, put together
  // again when the file is no longer there to be read back.
  void Hold(std::shared_ptr<const Szoveg> text) { _szoveg = std::move(text); }

  // Whether the file is still as this run last read or wrote it (both gone counts as that).
  bool Unchanged(const std::string& path) const { return FileVersion(path) == _verzio; }
  // Whether another file stands at `path` by now than the one this run last read or wrote:
  // another run has replaced it. A file that has gone is not replaced.
  bool Replaced(const std::string& path) const;
  // Whether the last the run did with the file was write it (or it never read it).
  bool WroteLast() const { return _szoveg == nullptr; }
  // Whether the file still holds what this run last wrote: then there is nothing to write.
  bool HoldsOwnWrite(const std::string& path) const { return WroteLast() && Unchanged(path); }

  // The text of the last read; null after a write.
  const Szoveg* Text() const { return _szoveg.get(); }
  const std::shared_ptr<const Szoveg>& SharedText() const { return _szoveg; }
  // The text the file holds now, when the run knows it: the text of the last read while the
  // file is still that file; null when it has changed or gone since, or after a write.
  const Szoveg* CurrentText(const std::string& path) const {
    return Unchanged(path) ? _szoveg.get() : nullptr;
  }
  // Whether the text held, if any, still holds the bytes of the version read (see Szoveg).
  bool Intact() const { return _szoveg == nullptr || _szoveg->Intact(); }

 private:
  FajlAllapot(FajlVerzio verzio, std::shared_ptr<const Szoveg> szoveg)
      : _verzio(std::move(verzio)), _szoveg(std::move(szoveg)) {}

  FajlVerzio _verzio;
  std::shared_ptr<const Szoveg> _szoveg;
};

#endif  // DRUMBELEK_FAJLALLAPOT_H_
