/*
 * Loads a data file's text with its version, and later tells a replaced file from an unchanged or
 * vanished one by comparing versions.
 */
#include "fajlallapot.h"

#include <optional>
#include <utility>

bool FajlAllapot::Read(const std::string& path, int* error) {
  Valtozat version;
  std::optional<std::string> text = ReadFile(path, &version, error);
  if (!text) return false;
  *this = {std::move(version), std::make_shared<const std::string>(std::move(*text))};
  return true;
}

bool FajlAllapot::Replaced(const std::string& path) const {
  Valtozat now = FileVersion(path);
  return now._letezik && !(now == _valtozat);
}
