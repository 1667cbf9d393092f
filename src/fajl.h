#ifndef DRUMBELEK_FAJL_H_
#define DRUMBELEK_FAJL_H_

// Reading a data file whole, and replacing one so that a failure never leaves it half
// written: the new content goes to a temporary file beside it that is renamed over it.
// Only regular files are data files: a FIFO, a device or a directory in a data file's place
// counts as a file that cannot be opened, for reading and for writing alike. A data file that is
// a symbolic link is followed only through links that a trusted user made (see WriteTargetOf).

#include <sys/types.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class Szoveg;
struct flock;
struct stat;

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
  // Makes the entries of the directory `dir` (renames, new and removed files) durable.
  virtual int SyncDir(const std::string& dir) = 0;
  // Takes a write lock on the lock file `file`, waiting at most `wait` while another process
  // holds it (kVarasKorlatlan: as long as it takes); sets `fd` to what Unlock releases.
  // EWOULDBLOCK when another process still held it after `wait`. The file is opened for reading
  // and writing, so that only who may write its directory can hold the lock; it must be a
  // regular file, not reached through a link. When missing, it is made as OpenLockFile makes it,
  // and one that is there is narrowed as OpenLockFile narrows it (EPERM when it cannot be).
  virtual int Lock(const std::string& file, int& fd, std::chrono::milliseconds wait) = 0;
  virtual void Unlock(int fd) = 0;
  // A monotonic clock, by which the waits for locks are measured.
  virtual std::chrono::steady_clock::time_point Now() = 0;
  // The names of the entries of the directory `dir`.
  virtual int ListDir(const std::string& dir, std::vector<std::string>& names) = 0;

  // Why the lock that writes are made under now could not be had, or 0, and the lock file it
  // failed at. While it is set, no temporary file is made: a write without its lock fails.
  int LockError() const { return _lock_error; }
  const std::string& LockFile() const { return _lock_file; }
  void SetLockError(int err, std::string file = "") {
    _lock_error = err;
    _lock_file = std::move(file);
  }

 private:
  int _lock_error = 0;
  std::string _lock_file;
};

// Gives the new file `fd` in the directory `dir` the directory's group (root gives it the
// directory's owner too, so that the classes are the same people) and reading and writing for
// exactly the classes (owner, group, others) that may write the directory, none for the others;
// when the directory's group cannot be given, the file's group gets no more than others, as the
// rights were meant for that group. The lock file's mode, and the users file's in a new shop.
int GiveWritersMode(int fd, const struct stat& dir);

// Opens the lock file `file` for reading and writing into `fd`, only a regular file that no link
// led to. When missing, it is made with GiveWritersMode, complete under a temporary name that is
// then linked into place: no run ever opens one whose mode is not set yet, and of two runs that
// make it at once, one file stays. One that a class which may not write its directory may open
// (and so hold the lock against the shop's writers) is narrowed to the classes that may, where
// the process may change its mode; EPERM when it cannot. 0 or an errno value.
int OpenLockFile(const std::string& file, int& fd);

// Whether the lock file `file` may be opened by a class that may not write its directory.
bool LockFileOpenToOthers(const std::string& file);

// The process's umask, and the permission bits of a file created the ordinary way under it.
mode_t CurrentUmask();
mode_t NewFileMode();
// The permission bits `mode` of a file that could not be given the group its rights were meant
// for: those rights are not handed to another group, so its group gets no more than others.
mode_t ForeignGroupMode(mode_t mode);

// A wait for a lock without bound.
inline constexpr std::chrono::milliseconds kVarasKorlatlan = std::chrono::milliseconds::max();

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
  int SyncDir(const std::string& dir) override;
  int Lock(const std::string& file, int& fd, std::chrono::milliseconds wait) override;
  void Unlock(int fd) override;
  std::chrono::steady_clock::time_point Now() override;
  int ListDir(const std::string& dir, std::vector<std::string>& names) override;

 protected:
  // The lock call itself, fcntl(2) with `command`: 0 or an errno value. A test puts a kernel
  // without open-file-description locks in its place.
  virtual int LockCall(int fd, int command, struct flock& lock);

 private:
  int TakeLock(int fd, bool wait);
};

// The disk the program's files go through: the real one, unless a test put another in place.
Lemez& ProgramLemez();
void SetProgramLemez(Lemez* lemez);  // null puts the real disk back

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
  // Sends what Text() holds, then `piece` as it is, without copying it: a large range of a
  // text already in memory goes to the sink in one call. Defined with the text of slices.
  void Pass(std::string_view piece);
  // Says that what is put out is cut from `source`, which outlives the output: a new file made
  // from a text that is no longer intact by the end is never put in place.
  void CutFrom(const Szoveg& source) { _sources.push_back(&source); }
  // Whether every text that the output was cut from is still intact.
  bool SourcesIntact() const;

 private:
  static constexpr size_t kPieceSize = 1 << 20;

  void Send();

  std::function<int(std::string_view)> _sink;
  std::string _text;
  int _error = 0;
  std::vector<const Szoveg*> _sources;
};

// Everything `write` puts out, as one string.
std::string CollectText(const std::function<void(Kimenet&)>& write);

// An open descriptor of a file, closed with the object. While it is open the file's inode
// number cannot be given to a new file, so comparing inode numbers stays meaningful.
class NyitottFajl {
 public:
  explicit NyitottFajl(int fd) : _fd(fd) {}
  ~NyitottFajl();
  NyitottFajl(const NyitottFajl&) = delete;
  NyitottFajl& operator=(const NyitottFajl&) = delete;

  int Fd() const { return _fd; }

 private:
  int _fd;
};

// Which file a path names and how it was last written, as stat shows it. Data files are only
// ever replaced by a rename, so a file that another process has written since this one read it
// has another inode or another time stamp. A version this run keeps holds its file open, so
// that no later file can have the same inode.
struct FajlVerzio {
  bool _letezik = false;
  dev_t _dev = 0;
  ino_t _ino = 0;
  off_t _size = 0;
  timespec _mtime = {};
  timespec _ctime = {};
  std::shared_ptr<const NyitottFajl> _nyitva;  // not compared

  bool operator==(const FajlVerzio& rhs) const;
};

// The file `path` names now; `_letezik` is false when there is none.
FajlVerzio FileVersion(const std::string& path);
// The same, with the file held open.
FajlVerzio KeptVersion(const std::string& path);
// Whether the file that `version` holds open still has that version's content: one written in
// place or cut short since has another size or modification time (a rename over it, which
// changes only its status time, leaves the content). False for a version that holds no file open.
bool StillHoldsContent(const FajlVerzio& version);

// The whole content of the file `path` (its write target, see below); nothing when it cannot be
// opened or read, or is not a regular file (a FIFO is not waited on). With `version`, also which
// file that was, held open. With `error`, why nothing was read: an errno value, ENOENT only when
// there is no such file (a link that leads nowhere is not "no such file").
std::optional<std::string> ReadFile(const std::string& path, FajlVerzio* version = nullptr,
                                    int* error = nullptr);

// How a file's content is held: read into memory, or mapped (a large file, read once).
enum class Olvasas { kMasolat, kLekepezes };

// The content of the file `path` as ReadFile reads it, held as `how` says (see Szoveg); a file
// that cannot be mapped is read into memory. Null when nothing was read.
std::shared_ptr<const Szoveg> ReadText(const std::string& path, Olvasas how,
                                       FajlVerzio* version = nullptr, int* error = nullptr);

// Sets `target` to the file that reading or writing `path` reaches: `path` itself, or when it is a
// symbolic link, the file it leads to through every level of links (a relative link read from the
// link's directory). The links themselves are left in place and keep working. A link is followed
// only when it belongs to the user running the program, to the owner of the directory that holds
// `path` (the shop's), or to root, and only to a file that exists: a missing target is never made.
// A link that is not root's is followed only to a file that its owner could write, in a directory
// that its owner could write and search (where a write renames), by the permission bits.
// Returns 0, or why `path` must not be used: EACCES for a link of another user or one that leads
// where its owner could not write, ENOLINK for links that lead nowhere, ELOOP for too many levels.
// A `path` that is no link needs not exist.
int WriteTargetOf(const std::string& path, std::string& target);
// The same target; `path` itself when it must not be used (and is then refused as a link).
std::string WriteTargetOf(const std::string& path);

// Writes what `write` puts out to a new temporary file beside `target` (a write target, see
// above), durable and with the owner, group and permission bits of `target` as far as the
// process may, and sets `temp` to its name. A `target` that is not a regular file is refused, and
// so is every new text while `lemez` has a lock error. When `current` is given and the new text is
// exactly that, nothing is written and `temp` is left empty; an empty `write` says that without
// putting the text out again (`current` must then be given). A new text is refused as well, with
// kOlvasasKozbenValtozott, when `current` or a text it was cut from is no longer intact once it
// is written: its file changed while it was read. Returns 0 or an errno value; on failure no
// temporary file is left.
int WriteTempFile(const std::string& target, const std::function<void(Kimenet&)>& write,
                  const Szoveg* current, Lemez& lemez, std::string& temp);

// Renames the temporary file `temp` over `target` and makes the rename durable. Returns 0 or
// an errno value; when the rename fails, `temp` is removed and `target` is as it was.
int MoveIntoPlace(const std::string& temp, const std::string& target, Lemez& lemez);

// The directory that holds `path`: "." for a bare name.
std::string DirectoryOf(const std::string& path);

// Why a write failed: the data file and an errno value. A write made with the lock held keeps
// it, to be reported once the lock is released, so that nothing is printed under the lock.
struct MentesHiba {
  std::string _path;
  int _err = 0;
};

// The file that a failed write of `path` names: the lock file, when the write was refused for a
// lock that could not be taken (a lock waited for in vain names `path`, as any failed write).
const std::string& FailedFile(const std::string& path, int err, const Lemez& lemez);

// The one line, with its line end, that says a data file could not be written; and printing it.
std::string WriteFailureText(const std::string& path, int err);
void ReportWriteFailure(const std::string& path, int err);
void ReportWriteFailure(const MentesHiba& hiba);

// Replaces the content of `path` (its write target) by what `write` puts out, or by `content`.
// The new file keeps the old one's owner, group and permission bits as far as the process may.
// On failure the old file stays as it was, no temporary file is left, one line naming the file
// goes to standard error (or into `hiba`, when given, and nothing is printed), and the result is
// false. When `current` is given and the new text is exactly that, the file is left alone; an
// empty `write` says so (see WriteTempFile).
bool ReplaceFile(const std::string& path, const std::function<void(Kimenet&)>& write, Lemez& lemez,
                 const Szoveg* current = nullptr, MentesHiba* hiba = nullptr);
bool ReplaceFile(const std::string& path, const std::function<void(Kimenet&)>& write);
bool ReplaceFile(const std::string& path, std::string_view content, Lemez& lemez);
bool ReplaceFile(const std::string& path, std::string_view content);

#endif  // DRUMBELEK_FAJL_H_
