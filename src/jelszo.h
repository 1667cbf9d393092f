#ifndef DRUMBELEK_JELSZO_H_
#define DRUMBELEK_JELSZO_H_

// Password hashing. New hashes are yescrypt; a stored value is a hash when it begins with '$'
// and the library knows its method, so that hashes brought over from another password store
// (sha512crypt, bcrypt, md5crypt, ...) check with their own method. A value that begins with
// '$' in a method the library does not know (argon2, pbkdf2, ...) is a hash all the same, one
// that nothing here can check: it matches no password. A value that begins with '!' or '*' is
// a locked account, as the system's own password store marks one: it matches no password
// either. Any other value is a password kept in plain text by an older users file.

#include <string>
#include <string_view>

// Whether `stored` is a password kept as it was typed: it begins with none of '$', '!', '*'.
bool IsPlainPassword(std::string_view stored);

// Whether `stored` marks a locked account (`!`, `*`, `!$6$...`): it matches nothing and is kept
// as it is, never taken for a plain password.
bool IsLockedPassword(std::string_view stored);

// Whether `stored` is a hash in a method the library knows, which can be checked.
bool IsPasswordHash(std::string_view stored);

// Whether a hash should be made anew once its password is known: it is of another method
// than yescrypt, the library calls its method legacy, or it is a yescrypt hash whose cost
// parameters differ from those the library now makes.
bool IsOutdatedPasswordHash(std::string_view hash);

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

// Checks `password` against a hash that belongs to no account: as much work as checking an
// account's password, so that a name without an account is not answered sooner.
void CheckPasswordOfNoAccount(const std::string& password);

// A hash holds a working area of several MiB while it is computed. Returns once no other thread
// computes one: a read that would take in a large file meanwhile waits for it instead of
// holding both at once.
void WaitForPasswordHashes();

// How many hashes this process has computed so far, making or checking passwords. A hash takes
// a noticeable time on purpose; tests look at this to see that none is computed where others
// would wait for it.
unsigned long PasswordHashCount();

#endif  // DRUMBELEK_JELSZO_H_
