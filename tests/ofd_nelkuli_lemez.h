#ifndef DRUMBELEK_TESTS_OFD_NELKULI_LEMEZ_H_
#define DRUMBELEK_TESTS_OFD_NELKULI_LEMEZ_H_

// Test helper: the real disk as on a kernel without open-file-description locks, which the
// machine running the tests has.

#include <fcntl.h>

#include <cerrno>

#include "fajl.h"

// The real disk on a kernel older than 3.15, or a file system, without open-file-description
// locks: their commands fail with EINVAL. With `classic_too`, every lock call fails so.
class OfdNelkuliLemez : public RendszerLemez {
 public:
  explicit OfdNelkuliLemez(bool classic_too = false) : _classic_too(classic_too) {}

 protected:
  int LockCall(int fd, int command, struct flock& lock) override {
    bool ofd = command == F_OFD_SETLK || command == F_OFD_SETLKW || command == F_OFD_GETLK;
    if (ofd || _classic_too) return EINVAL;
    return RendszerLemez::LockCall(fd, command, lock);
  }

 private:
  bool _classic_too;
};

#endif  // DRUMBELEK_TESTS_OFD_NELKULI_LEMEZ_H_
