#ifndef DRUMBELEK_SZOVEG_H_
#define DRUMBELEK_SZOVEG_H_

// The bytes of one version of a data file as a run holds them: the file mapped read-only, so
// that a large file is neither copied nor held twice, or a copy in memory. A data file is only
// ever replaced by a rename, so a mapping keeps showing the version it mapped. Only a file
// changed in place by another program (cut short, say) changes under it; that is told rather
// than taken for the version's bytes: a page cut off the file reads as zeros instead of ending
// the process, and the text is no longer intact.

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>

#include "fajl.h"

// Why a text could not be used: its file was changed in place or cut short while it was read.
inline constexpr int kOlvasasKozbenValtozott = ESTALE;

// The immutable bytes of one version of a file, mapped or copied; once made, safe to hand to
// another thread.
class Szoveg {
 public:
  // A copy in memory, which nothing outside can change.
  explicit Szoveg(std::string text) : _masolat(std::move(text)), _view(_masolat) {}
  // The first `size` bytes of the file open as `fd`, the version `verzio` (which holds it open),
  // mapped read-only; null when they cannot be mapped (an empty file cannot).
  static std::shared_ptr<const Szoveg> Map(int fd, size_t size, FajlVerzio verzio);
  ~Szoveg();
  Szoveg(const Szoveg&) = delete;
  Szoveg& operator=(const Szoveg&) = delete;

  std::string_view View() const { return _view; }
  operator std::string_view() const { return _view; }
  size_t Size() const { return _view.size(); }
  bool IsMapped() const { return _hely >= 0; }

  // Whether the bytes are still those of the version read: not once a page was found cut off
  // the file, nor once the file was written in place since it was mapped. A copy always is.
  bool Intact() const;

  // Gives a mapping's pages back to the system until they are read again, from the file, for
  // a run that will not read them for a while; the bytes stay what they are. A copy keeps its.
  void DropPages() const;
  // Brings a mapping's pages back at once, ahead of a read of the whole text, which would
  // otherwise fault them in one at a time.
  void LoadPages() const;

 private:
  Szoveg(std::string_view mapped, int hely, FajlVerzio verzio)
      : _view(mapped), _hely(hely), _verzio(std::move(verzio)) {}

  std::string _masolat;
  std::string_view _view;
  int _hely = -1;      // a mapping's place among those guarded; -1 for a copy
  FajlVerzio _verzio;  // of a mapping: the file, held open, and how it was when mapped
};

#endif  // DRUMBELEK_SZOVEG_H_
