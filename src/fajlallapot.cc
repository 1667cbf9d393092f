/*
 * Each read funnels through Read, which swaps in version and text together, so the two describe
 * the same file.
 */
#include "fajlallapot.h"

#include <cerrno>
#include <utility>

bool FajlAllapot::Read(const std::string& path, int* error, Olvasas how) {
  FajlVerzio version;
  std::shared_ptr<const Szoveg> text = ReadText(path, how, &version, error);
  if (text == nullptr) return false;
  *this = {std::move(version), std::move(text)};
  return true;
}

int FajlAllapot::ReadAfresh(const std::string& path, Olvasas how) {
  int err = 0;
  if (Read(path, &err, how)) return 0;
  // Zero means success to callers, so a failure that left err at 0 becomes EIO.
  return err != 0 ? err : EIO;
}

int FajlAllapot::ReadScanned(const std::string& path, const std::function<void()>& scan) {
  if (int err = ReadAfresh(path, Olvasas::kLekepezes)) return err;
  scan();
  if (Intact()) return 0;
  // The file changed while it was read: a copy cannot change under the scan.
  if (int err = ReadAfresh(path, Olvasas::kMasolat)) return err;
  // This second call must start over, discarding whatever the first pass gathered from the changed
  // text.
  scan();
  return 0;
}

bool FajlAllapot::Replaced(const std::string& path) const {
  FajlVerzio now = FileVersion(path);
  // If no file was known before, one that exists now counts as a replacement.
  return now._letezik && !(now == _verzio);
}
