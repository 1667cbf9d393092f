#ifndef DRUMBELEK_JELSZO_H_
#define DRUMBELEK_JELSZO_H_

// Password hashing with yescrypt. A stored password value in hash form begins with "$y$";
// any other value is a password kept in plain text by an older users file.

#include <string>
#include <string_view>

bool IsPasswordHash(std::string_view stored);

// Whether `password` can be hashed as it is: the library reads a password only up to a NUL
// byte, so one holding a NUL would be stored as a shorter, weaker password than was typed.
bool IsHashablePassword(std::string_view password);

// A fresh salted hash of `password`. Throws std::runtime_error when the system cannot
// make one, since storing the password unhashed instead is not an option.
std::string HashPassword(const std::string& password);

// Whether `password` hashes to `hash` with the setting that `hash` carries; a value the
// library rejects, and a password that is not hashable, match nothing. The comparison takes the
// same time wherever they differ.
bool VerifyPassword(const std::string& password, const std::string& hash);

#endif  // DRUMBELEK_JELSZO_H_
