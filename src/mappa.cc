#include "mappa.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <tuple>

#include "sor.h"

namespace {

using std::chrono::milliseconds;

constexpr const char* kShopDir = ".";
constexpr std::string_view kTempMark = ".tmp";
constexpr size_t kTempRandomPart = 6;  // what CreateTemp adds after the mark
// A journal names a few files with their versions; anything larger was not written by a run
// and is not read, so that a huge or sparse file in its place costs nothing.
constexpr off_t kNaploMax = 64 * 1024;

constexpr milliseconds kSayWaitingAfter{1000};
constexpr milliseconds kGiveUpAfter{30000};
// Rounds of locking while links keep leading writes into directories not locked yet.
constexpr int kLockRounds = 8;

constexpr const char* kWaitingMessage = "A bolt mappajat egy masik futas hasznalja, varunk...\n";

bool lock_failure_said = false;
// Which file a path names, to tell one from another: its device, inode and change time.
using FajlAzonosito = std::tuple<dev_t, ino_t, time_t, long>;

FajlAzonosito IdentityOf(const struct stat& info) {
  return {info.st_dev, info.st_ino, info.st_ctim.tv_sec, info.st_ctim.tv_nsec};
}

// The last file in the journal's place that was said to be no journal: every lock looks again,
// and one file is spoken of once.
std::optional<FajlAzonosito> bad_naplo_said;

// Whether `name` is a temporary file made for `base`: the mark and six letters or digits.
bool IsTempOf(std::string_view name, std::string_view base) {
  if (name.size() != base.size() + kTempMark.size() + kTempRandomPart) return false;
  if (!name.starts_with(base) || name.substr(base.size(), kTempMark.size()) != kTempMark)
    return false;
  for (char c : name.substr(base.size() + kTempMark.size()))
    if (!(('0' <= c && c <= '9') || ('a' <= c && c <= 'z') || ('A' <= c && c <= 'Z'))) return false;
  return true;
}

// Whether `path` is where one of the data files is written (the file, or a link's target).
bool IsDataTarget(const std::string& path) {
  for (const char* data_file : kDataFiles) {
    std::string target;
    if (WriteTargetOf(data_file, target) == 0 && target == path) return true;
  }
  return false;
}

// A directory that a write renames in, known by its device and inode numbers, so that one
// reached by two paths is locked once, and every run takes the locks in the same order.
struct Mappa {
  std::string _path;
  dev_t _dev = 0;
  ino_t _ino = 0;
  std::string _unknown = "";  // the path of one that could not be looked at, which is its name

  auto Key() const { return std::tie(_dev, _ino, _unknown); }
  bool operator<(const Mappa& rhs) const { return Key() < rhs.Key(); }
  bool operator==(const Mappa& rhs) const { return Key() == rhs.Key(); }
};

void SortUnique(std::vector<Mappa>& dirs) {
  std::sort(dirs.begin(), dirs.end());
  dirs.erase(std::unique(dirs.begin(), dirs.end()), dirs.end());
}

// The shop directory and each directory that a data file's target lies in, each once, in order.
std::vector<Mappa> DirectoriesToLock() {
  std::vector<std::string> paths = {kShopDir};
  for (const char* data_file : kDataFiles) {
    std::string target;
    if (WriteTargetOf(data_file, target) == 0) paths.push_back(DirectoryOf(target));
  }
  std::vector<Mappa> dirs;
  for (const std::string& path : paths) {
    struct stat info;
    // One that cannot be looked at is still tried, so that its lock says why.
    if (stat(path.c_str(), &info) == 0)
      dirs.push_back({path, info.st_dev, info.st_ino});
    else
      dirs.push_back({path, 0, 0, path});
  }
  SortUnique(dirs);
  return dirs;
}

// Whether every directory of `wanted` is one of `held`.
bool Covers(const std::vector<Mappa>& held, const std::vector<Mappa>& wanted) {
  return std::all_of(wanted.begin(), wanted.end(), [&held](const Mappa& dir) {
    return std::find(held.begin(), held.end(), dir) != held.end();
  });
}

// A file system that cannot lock at all, rather than a lock that failed.
bool NoLockSupport(int err) { return err == ENOLCK || err == EOPNOTSUPP || err == ENOSYS; }

// Whether something is in the place of `path` (or what is there cannot be told).
bool Exists(const char* path) {
  struct stat info;
  return lstat(path, &info) == 0 || errno != ENOENT;
}

// The lock file of `dir`; the shop directory's by its bare name, as the data files are named.
std::string LockFileOf(const Mappa& dir) {
  if (dir._path == kShopDir) return kZarFile;
  return (std::filesystem::path(dir._path) / kZarFile).string();
}

// The lock files that were said to be open to others who may not write their directory: each
// is spoken of once a run.
std::set<std::string> open_lock_file_said;

// Takes the locks of several directories for one MappaZar. It never waits while it holds any of
// them: it tries each in turn, and when one is taken, lets go of all and waits for that one
// alone. So nothing is printed under the lock, and no two runs wait for each other in a circle.
class Zarolas {
 public:
  Zarolas(Lemez& lemez, ZarVaras varas, std::vector<std::string>& messages)
      : _lemez(lemez), _varas(varas), _messages(messages), _start(lemez.Now()) {}

  // Holds the lock of every one of `dirs` and adds what Unlock releases to `fds`; or holds none
  // and returns why (and File() is the lock file it failed at).
  int TakeAll(const std::vector<Mappa>& dirs, std::vector<int>& fds) {
    std::vector<std::optional<int>> held(dirs.size());  // -1: a directory without locks
    for (;;) {
      std::optional<size_t> busy;
      for (size_t i = 0; i < dirs.size() && !busy; ++i) {
        if (held[i]) continue;
        int fd = -1;
        int err = Lock(dirs[i], fd, milliseconds(0));
        if (err == EWOULDBLOCK) {
          busy = i;
        } else if (int failed = Settle(err, fd, held[i])) {
          Release(held);
          return failed;
        }
      }
      if (!busy) break;
      Release(held);
      int fd = -1;
      int err = WaitFor(dirs[*busy], fd);
      if (int failed = Settle(err, fd, held[*busy])) return failed;
    }
    for (const std::optional<int>& fd : held)
      if (*fd >= 0) fds.push_back(*fd);
    return 0;
  }

  // The lock file of the last lock call.
  const std::string& File() const { return _file; }

 private:
  // One lock call for `dir`. Where there is no shop, a missing lock file is not made, and there
  // is nothing to guard: no lock, and 0.
  int Lock(const Mappa& dir, int& fd, milliseconds wait) {
    _file = LockFileOf(dir);
    fd = -1;
    if (!Exists(_file.c_str()) && !HoldsShop()) return 0;
    return _lemez.Lock(_file, fd, wait);
  }

  // Takes in the result of one lock call: the lock held, or none to be had; else the failure.
  int Settle(int err, int fd, std::optional<int>& slot) {
    if (err == 0) {
      slot = fd;
      return 0;
    }
    if (err == EPERM && LockFileOpenToOthers(_file) && open_lock_file_said.insert(_file).second)
      _messages.push_back("A " + _file +
                          " olyanoknak is megnyithato, akik a mappajat nem irhatjak, es csak a "
                          "tulajdonosa szukitheti: addig nem mentunk.\n");
    if (!NoLockSupport(err)) return err;
    if (!lock_failure_said) {
      lock_failure_said = true;
      _messages.push_back(std::string("A bolt mappaja nem zarolhato (") + std::strerror(err) +
                          "), zar nelkul folytatjuk.\n");
    }
    slot = -1;
    return 0;
  }

  // Lets go of every lock held; a directory without locks stays settled.
  void Release(std::vector<std::optional<int>>& held) {
    for (std::optional<int>& fd : held) {
      if (!fd || *fd < 0) continue;
      _lemez.Unlock(*fd);
      fd.reset();
    }
  }

  // Waits for the lock of `dir`, holding no other; says so after a while.
  int WaitFor(const Mappa& dir, int& fd) {
    if (!_said) {
      int err = Lock(dir, fd, Left(kSayWaitingAfter));
      if (err != EWOULDBLOCK) return err;
      std::fputs(kWaitingMessage, stderr);
      _said = true;
    }
    milliseconds wait = _varas == ZarVaras::kKorlatlan ? kVarasKorlatlan : Left(kGiveUpAfter);
    int err = Lock(dir, fd, wait);
    return err == EWOULDBLOCK ? ETIMEDOUT : err;
  }

  // What is left of `limit` since the first try.
  milliseconds Left(milliseconds limit) const {
    auto waited = std::chrono::duration_cast<milliseconds>(_lemez.Now() - _start);
    return waited >= limit ? milliseconds(0) : limit - waited;
  }

  Lemez& _lemez;
  ZarVaras _varas;
  std::vector<std::string>& _messages;
  std::chrono::steady_clock::time_point _start;
  bool _said = false;
  std::string _file;
};

// Makes the renames into the directories of `targets`, and the shop directory's, durable.
int SyncDirectories(const std::vector<std::string>& targets, Lemez& lemez) {
  std::set<std::string> directories = {kShopDir};
  for (const std::string& target : targets) directories.insert(DirectoryOf(target));
  for (const std::string& directory : directories)
    if (int err = lemez.SyncDir(directory)) return err;
  return 0;
}

// Which file a path names now and how it was last written, or that there is none; a link is
// not followed. What the journal records of each file that it replaces.
struct NaploValtozat {
  bool _letezik = false;
  dev_t _dev = 0;
  ino_t _ino = 0;
  off_t _size = 0;
  timespec _mtime = {};

  bool operator==(const NaploValtozat& rhs) const {
    if (_letezik != rhs._letezik) return false;
    return !_letezik ||
           (_dev == rhs._dev && _ino == rhs._ino && _size == rhs._size &&
            _mtime.tv_sec == rhs._mtime.tv_sec && _mtime.tv_nsec == rhs._mtime.tv_nsec);
  }
};

NaploValtozat VersionNow(const std::string& path) {
  struct stat info;
  // One that cannot be looked at is there, but like no version that was ever recorded.
  if (lstat(path.c_str(), &info) != 0) return {errno != ENOENT};
  return {true, info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

// One line of the journal: a new file, the data file it replaces, and the version of that file
// that it replaces.
struct Csere {
  std::string _temp;
  std::string _target;
  NaploValtozat _version;
  std::string _name = "";         // the data file, for messages (not in the journal)
  NaploValtozat _temp_version{};  // the new file as it was made (not in the journal)
};

constexpr std::string_view kAbsent = "-";

std::string FormatNaplo(const std::vector<Csere>& changes) {
  std::string text;
  for (const Csere& change : changes) {
    AppendField(text, change._temp);
    AppendField(text, change._target);
    const NaploValtozat& v = change._version;
    if (!v._letezik) {
      AppendField(text, kAbsent);
    } else {
      for (long long number :
           {static_cast<long long>(v._dev), static_cast<long long>(v._ino),
            static_cast<long long>(v._size), static_cast<long long>(v._mtime.tv_sec),
            static_cast<long long>(v._mtime.tv_nsec)})
        AppendField(text, number);
    }
    text.push_back('\n');
  }
  return text;
}

// A number as FormatNaplo writes it; nothing for any other text.
std::optional<long long> ParseNumber(std::string_view text) {
  long long number = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return number;
}

// The version in fields 2 to 6 of a journal line; nothing when they do not hold one.
std::optional<NaploValtozat> ParseVersion(std::span<const std::string_view> fields, size_t count) {
  if (count >= 3 && fields[2] == kAbsent) return NaploValtozat{};
  if (count < 7) return std::nullopt;
  long long numbers[5];
  for (size_t i = 0; i < 5; ++i) {
    std::optional<long long> number = ParseNumber(fields[2 + i]);
    if (!number) return std::nullopt;
    numbers[i] = *number;
  }
  NaploValtozat version = {true, static_cast<dev_t>(numbers[0]), static_cast<ino_t>(numbers[1]),
                           static_cast<off_t>(numbers[2])};
  version._mtime.tv_sec = static_cast<time_t>(numbers[3]);
  version._mtime.tv_nsec = static_cast<long>(numbers[4]);
  return version;
}

// The replacements a journal names. Only a data file's target and a temporary file made for it,
// with the version that it replaces, are taken, so that a journal, whoever wrote it, can rename
// nothing else.
std::vector<Csere> ParseNaplo(std::string_view text) {
  std::vector<Csere> changes;
  SorOlvaso lines(text);
  std::string_view line;
  while (lines.Next(line)) {
    std::string_view fields[7];
    size_t count = SplitFields(line, fields);
    if (count < 3 || !IsTempOf(fields[0], fields[1])) continue;
    std::optional<NaploValtozat> version = ParseVersion(fields, count);
    if (!version) continue;
    Csere change = {std::string(fields[0]), std::string(fields[1]), *version};
    if (IsDataTarget(change._target)) changes.push_back(std::move(change));
  }
  return changes;
}

// The journal's text: 0; ENOENT when there is none; EINVAL when what is in its place is not a
// regular file, EFBIG when it is too large to be one; else why it could not be read. `file` is
// set to which file was found.
int ReadNaplo(std::string& text, FajlAzonosito& file) {
  int fd = open(kNaploFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 && errno == ELOOP) {
    struct stat link;
    if (lstat(kNaploFile, &link) == 0) file = IdentityOf(link);
    return EINVAL;
  }
  if (fd < 0) return errno;
  struct stat info;
  int err = 0;
  if (fstat(fd, &info) != 0) {
    err = errno;
  } else {
    file = IdentityOf(info);
    if (!S_ISREG(info.st_mode))
      err = EINVAL;
    else if (info.st_size > kNaploMax)
      err = EFBIG;
  }
  // Never more than the limit and one byte is read, whatever the file grew to meanwhile.
  text.resize(static_cast<size_t>(kNaploMax) + 1);
  size_t size = 0;
  while (!err && size < text.size()) {
    ssize_t got = read(fd, text.data() + size, text.size() - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) err = errno;
    if (got <= 0) break;
    size += static_cast<size_t>(got);
  }
  close(fd);
  if (!err && size > static_cast<size_t>(kNaploMax)) err = EFBIG;
  text.resize(err ? 0 : size);
  return err;
}

void RemoveTemps(const std::vector<Csere>& changes, Lemez& lemez) {
  for (const Csere& change : changes) lemez.Remove(change._temp);
}

// Renames the new files that a stopped run left over their data files and removes the journal.
// A new file that is gone was renamed already, by the run that stopped. One that is not a
// regular file, or whose data file has changed since the journal was written, is not renamed
// but removed, and `messages` say so: a change made after the stop is kept.
int FinishNaplo(const std::vector<Csere>& changes, Lemez& lemez,
                std::vector<std::string>& messages) {
  std::vector<std::string> targets;
  for (const Csere& change : changes) {
    struct stat temp;
    if (lstat(change._temp.c_str(), &temp) != 0) {
      if (errno == ENOENT) continue;
      return errno;
    }
    if (!S_ISREG(temp.st_mode)) {
      messages.push_back("A mentes.naplo altal nevezett " + change._temp +
                         " nem szabalyos fajl, nem nevezzuk at.\n");
      lemez.Remove(change._temp);
      continue;
    }
    if (!(VersionNow(change._target) == change._version)) {
      messages.push_back("A " + change._target +
                         " a megszakadt mentes ota megvaltozott, nem irjuk felul.\n");
      lemez.Remove(change._temp);
      continue;
    }
    int err = lemez.Rename(change._temp, change._target);
    if (err && err != ENOENT) return err;
    targets.push_back(change._target);
  }
  if (int err = SyncDirectories(targets, lemez)) return err;
  lemez.Remove(kNaploFile);
  return 0;
}

// Finishes the change of a journal that a stopped run left; what there is to say goes to
// `messages`.
void ReplayNaplo(Lemez& lemez, std::vector<std::string>& messages) {
  std::string text;
  FajlAzonosito file;
  int err = ReadNaplo(text, file);
  if (err == ENOENT) return;
  if (err == EINVAL || err == EFBIG) {
    // Nothing a run wrote: nothing is renamed.
    if (bad_naplo_said != file)
      messages.push_back(std::string("A mentes.naplo nem naplo (") +
                         (err == EINVAL ? "nem szabalyos fajl" : "64 KiB-nal nagyobb") +
                         "), figyelmen kivul hagyjuk.\n");
    bad_naplo_said = file;
    return;
  }
  if (!err) err = FinishNaplo(ParseNaplo(text), lemez, messages);
  if (err) messages.push_back(WriteFailureText(kNaploFile, err));
}

// Puts the journal of `changes` in place, durably: from here on the change has happened.
int WriteNaplo(const std::vector<Csere>& changes, Lemez& lemez) {
  std::string text = FormatNaplo(changes);
  std::string temp;
  auto write = [&text](Kimenet& out) { out.Text().append(text); };
  if (int err = WriteTempFile(kNaploFile, write, nullptr, lemez, temp)) return err;
  if (int err = lemez.Rename(temp, kNaploFile)) {
    lemez.Remove(temp);
    return err;
  }
  if (int err = lemez.SyncDir(kShopDir)) {
    lemez.Remove(kNaploFile);
    return err;
  }
  return 0;
}

// Takes the journal back before any of its renames was made: the change has not happened.
void DropNaplo(const std::vector<Csere>& changes, Lemez& lemez) {
  lemez.Remove(kNaploFile);
  lemez.SyncDir(kShopDir);
  RemoveTemps(changes, lemez);
}

// The change whose new file is no longer as it was made (another process removed it, say), or
// null when every one is in place.
const Csere* MissingTemp(const std::vector<Csere>& changes) {
  for (const Csere& change : changes)
    if (!(VersionNow(change._temp) == change._temp_version)) return &change;
  return nullptr;
}

// Adds to `temps` the temporary files made for `target` that are beside it.
void TempsOf(const std::string& target, Lemez& lemez, std::vector<std::string>& temps) {
  std::string directory = DirectoryOf(target);
  std::string base = std::filesystem::path(target).filename().string();
  std::vector<std::string> names;
  if (lemez.ListDir(directory, names)) return;
  for (const std::string& name : names)
    if (IsTempOf(name, base)) temps.push_back((std::filesystem::path(directory) / name).string());
}

// The temporary files that stopped writes left: the journal's, each data file's beside its
// target, and each lock file's, left by a run stopped while it made one.
std::vector<std::string> LeftTemps(Lemez& lemez) {
  std::vector<std::string> temps;
  TempsOf(kNaploFile, lemez, temps);
  for (const char* data_file : kDataFiles) {
    std::string target;
    if (WriteTargetOf(data_file, target) == 0) TempsOf(target, lemez, temps);
  }
  for (const Mappa& dir : DirectoriesToLock()) TempsOf(LockFileOf(dir), lemez, temps);
  return temps;
}

}  // namespace

bool HoldsShop() {
  return Exists(kNaploFile) || std::any_of(std::begin(kDataFiles), std::end(kDataFiles),
                                           [](const char* f) { return Exists(f); });
}

MappaZar::MappaZar(Lemez& lemez, ZarVaras varas)
    : _lemez(lemez),
      _previous_lock_error(lemez.LockError()),
      _previous_lock_file(lemez.LockFile()) {
  Zarolas zarolas(lemez, varas, _messages);
  std::vector<Mappa> dirs = DirectoriesToLock();
  for (int round = 1;; ++round) {
    _error = zarolas.TakeAll(dirs, _fds);
    if (_error) break;
    // A link changed while the lock was waited for may lead a write elsewhere by now.
    std::vector<Mappa> now = DirectoriesToLock();
    if (Covers(dirs, now)) break;
    for (int fd : _fds) lemez.Unlock(fd);
    _fds.clear();
    if (round == kLockRounds) {
      _error = EAGAIN;
      break;
    }
    dirs.insert(dirs.end(), now.begin(), now.end());
    SortUnique(dirs);
  }
  // Links that kept changing fail the shop's own lock.
  lemez.SetLockError(_error, !_error ? "" : _error == EAGAIN ? kZarFile : zarolas.File());
  if (!_error) ReplayNaplo(lemez, _messages);
}

MappaZar::~MappaZar() {
  for (int fd : _fds) _lemez.Unlock(fd);
  _lemez.SetLockError(_previous_lock_error, _previous_lock_file);
  for (const std::string& message : _messages) std::fputs(message.c_str(), stderr);
}

void CleanUpMappa(Lemez& lemez) {
  // Without anything left to clean up the lock is not taken, and outside a shop none is made.
  if (!Exists(kNaploFile) && LeftTemps(lemez).empty()) return;
  MappaZar zar(lemez, ZarVaras::kKorlatlan);
  if (zar.Error()) return;
  for (const std::string& temp : LeftTemps(lemez)) lemez.Remove(temp);
}

namespace {

// Keeps the failure in `hiba`, or prints it when there is none to keep it in; false.
bool Failed(const std::string& path, int err, const Lemez& lemez, MentesHiba* hiba) {
  const std::string& named = FailedFile(path, err, lemez);
  if (hiba != nullptr)
    *hiba = {named, err};
  else
    ReportWriteFailure(named, err);
  return false;
}

}  // namespace

bool CommitFiles(const std::vector<UjTartalom>& files, Lemez& lemez, MentesHiba* hiba) {
  std::vector<Csere> changes;
  for (const UjTartalom& file : files) {
    std::string target;
    std::string temp;
    int err = WriteTargetOf(file._path, target);
    if (!err) err = WriteTempFile(target, file._write, file._current, lemez, temp);
    if (err) {
      RemoveTemps(changes, lemez);
      return Failed(file._path, err, lemez, hiba);
    }
    if (!temp.empty())
      changes.push_back({temp, target, VersionNow(target), file._path, VersionNow(temp)});
  }
  if (changes.empty()) return true;
  // Each new file was looked at by WriteTempFile, whole, before any rename below: none made from
  // a text whose file changed while it was read goes in place.
  if (changes.size() == 1) {
    // One rename is a change whole by itself.
    int err = MoveIntoPlace(changes[0]._temp, changes[0]._target, lemez);
    return err == 0 || Failed(changes[0]._name, err, lemez, hiba);
  }
  // A new file gone before its rename would make the change half done: every one is looked at
  // before the journal goes in place, and again after, while nothing is renamed yet.
  if (const Csere* gone = MissingTemp(changes)) {
    RemoveTemps(changes, lemez);
    return Failed(gone->_name, ENOENT, lemez, hiba);
  }
  if (int err = WriteNaplo(changes, lemez)) {
    RemoveTemps(changes, lemez);
    return Failed(kNaploFile, err, lemez, hiba);
  }
  if (const Csere* gone = MissingTemp(changes)) {
    std::string name = gone->_name;
    DropNaplo(changes, lemez);
    return Failed(name, ENOENT, lemez, hiba);
  }
  std::vector<std::string> targets;
  for (size_t i = 0; i < changes.size(); ++i) {
    int err = lemez.Rename(changes[i]._temp, changes[i]._target);
    if (!err) {
      targets.push_back(changes[i]._target);
      continue;
    }
    // Before the first rename the change can still be taken back. After it, the journal
    // finishes the change at the next lock, as after a kill, while its new files are there;
    // one that has gone cannot be finished, and the change stays half made.
    if (i == 0 || err == ENOENT) {
      std::vector<Csere> left(changes.begin() + static_cast<long>(i), changes.end());
      DropNaplo(left, lemez);
      return Failed(changes[i]._name, err, lemez, hiba);
    }
    return true;
  }
  // Once the renames are durable the journal goes. Where they cannot be made so, the files hold
  // the change all the same; the journal stays, and the next lock only removes it.
  if (SyncDirectories(targets, lemez) == 0) lemez.Remove(kNaploFile);
  return true;
}
