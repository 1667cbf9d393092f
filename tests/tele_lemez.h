#ifndef DRUMBELEK_TESTS_TELE_LEMEZ_H_
#define DRUMBELEK_TESTS_TELE_LEMEZ_H_

// Test helper: a disk that is full while a test says so.

#include <cerrno>
#include <string_view>

#include "fajl.h"

// The real disk, except that nothing can be written to a new file while it is full.
class TeleLemez : public RendszerLemez {
 public:
  int Write(int fd, std::string_view data) override {
    return _full ? ENOSPC : RendszerLemez::Write(fd, data);
  }

  bool _full = true;
};

#endif  // DRUMBELEK_TESTS_TELE_LEMEZ_H_
