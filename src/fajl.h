#ifndef DRUMBELEK_FAJL_H_
#define DRUMBELEK_FAJL_H_

// Reading a data file whole, and replacing one so that a failure never leaves it half
// written: the new content goes to a temporary file beside it that is renamed over it.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The disk operations that replacing a file needs. Each returns 0 or an errno value.
// The program uses the real disk; tests put a disk in its place that fails where they say.
class Lemez {
 public:
  virtual ~Lemez() = default;

  // Creates a new, empty file whose name starts with `prefix`; sets `path` and `fd`.
  virtual int CreateTemp(const std::string& prefix, std::string& path, int& fd) = 0;
  virtual int Write(int fd, std::string_view data) = 0;
  // Gives `fd` the permission bits of the file `path`, or those of a newly created file
  // when `path` does not exist.
  virtual int CopyMode(const std::string& path, int fd) = 0;
  virtual int Sync(int fd) = 0;
  virtual int Close(int fd) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  virtual void Remove(const std::string& path) = 0;
};

// The real disk, through POSIX calls.
class RendszerLemez : public Lemez {
 public:
  int CreateTemp(const std::string& prefix, std::string& path, int& fd) override;
  int Write(int fd, std::string_view data) override;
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

// The whole content of the file `path`; nothing when it cannot be opened or read.
std::optional<std::string> ReadFile(const std::string& path);

// Replaces the content of `path` by what `write` puts out, or by `content`. On failure the old file
// stays as it was, no temporary file is left, one line naming the file goes to standard error, and
// the result is false.
bool ReplaceFile(const std::string& path, const std::function<void(Kimenet&)>& write, Lemez& lemez);
bool ReplaceFile(const std::string& path, const std::function<void(Kimenet&)>& write);
bool ReplaceFile(const std::string& path, std::string_view content, Lemez& lemez);
bool ReplaceFile(const std::string& path, std::string_view content);

#endif  // DRUMBELEK_FAJL_H_
