#include "fajl.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <thread>
#include <vector>

#include "szoveg.h"

mode_t CurrentUmask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

mode_t NewFileMode() { return 0666 & ~CurrentUmask(); }

mode_t ForeignGroupMode(mode_t mode) { return mode & ~(S_IRWXG & ~((mode & S_IRWXO) << 3)); }

namespace {

// Takes a file's new text piece by piece and writes it to a temporary file beside `path`,
// unless it turns out to be exactly `current`: the pieces that match the current text are only
// compared, and the temporary file is made at the first difference, from the matched part.
class TempIro {
 public:
  TempIro(const std::string& path, const Szoveg* current, Lemez& lemez)
      : _path(path), _current(current), _lemez(lemez) {}

  int Take(std::string_view piece) {
    if (_fd < 0 && Matches(piece)) {
      _matched += piece.size();
      return 0;
    }
    if (int err = Open()) return err;
    return _lemez.Write(_fd, piece);
  }

  // Whether the whole new text was the current one, so that no file was made.
  bool Unchanged() const { return _fd < 0 && _current != nullptr && _matched == _current->Size(); }

  // Makes the file durable and closes it; the text must be complete.
  int Finish() {
    if (int err = Open()) return err;
    // The owner first: a change of owner may clear bits that the mode then sets.
    int err = _lemez.CopyOwner(_path, _fd);
    if (!err) err = _lemez.CopyMode(_path, _fd);
    if (!err) err = _lemez.Sync(_fd);
    int close_err = _lemez.Close(_fd);
    _closed = true;
    return err ? err : close_err;
  }

  // Removes the temporary file, if one was made.
  void Discard() {
    if (_fd < 0) return;
    if (!_closed) _lemez.Close(_fd);
    _lemez.Remove(_temp);
    _temp.clear();
  }

  const std::string& Temp() const { return _temp; }

 private:
  bool Matches(std::string_view piece) const {
    return _current != nullptr && _current->Size() - _matched >= piece.size() &&
           _current->View().substr(_matched, piece.size()) == piece;
  }

  // Makes the temporary file on first use and gives it the text matched so far.
  int Open() {
    if (_fd >= 0) return 0;
    if (int err = _lemez.LockError()) return err;
    if (int err = _lemez.CreateTemp(_path + ".tmp", _temp, _fd)) {
      _fd = -1;
      return err;
    }
    if (_matched == 0) return 0;
    return _lemez.Write(_fd, _current->View().substr(0, _matched));
  }

  const std::string& _path;
  const Szoveg* _current;
  Lemez& _lemez;
  std::string _temp;
  int _fd = -1;
  bool _closed = false;
  size_t _matched = 0;
};

RendszerLemez real_disk;
Lemez* program_disk = &real_disk;

// As many levels of links as the kernel itself follows.
constexpr int kMaxLinkLevels = 40;

// Past the file size limit the kernel sends SIGXFSZ, which by default ends the process with
// the temporary file left behind; ignored, the write fails with EFBIG and is handled.
void IgnoreFileSizeSignal() {
  static const bool ignored = signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
  (void)ignored;
}

// The parts of a link's text between its slashes; "." parts say nothing and are left out.
std::vector<std::string> PathParts(std::string_view text) {
  std::vector<std::string> parts;
  while (!text.empty()) {
    size_t slash = std::min(text.find('/'), text.size());
    std::string_view part = text.substr(0, slash);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    text.remove_prefix(std::min(slash + 1, text.size()));
  }
  return parts;
}

std::string JoinPath(const std::string& prefix, const std::string& part) {
  if (prefix.empty()) return part;
  return prefix.ends_with('/') ? prefix + part : prefix + '/' + part;
}

// The groups of `uid`, against which a file's group bits are read: for the user running the
// program, the ones this process has; for anyone else, the ones the user database gives them
// (their own group and each group that lists them).
std::vector<gid_t> GroupsOf(uid_t uid) {
  std::vector<gid_t> groups;
  if (uid == geteuid()) {
    int count = getgroups(0, nullptr);
    groups.resize(count > 0 ? static_cast<size_t>(count) : 0);
    count = getgroups(static_cast<int>(groups.size()), groups.data());
    groups.resize(count > 0 ? static_cast<size_t>(count) : 0);
    groups.push_back(getegid());
    return groups;
  }
  std::vector<char> buffer(4096);
  passwd entry;
  passwd* found = nullptr;
  while (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE)
    buffer.resize(buffer.size() * 2);
  if (found == nullptr) return groups;  // no such user: only the bits of others and owner count
  int count = 32;
  for (;;) {
    groups.resize(static_cast<size_t>(count));
    int wanted = count;
    if (getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &wanted) >= 0) {
      groups.resize(static_cast<size_t>(wanted));
      return groups;
    }
    count = std::max(wanted, count * 2);
  }
}

// Whether the permission bits of `info` give the user `uid`, of the groups `groups`, every one
// of `wanted` (in the place of the others' bits: 2 to write, 3 to write and search), as the
// system reads them: the owner's bits for the owner, else the group's for a member.
bool Grants(const struct stat& info, uid_t uid, const std::vector<gid_t>& groups, mode_t wanted) {
  int shift = 0;
  if (info.st_uid == uid)
    shift = 6;
  else if (std::find(groups.begin(), groups.end(), info.st_gid) != groups.end())
    shift = 3;
  return ((info.st_mode >> shift) & wanted) == wanted;
}

// Whose links a data file may lead through: the user running the program, root, and the owner
// of the shop directory, which holds `path`. Anyone else could make the program write where they
// chose, with the program's rights. And a link that is not root's leads only where its owner
// could write themselves: the file, and its directory, where a write renames; otherwise a run of
// root (or of anyone) would write for them where they may not.
class MegbizhatoLinkek {
 public:
  explicit MegbizhatoLinkek(const std::string& path) : _path(path) {}

  // Whether a link of `owner` may be followed on the way; MayWrite then asks about `owner` too.
  bool Trusted(uid_t owner) {
    if (owner == 0) return true;
    if (owner != geteuid()) {
      if (!_shop_owner_known) {
        struct stat shop;
        _shop_owner_known = true;
        _has_shop_owner = stat(DirectoryOf(_path).c_str(), &shop) == 0;
        _shop_owner = shop.st_uid;
      }
      if (!_has_shop_owner || owner != _shop_owner) return false;
    }
    if (std::find(_writers.begin(), _writers.end(), owner) == _writers.end())
      _writers.push_back(owner);
    return true;
  }

  // 0 when everyone whose link led to `target` could write it and rename in its directory;
  // else EACCES, or why that could not be looked at.
  int MayWrite(const std::string& target) const {
    if (_writers.empty()) return 0;
    struct stat file;
    struct stat dir;
    if (lstat(target.c_str(), &file) != 0 || stat(DirectoryOf(target).c_str(), &dir) != 0)
      return errno;
    for (uid_t owner : _writers) {
      std::vector<gid_t> groups = GroupsOf(owner);
      if (!Grants(file, owner, groups, 2) || !Grants(dir, owner, groups, 3)) return EACCES;
    }
    return 0;
  }

 private:
  const std::string& _path;
  bool _shop_owner_known = false;
  bool _has_shop_owner = false;
  uid_t _shop_owner = 0;
  std::vector<uid_t> _writers;  // the owners of the links followed, root aside
};

// WriteTargetOf, also saying whether a link was followed on the way.
int ResolveLinks(const std::string& path, std::string& target, bool& through_link) {
  through_link = false;
  // The way to `path` itself is where the program was started: only links from there on count.
  std::filesystem::path whole(path);
  std::string prefix = whole.parent_path().string();
  std::deque<std::string> rest = {whole.filename().string()};
  MegbizhatoLinkek trust(path);
  int levels = 0;
  while (!rest.empty()) {
    std::string next = JoinPath(prefix, rest.front());
    rest.pop_front();
    struct stat info;
    if (lstat(next.c_str(), &info) != 0) {
      // A data file not made yet is written where it belongs; a link's missing target never.
      if (errno == ENOENT && levels == 0 && rest.empty()) {
        prefix = std::move(next);
        break;
      }
      return errno == ENOENT ? ENOLINK : errno;
    }
    if (!S_ISLNK(info.st_mode)) {
      prefix = std::move(next);
      continue;
    }
    if (++levels > kMaxLinkLevels) return ELOOP;
    if (!trust.Trusted(info.st_uid)) return EACCES;
    std::error_code failed;
    std::string text = std::filesystem::read_symlink(next, failed).string();
    if (failed) return failed.value();
    if (text.starts_with('/')) prefix.assign(1, '/');
    std::vector<std::string> parts = PathParts(text);
    rest.insert(rest.begin(), parts.begin(), parts.end());
    through_link = true;
  }
  if (int err = trust.MayWrite(prefix)) return err;
  target = std::move(prefix);
  return 0;
}

// `fd` opened for reading without waiting on a FIFO, and kept only when it is a regular file;
// else -1 with errno set (EINVAL for a file of another kind). The file is opened where the
// trusted links lead, without following any link more: one swapped in since is refused.
int OpenRegularForReading(const std::string& path) {
  std::string target;
  bool through_link = false;
  if (int err = ResolveLinks(path, target, through_link)) {
    errno = err;
    return -1;
  }
  int fd = open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT && through_link) errno = ENOLINK;
    return -1;
  }
  struct stat info;
  int err = 0;
  if (fstat(fd, &info) != 0 || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
    err = errno;
  else if (!S_ISREG(info.st_mode))
    err = EINVAL;
  if (err == 0) return fd;
  close(fd);
  errno = err;
  return -1;
}

// Tries `try_lock` (0, EWOULDBLOCK while another holds the lock, or another errno value) until
// it takes the lock or `wait` has passed, at short and growing intervals: a lock call of its own
// cannot be given a time limit.
template <typename Probalkozas>
int WaitForLock(Probalkozas try_lock, std::chrono::milliseconds wait) {
  using std::chrono::milliseconds;
  const auto start = std::chrono::steady_clock::now();
  milliseconds pause(1);
  for (;;) {
    int err = try_lock();
    if (err == EINTR) continue;
    if (err == EAGAIN) err = EWOULDBLOCK;
    if (err != EWOULDBLOCK) return err;
    const auto waited =
        std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
    if (waited >= wait) return EWOULDBLOCK;
    if (wait != kVarasKorlatlan) pause = std::min(pause, wait - waited);
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, milliseconds(16));
  }
}

// The permission bits of a file in the directory `dir` for the classes that may write it (its
// write and search bits both): reading and writing for each, none for the others. When the file
// is not of the directory's group, its group gets no more than others: the rights meant for one
// group are not handed to another.
mode_t WritersMode(const struct stat& dir, gid_t file_group) {
  mode_t mode = 0;
  for (mode_t shift : {6, 3, 0})
    if (((dir.st_mode >> shift) & 3) == 3) mode |= 6 << shift;
  return file_group != dir.st_gid ? ForeignGroupMode(mode) : mode;
}

// The permission bits of the lock file `file` that let a class open it which may not write its
// directory `dir`.
mode_t BeyondWriters(const struct stat& file, const struct stat& dir) {
  return file.st_mode & 0666 & ~WritersMode(dir, file.st_gid);
}

// Makes the lock file `file` as OpenLockFile says: 0 (also when another run made it first) or an
// errno value.
int CreateLockFile(const std::string& file) {
  struct stat dir;
  if (stat(DirectoryOf(file).c_str(), &dir) != 0) return errno;
  std::string temp = file + ".tmpXXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return errno;
  int err = GiveWritersMode(fd, dir);
  close(fd);
  if (!err && link(temp.c_str(), file.c_str()) != 0 && errno != EEXIST) err = errno;
  unlink(temp.c_str());
  if (err != EPERM && err != EOPNOTSUPP) return err;
  // A file system without hard links: made in place, with its mode set at once.
  fd = open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno == EEXIST ? 0 : errno;
  err = GiveWritersMode(fd, dir);
  close(fd);
  return err;
}

// Narrows the open lock file `fd`, whose status is `info`, as OpenLockFile says.
int NarrowLockFile(int fd, const struct stat& info, const std::string& file) {
  struct stat dir;
  if (stat(DirectoryOf(file).c_str(), &dir) != 0) return errno;
  if (BeyondWriters(info, dir) == 0) return 0;
  // Only its owner (or root) may; for anyone else it stays as it is, and is not used.
  return fchmod(fd, info.st_mode & WritersMode(dir, info.st_gid)) == 0 ? 0 : errno;
}

}  // namespace

int GiveWritersMode(int fd, const struct stat& dir) {
  if (fchown(fd, geteuid() == 0 ? dir.st_uid : static_cast<uid_t>(-1), dir.st_gid) != 0 &&
      errno != EPERM)
    return errno;
  struct stat made;
  if (fstat(fd, &made) != 0) return errno;
  return fchmod(fd, WritersMode(dir, made.st_gid)) == 0 ? 0 : errno;
}

int OpenLockFile(const std::string& file, int& fd) {
  for (int tries = 0;; ++tries) {
    fd = open(file.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) break;
    // Made by the first run that needs it; a file removed at once again is tried once more.
    if (errno != ENOENT || tries == 2) return errno;
    if (int err = CreateLockFile(file)) return err;
  }
  struct stat info;
  int err = fstat(fd, &info) != 0   ? errno
            : S_ISREG(info.st_mode) ? NarrowLockFile(fd, info, file)
                                    : EINVAL;
  if (err) {
    close(fd);
    fd = -1;
  }
  return err;
}

bool LockFileOpenToOthers(const std::string& file) {
  struct stat info;
  struct stat dir;
  return lstat(file.c_str(), &info) == 0 && stat(DirectoryOf(file).c_str(), &dir) == 0 &&
         BeyondWriters(info, dir) != 0;
}

namespace {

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

int RendszerLemez::CheckReplaceable(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return errno == ENOENT ? 0 : errno;
  if (S_ISREG(info.st_mode)) return 0;
  if (S_ISDIR(info.st_mode)) return EISDIR;
  if (S_ISLNK(info.st_mode)) return ELOOP;
  return EINVAL;
}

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
  IgnoreFileSizeSignal();
  // A few MiB a call: one write(2) of a hundred megabytes into fresh page cache was seen to
  // stall for up to a quarter of a second in about half the runs, the same bytes in such
  // pieces in none.
  constexpr size_t kMaxWrite = size_t{4} << 20;
  while (!data.empty()) {
    ssize_t written = write(fd, data.data(), std::min(data.size(), kMaxWrite));
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // Nothing written and no error: going round again would never end.
    if (written == 0) return EIO;
    data.remove_prefix(static_cast<size_t>(written));
  }
  return 0;
}

int RendszerLemez::CopyOwner(const std::string& path, int fd) {
  struct stat old_file;
  if (lstat(path.c_str(), &old_file) != 0) return errno == ENOENT ? 0 : errno;
  // A link put in the target's place since it was checked: nothing is taken from where it leads.
  if (S_ISLNK(old_file.st_mode)) return ELOOP;
  if (fchown(fd, old_file.st_uid, old_file.st_gid) == 0) return 0;
  if (errno != EPERM) return errno;
  // Not root: the group alone, which a member of it may give.
  if (fchown(fd, static_cast<uid_t>(-1), old_file.st_gid) == 0 || errno == EPERM) return 0;
  return errno;
}

int RendszerLemez::CopyMode(const std::string& path, int fd) {
  struct stat old_file;
  if (lstat(path.c_str(), &old_file) != 0) {
    if (errno != ENOENT) return errno;
    return fchmod(fd, NewFileMode()) == 0 ? 0 : errno;
  }
  if (S_ISLNK(old_file.st_mode)) return ELOOP;
  mode_t mode = old_file.st_mode & 07777;
  struct stat new_file;
  if (fstat(fd, &new_file) != 0) return errno;
  if (new_file.st_gid != old_file.st_gid) mode = ForeignGroupMode(mode);
  return fchmod(fd, mode) == 0 ? 0 : errno;
}

int RendszerLemez::SyncDir(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = fsync(fd) == 0 ? 0 : errno;
  close(fd);
  return err;
}

int RendszerLemez::Lock(const std::string& file, int& fd, std::chrono::milliseconds wait) {
  fd = -1;
  if (int err = OpenLockFile(file, fd)) return err;
  int err = 0;
  if (wait == kVarasKorlatlan) {
    while ((err = TakeLock(fd, true)) == EINTR) {
    }
  } else {
    err = WaitForLock([this, fd] { return TakeLock(fd, false); }, wait);
  }
  if (err == 0) return 0;
  close(fd);
  fd = -1;
  return err;
}

// The lock of an open file description, as with flock, so that it is not lost when some other
// descriptor of the file is closed; a write lock, so that only a writer can take it. Where the
// kernel or the file system has none (EINVAL), the classic lock of the process serves: the run
// holds this one descriptor of the lock file and opens no other, so nothing else can drop it.
int RendszerLemez::TakeLock(int fd, bool wait) {
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  int err = LockCall(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, whole);
  if (err == EINVAL) err = LockCall(fd, wait ? F_SETLKW : F_SETLK, whole);
  return err == EACCES || err == EAGAIN ? EWOULDBLOCK : err;
}

int RendszerLemez::LockCall(int fd, int command, struct flock& lock) {
  return fcntl(fd, command, &lock) == 0 ? 0 : errno;
}

void RendszerLemez::Unlock(int fd) { close(fd); }  // closing the last descriptor releases it

std::chrono::steady_clock::time_point RendszerLemez::Now() {
  return std::chrono::steady_clock::now();
}

int RendszerLemez::ListDir(const std::string& dir, std::vector<std::string>& names) {
  DIR* stream = opendir(dir.c_str());
  if (stream == nullptr) return errno;
  while (const dirent* entry = readdir(stream)) names.emplace_back(entry->d_name);
  closedir(stream);
  return 0;
}

Lemez& ProgramLemez() { return *program_disk; }

void SetProgramLemez(Lemez* lemez) { program_disk = lemez != nullptr ? lemez : &real_disk; }

bool FajlVerzio::operator==(const FajlVerzio& rhs) const {
  auto same_time = [](const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  };
  if (_letezik != rhs._letezik) return false;
  if (!_letezik) return true;
  return _dev == rhs._dev && _ino == rhs._ino && _size == rhs._size &&
         same_time(_mtime, rhs._mtime) && same_time(_ctime, rhs._ctime);
}

namespace {

FajlVerzio VersionOf(const struct stat& info) {
  FajlVerzio version;
  version._letezik = true;
  version._dev = info.st_dev;
  version._ino = info.st_ino;
  version._size = info.st_size;
  version._mtime = info.st_mtim;
  version._ctime = info.st_ctim;
  return version;
}

}  // namespace

NyitottFajl::~NyitottFajl() { close(_fd); }

FajlVerzio KeptVersion(const std::string& path) {
  int fd = OpenRegularForReading(path);
  if (fd < 0) return FileVersion(path);
  struct stat info;
  FajlVerzio version = fstat(fd, &info) == 0 ? VersionOf(info) : FileVersion(path);
  version._nyitva = std::make_shared<const NyitottFajl>(fd);
  return version;
}

FajlVerzio FileVersion(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return {};
  return VersionOf(info);
}

int RendszerLemez::Sync(int fd) { return fsync(fd) == 0 ? 0 : errno; }

int RendszerLemez::Close(int fd) { return close(fd) == 0 ? 0 : errno; }

int RendszerLemez::Rename(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

void RendszerLemez::Remove(const std::string& path) { unlink(path.c_str()); }

namespace {

// The rest of the open file `fd`, which is expected to hold `expected` bytes; nothing when a
// read fails, and then `error` (when given) says why.
std::optional<std::string> ReadRest(int fd, size_t expected, int* error) {
  // Read straight into the string, sized by the file, growing only if the file grows.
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
      if (error != nullptr) *error = errno;
      return std::nullopt;
    }
    if (got == 0) break;
    size += static_cast<size_t>(got);
  }
  content.resize(size);
  return content;
}

// The file `path` opened for reading, its version (held open) and its size; false when it
// cannot be opened, and then `error` (when given) says why.
bool OpenToRead(const std::string& path, FajlVerzio& version, size_t& size, int* error) {
  int fd = OpenRegularForReading(path);
  if (fd < 0) {
    if (error != nullptr) *error = errno;
    return false;
  }
  struct stat info;
  bool known = fstat(fd, &info) == 0;
  version = known ? VersionOf(info) : FajlVerzio{};
  // From here on the descriptor is closed with the version that holds it.
  version._nyitva = std::make_shared<const NyitottFajl>(fd);
  size = known && info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0;
  return true;
}

}  // namespace

std::optional<std::string> ReadFile(const std::string& path, FajlVerzio* version, int* error) {
  FajlVerzio opened;
  size_t size = 0;
  if (!OpenToRead(path, opened, size, error)) return std::nullopt;
  std::optional<std::string> content = ReadRest(opened._nyitva->Fd(), size, error);
  // A version is kept only of a file whose version is known and whose content was read.
  if (version != nullptr) *version = content && opened._letezik ? opened : FajlVerzio{};
  return content;
}

std::shared_ptr<const Szoveg> ReadText(const std::string& path, Olvasas how, FajlVerzio* version,
                                       int* error) {
  if (how == Olvasas::kMasolat) {
    std::optional<std::string> content = ReadFile(path, version, error);
    if (!content) return nullptr;
    return std::make_shared<const Szoveg>(std::move(*content));
  }
  FajlVerzio opened;
  size_t size = 0;
  if (!OpenToRead(path, opened, size, error)) return nullptr;
  const int fd = opened._nyitva->Fd();
  std::shared_ptr<const Szoveg> text;
  if (opened._letezik) text = Szoveg::Map(fd, size, opened);
  if (text == nullptr) {
    std::optional<std::string> content = ReadRest(fd, size, error);
    if (!content) return nullptr;
    text = std::make_shared<const Szoveg>(std::move(*content));
  }
  if (version != nullptr) *version = opened._letezik ? opened : FajlVerzio{};
  return text;
}

bool StillHoldsContent(const FajlVerzio& version) {
  struct stat info;
  if (version._nyitva == nullptr || fstat(version._nyitva->Fd(), &info) != 0) return false;
  return info.st_size == version._size && info.st_mtim.tv_sec == version._mtime.tv_sec &&
         info.st_mtim.tv_nsec == version._mtime.tv_nsec;
}

int WriteTargetOf(const std::string& path, std::string& target) {
  bool through_link = false;
  return ResolveLinks(path, target, through_link);
}

std::string WriteTargetOf(const std::string& path) {
  std::string target;
  return WriteTargetOf(path, target) == 0 ? target : path;
}

bool Kimenet::SourcesIntact() const {
  return std::all_of(_sources.begin(), _sources.end(),
                     [](const Szoveg* source) { return source->Intact(); });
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

int WriteTempFile(const std::string& target, const std::function<void(Kimenet&)>& write,
                  const Szoveg* current, Lemez& lemez, std::string& temp) {
  if (int err = lemez.CheckReplaceable(target)) return err;
  if (!write) return 0;  // the text is `current` as it stands
  TempIro iro(target, current, lemez);
  Kimenet out([&iro](std::string_view piece) { return iro.Take(piece); });
  write(out);
  int err = out.Finish();
  if (!err && iro.Unchanged()) return 0;
  if (!err) err = iro.Finish();
  // Looked at once the file is whole, before anyone may rename it into place: a file made from
  // a text whose file changed while it was read never goes in place.
  if (!out.SourcesIntact() || (current != nullptr && !current->Intact()))
    err = kOlvasasKozbenValtozott;
  if (err) {
    iro.Discard();
    return err;
  }
  temp = iro.Temp();
  return 0;
}

int MoveIntoPlace(const std::string& temp, const std::string& target, Lemez& lemez) {
  if (int err = lemez.Rename(temp, target)) {
    lemez.Remove(temp);
    return err;
  }
  // The file is replaced by now; a directory that cannot be made durable leaves it so, only
  // less safe against a power loss, which is no failed write.
  lemez.SyncDir(DirectoryOf(target));
  return 0;
}

std::string DirectoryOf(const std::string& path) {
  std::string parent = std::filesystem::path(path).parent_path().string();
  return parent.empty() ? "." : parent;
}

const std::string& FailedFile(const std::string& path, int err, const Lemez& lemez) {
  bool refused = err == lemez.LockError() && err != ETIMEDOUT && !lemez.LockFile().empty();
  return refused ? lemez.LockFile() : path;
}

std::string WriteFailureText(const std::string& path, int err) {
  return "Nem sikerult menteni: " + path + " (" + std::strerror(err) + ")\n";
}

void ReportWriteFailure(const std::string& path, int err) {
  std::fputs(WriteFailureText(path, err).c_str(), stderr);
}

void ReportWriteFailure(const MentesHiba& hiba) { ReportWriteFailure(hiba._path, hiba._err); }

bool ReplaceFile(const std::string& path, const std::function<void(Kimenet&)>& write, Lemez& lemez,
                 const Szoveg* current, MentesHiba* hiba) {
  std::string target;
  std::string temp;
  int err = WriteTargetOf(path, target);
  if (!err) err = WriteTempFile(target, write, current, lemez, temp);
  if (!err && !temp.empty()) err = MoveIntoPlace(temp, target, lemez);
  if (err && hiba != nullptr) *hiba = {FailedFile(path, err, lemez), err};
  if (err && hiba == nullptr) ReportWriteFailure(FailedFile(path, err, lemez), err);
  return err == 0;
}

bool ReplaceFile(const std::string& path, const std::function<void(Kimenet&)>& write) {
  return ReplaceFile(path, write, ProgramLemez());
}

bool ReplaceFile(const std::string& path, std::string_view content, Lemez& lemez) {
  return ReplaceFile(
      path, [content](Kimenet& out) { out.Text().append(content); }, lemez);
}

bool ReplaceFile(const std::string& path, std::string_view content) {
  return ReplaceFile(path, content, ProgramLemez());
}
