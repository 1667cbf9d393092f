#include "jelszo.h"

#include <crypt.h>

#include <memory>
#include <stdexcept>

namespace {

constexpr std::string_view kYescryptPrefix = "$y$";

bool EqualInConstantTime(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

// A failed crypt_rn returns null or a value starting with '*', never a valid hash.
bool IsFailure(const char* result) { return result == nullptr || result[0] == '*'; }

// The library refuses a longer passphrase than this; a password is hashed, and checked, by its
// first bytes up to that length, so that a long one works instead of making hashing fail.
std::string Hashable(const std::string& password) {
  return password.substr(0, CRYPT_MAX_PASSPHRASE_SIZE - 1);
}

}  // namespace

bool IsPasswordHash(std::string_view stored) { return stored.starts_with(kYescryptPrefix); }

bool IsHashablePassword(std::string_view password) {
  return password.find('\0') == std::string_view::npos;
}

std::string HashPassword(const std::string& password) {
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  if (crypt_gensalt_rn(kYescryptPrefix.data(), 0, nullptr, 0, setting, sizeof setting) == nullptr)
    throw std::runtime_error("no salt for the password hash");
  auto data = std::make_unique<crypt_data>();
  const char* hash = crypt_rn(Hashable(password).c_str(), setting, data.get(), sizeof(crypt_data));
  if (IsFailure(hash)) throw std::runtime_error("the password could not be hashed");
  return hash;
}

bool VerifyPassword(const std::string& password, const std::string& hash) {
  if (!IsHashablePassword(password)) return false;
  auto data = std::make_unique<crypt_data>();
  const char* computed =
      crypt_rn(Hashable(password).c_str(), hash.c_str(), data.get(), sizeof(crypt_data));
  if (IsFailure(computed)) return false;
  return EqualInConstantTime(computed, hash);
}
