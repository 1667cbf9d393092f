#ifndef DRUMBELEK_TESTS_HELYBEN_H_
#define DRUMBELEK_TESTS_HELYBEN_H_

// Test helper: a data file rewritten in place, as an editor that does not rename does it (cut
// short first, then written from its start), and a disk on which that happens to a file just
// as the run begins to replace it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "fajl.h"

// Cuts the file `path` short to nothing and writes `content` into it, the same file throughout.
inline void RewriteInPlace(const std::string& path, std::string_view content) {
  int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0) << path;
  EXPECT_EQ(ftruncate(fd, 0), 0);
  EXPECT_EQ(pwrite(fd, content.data(), content.size(), 0), static_cast<ssize_t>(content.size()));
  close(fd);
}

// The real disk, but the first time a write of `file` begins, the file is rewritten in place
// to `content` first, under the run's feet.
class HelybenIroLemez : public RendszerLemez {
 public:
  HelybenIroLemez(std::string file, std::string content)
      : _file(std::move(file)), _content(std::move(content)) {}

  int CheckReplaceable(const std::string& path) override {
    if (path == _file && !_done) {
      _done = true;
      RewriteInPlace(_file, _content);
    }
    return RendszerLemez::CheckReplaceable(path);
  }

  bool Done() const { return _done; }

 private:
  std::string _file;
  std::string _content;
  bool _done = false;
};

#endif  // DRUMBELEK_TESTS_HELYBEN_H_
