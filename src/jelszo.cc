#include "jelszo.h"

#include <crypt.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace {

constexpr std::string_view kYescryptPrefix = "$y$";

std::atomic<unsigned long> hashes_computed = 0;

// The library's verdict on the method of `stored`; it reads no further than a NUL byte, so a
// value holding one is refused before it gets there.
int CheckSalt(std::string_view stored) {
  if (stored.find('\0') != std::string_view::npos) return CRYPT_SALT_INVALID;
  return crypt_checksalt(std::string(stored).c_str());
}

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

// A fresh yescrypt setting: salt and the library's default cost.
std::string NewSetting() {
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  if (crypt_gensalt_rn(kYescryptPrefix.data(), 0, nullptr, 0, setting, sizeof setting) == nullptr)
    throw std::runtime_error("no salt for the password hash");
  return setting;
}

// The cost field of a yescrypt setting or hash: what follows "$y$" up to the next '$'.
std::string_view YescryptParameters(std::string_view hash) {
  hash.remove_prefix(kYescryptPrefix.size());
  return hash.substr(0, hash.find('$'));
}

const std::string& DefaultYescryptParameters() {
  static const std::string parameters(YescryptParameters(NewSetting()));
  return parameters;
}

// Held while a hash is computed.
std::mutex hashing;

// crypt_rn, counted.
const char* ComputeHash(const std::string& password, const char* setting, crypt_data& data) {
  ++hashes_computed;
  std::lock_guard<std::mutex> computing(hashing);
  return crypt_rn(Hashable(password).c_str(), setting, &data, sizeof(crypt_data));
}

}  // namespace

bool IsPlainPassword(std::string_view stored) {
  return !stored.starts_with('$') && !IsLockedPassword(stored);
}

bool IsLockedPassword(std::string_view stored) {
  return stored.starts_with('!') || stored.starts_with('*');
}

bool IsPasswordHash(std::string_view stored) {
  return stored.starts_with('$') && CheckSalt(stored) != CRYPT_SALT_INVALID;
}

bool IsOutdatedPasswordHash(std::string_view hash) {
  return !hash.starts_with(kYescryptPrefix) || CheckSalt(hash) == CRYPT_SALT_METHOD_LEGACY ||
         YescryptParameters(hash) != DefaultYescryptParameters();
}

bool IsHashablePassword(std::string_view password) {
  return password.find('\0') == std::string_view::npos;
}

std::string HashPassword(const std::string& password) {
  std::string setting = NewSetting();
  auto data = std::make_unique<crypt_data>();
  const char* hash = ComputeHash(password, setting.c_str(), *data);
  if (IsFailure(hash)) throw std::runtime_error("the password could not be hashed");
  return hash;
}

bool VerifyPassword(const std::string& password, const std::string& hash) {
  if (!IsHashablePassword(password)) return false;
  auto data = std::make_unique<crypt_data>();
  const char* computed = ComputeHash(password, hash.c_str(), *data);
  if (IsFailure(computed)) return false;
  return EqualInConstantTime(computed, hash);
}

// Checking against a bare setting does the whole work of checking against a hash made with
// it. The setting costs next to nothing to make, so that even the first check of a run takes
// no longer than one against an account's hash.
void CheckPasswordOfNoAccount(const std::string& password) {
  static const std::string no_account = NewSetting();
  VerifyPassword(password, no_account);
}

unsigned long PasswordHashCount() { return hashes_computed; }

void WaitForPasswordHashes() { std::lock_guard<std::mutex> after(hashing); }
