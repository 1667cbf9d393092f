#include "fajl.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Permission bits of a file created the ordinary way, as the current umask leaves them.
mode_t NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

int ReplaceThroughTemp(const std::string& path, const std::function<void(Kimenet&)>& write,
                       Lemez& lemez) {
  std::string temp;
  int fd = -1;
  if (int err = lemez.CreateTemp(path + ".tmp", temp, fd)) return err;
  Kimenet out([&](std::string_view piece) { return lemez.Write(fd, piece); });
  write(out);
  int err = out.Finish();
  if (!err) err = lemez.CopyMode(path, fd);
  if (!err) err = lemez.Sync(fd);
  int close_err = lemez.Close(fd);
  if (!err) err = close_err;
  if (!err) err = lemez.Rename(temp, path);
  if (err) lemez.Remove(temp);
  return err;
}

// Asks the kernel to map the pages of `data` at once: one call instead of a fault per page
// when a large file is read into fresh memory. Only a hint; whatever it cannot do, the page
// faults do as before.
void MapForWriting(char* data, size_t size) {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(page - 1);
  if (begin < end) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
}

}  // namespace

int RendszerLemez::CreateTemp(const std::string& prefix, std::string& path, int& fd) {
  std::vector<char> name(prefix.begin(), prefix.end());
  for (char c : std::string_view("XXXXXX")) name.push_back(c);
  name.push_back('\0');
  fd = mkstemp(name.data());
  if (fd < 0) return errno;
  path = name.data();
  return 0;
}

int RendszerLemez::Write(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t written = write(fd, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<size_t>(written));
  }
  return 0;
}

int RendszerLemez::CopyMode(const std::string& path, int fd) {
  struct stat old_file;
  mode_t mode = stat(path.c_str(), &old_file) == 0 ? old_file.st_mode & 07777 : NewFileMode();
  return fchmod(fd, mode) == 0 ? 0 : errno;
}

int RendszerLemez::Sync(int fd) { return fsync(fd) == 0 ? 0 : errno; }

int RendszerLemez::Close(int fd) { return close(fd) == 0 ? 0 : errno; }

int RendszerLemez::Rename(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

void RendszerLemez::Remove(const std::string& path) { unlink(path.c_str()); }

std::optional<std::string> ReadFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // Read straight into the string, sized by the file, growing only if the file grows.
  struct stat info;
  size_t expected =
      fstat(fd, &info) == 0 && info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0;
  std::string content;
  content.reserve(expected + 1);
  MapForWriting(content.data(), content.capacity());
  content.resize(expected + 1);
  size_t size = 0;
  for (;;) {
    if (size == content.size()) content.resize(content.size() * 2);
    ssize_t got = read(fd, content.data() + size, content.size() - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    size += static_cast<size_t>(got);
  }
  close(fd);
  content.resize(size);
  return content;
}

int Kimenet::Finish() {
  Send();
  return _error;
}

void Kimenet::Send() {
  if (!_error && !_text.empty()) _error = _sink(_text);
  _text.clear();
}

std::string CollectText(const std::function<void(Kimenet&)>& write) {
  std::string text;
  Kimenet out([&text](std::string_view piece) {
    text.append(piece);
    return 0;
  });
  write(out);
  out.Finish();
  return text;
}

bool ReplaceFile(const std::string& path, const std::function<void(Kimenet&)>& write,
                 Lemez& lemez) {
  int err = ReplaceThroughTemp(path, write, lemez);
  if (err)
    std::fprintf(stderr, "Nem sikerult menteni: %s (%s)\n", path.c_str(), std::strerror(err));
  return err == 0;
}

bool ReplaceFile(const std::string& path, const std::function<void(Kimenet&)>& write) {
  RendszerLemez lemez;
  return ReplaceFile(path, write, lemez);
}

bool ReplaceFile(const std::string& path, std::string_view content, Lemez& lemez) {
  return ReplaceFile(
      path, [content](Kimenet& out) { out.Text().append(content); }, lemez);
}

bool ReplaceFile(const std::string& path, std::string_view content) {
  RendszerLemez lemez;
  return ReplaceFile(path, content, lemez);
}
