#ifndef DRUMBELEK_FAJL_H_
#define DRUMBELEK_FAJL_H_

// Reading a data file whole, and replacing one so that a failure never leaves it half
// written: the new content goes to a temporary file beside it that is renamed over it.
// Only regular files are data files: a FIFO, a device or a directory in a data file's place
// counts as a file that cannot be opened, for reading and for writing alike.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The disk operations that replacing a file needs. Each returns 0 or an errno value.
// The program uses the real disk; tests put a disk in its place that fails where they say.
class Lemez {
 public:
  virtual ~Lemez() = default;

  // 0 when `path` is a regular file or does not exist yet; otherwise why it must not be
  // replaced: EISDIR for a directory, ELOOP for a link still unresolved, EINVAL for any other
  // kind of file (a FIFO, a device, a socket).
  virtual int CheckReplaceable(const std::string& path) = 0;
  // Creates a new, empty file whose name starts with `prefix`; sets `path` and `fd`.
  virtual int CreateTemp(const std::string& prefix, std::string& path, int& fd) = 0;
  // Writes all of `data`, going on after a short write.
  virtual int Write(int fd, std::string_view data) = 0;
  // Gives `fd` the owner and the group of the file `path` as far as the process may: root
  // gives both, another user the group when they belong to it. What is not permitted is left
  // as it is and is no failure. Nothing to do when `path` does not exist.
  virtual int CopyOwner(const std::string& path, int fd) = 0;
  // Gives `fd` the permission bits of the file `path`, or those of a newly created file
  // when `path` does not exist. When `fd` could not be given the group of `path`, its
  // group gets no more than what `path` grants others: the rights meant for one group are
  // not handed to another.
  virtual int CopyMode(const std::string& path, int fd) = 0;
  virtual int Sync(int fd) = 0;
  virtual int Close(int fd) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual void Remove(const std::string& path) = 0;
};

// The real disk, through POSIX calls. A write past the process's file size limit fails with
// EFBIG like any other failed write: the signal that would end the process is ignored.
class RendszerLemez : public Lemez {
 public:
  int CheckReplaceable(const std::string& path) override;
  int CreateTemp(const std::string& prefix, std::string& path, int& fd) override;
  int Write(int fd, std::string_view data) override;
  int CopyOwner(const std::string& path, int fd) override;
  int CopyMode(const std::string& path, int fd) override;
  int Sync(int fd) override;
  int Close(int fd) override;
  int Rename(const std::string& from, const std::string& to) override;
  void Remove(const std::string& path) override;
};

// A data file's text on its way out: a writer appends to Text() record by record, and the
// text moves on to `sink` in large pieces, so a big file never has to sit whole in memory.
// After the sink's first failure nothing more is sent; Error() keeps that failure.
class Kimenet {
 public:
  // `sink` takes one piece and returns 0 or an errno value.
  explicit Kimenet(std::function<int(std::string_view)> sink) : _sink(std::move(sink)) {}

  std::string& Text() { return _text; }
  // Sends the text appended so far once it is large enough; call it after each record.
  void Spill() {
    if (_text.size() >= kPieceSize) Send();
  }
  // Sends everything still held and returns the first failure, or 0.
  int Finish();

 private:
  static constexpr size_t kPieceSize = 1 << 20;

  void Send();

  std::function<int(std::string_view)> _sink;
  std::string _text;
  int _error = 0;
};

// Everything `write` puts out, as one string.
std::string CollectText(const std::function<void(Kimenet&)>& write);

// The whole content of the file `path`; nothing when it cannot be opened or read, or is not a
// regular file (a FIFO is not waited on).
std::optional<std::string> ReadFile(const std::string& path);

// The file that writing `path` replaces: `path` itself, or when it is a symbolic link, the file
// it leads to through every level of links (a relative link read from the link's directory),
// whether that file exists or not. The link itself is left in place and keeps working.
std::string WriteTargetOf(const std::string& path);

// Replaces the content of `path` (its write target) by what `write` puts out, or by `content`.
// The new file keeps the old one's owner, group and permission bits as far as the process may.
// On failure the old file stays as it was, no temporary file is left, one line naming the file
// goes to standard error, and the result is false.
bool ReplaceFile(const std::string& path, const std::function<void(Kimenet&)>& write, Lemez& lemez);
bool ReplaceFile(const std::string& path, const std::function<void(Kimenet&)>& write);
bool ReplaceFile(const std::string& path, std::string_view content, Lemez& lemez);
bool ReplaceFile(const std::string& path, std::string_view content);

#endif  // DRUMBELEK_FAJL_H_
