#include "fajlallapot.h"

#include <cerrno>
#include <optional>
#include <utility>

bool FajlAllapot::Read(const std::string& path, int* error) {
  FajlVerzio version;
  std::optional<std::string> text = ReadFile(path, &version, error);
  if (!text) return false;
  *this = {std::move(version), std::make_shared<const std::string>(std::move(*text))};
  return true;
}

int FajlAllapot::ReadAfresh(const std::string& path) {
  int err = 0;
  if (Read(path, &err)) return 0;
  return err != 0 ? err : EIO;
}

bool FajlAllapot::Replaced(const std::string& path) const {
  FajlVerzio now = FileVersion(path);
  return now._letezik && !(now == _verzio);
}
