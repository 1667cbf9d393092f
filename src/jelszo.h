#ifndef DRUMBELEK_JELSZO_H_
#define DRUMBELEK_JELSZO_H_

// Password hashing with yescrypt. A stored password value in hash form begins with "$y$";
// any other value is a password kept in plain text by an older users file.

#include <string>
#include <string_view>

bool IsPasswordHash(std::string_view stored);

// A fresh salted hash of `password`. Throws std::runtime_error when the system cannot
// make one, since storing the password unhashed instead is not an option.
std::string HashPassword(const std::string& password);

// Whether `password` hashes to `hash` with the setting that `hash` carries; a value the
// library rejects matches nothing. The comparison takes the same time wherever they differ.
bool VerifyPassword(const std::string& password, const std::string& hash);

#endif  // DRUMBELEK_JELSZO_H_
