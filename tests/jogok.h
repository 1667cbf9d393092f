#ifndef DRUMBELEK_TESTS_JOGOK_H_
#define DRUMBELEK_TESTS_JOGOK_H_

// Test helpers for permission bits: a file's, and a umask for a while, of this process and so
// of the runs it starts.

#include <sys/stat.h>

#include <filesystem>

// The permission bits of `path` (a link followed), or 0 when it cannot be looked at.
inline mode_t ModeOf(const std::filesystem::path& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Sets the umask for one test and puts the old one back.
class UmaskValto {
 public:
  explicit UmaskValto(mode_t mask) : _old(umask(mask)) {}
  ~UmaskValto() { umask(_old); }
  UmaskValto(const UmaskValto&) = delete;
  UmaskValto& operator=(const UmaskValto&) = delete;

 private:
  mode_t _old;
};

#endif  // DRUMBELEK_TESTS_JOGOK_H_
