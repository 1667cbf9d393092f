#include "boltadat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <vector>

#include "mappa.h"
#include "rendelesfajl.h"
#include "tetelfajl.h"

namespace {

// The desk's message for a data file it cannot read; the status that goes with it. Outside a
// shop, where the owner most likely is in the wrong directory, a hint follows.
int SayMissing(const std::string& name) {
  std::cerr << MissingFileMessage(name) << "\n";
  if (!HoldsShop())
    std::cerr << "Ebben a mappaban nincs bolt. Egy masik mappa boltja: drumbelek-bolt -C MAPPA "
                 "PARANCS; uj bolt: drumbelek-bolt uj-bolt [MAPPA]\n";
  return kHianyzoFajl;
}

int SayNoLock(const std::string& file, int err) {
  std::cerr << "Nem sikerult megszerezni a bolt zarjat: " << file << " (" << std::strerror(err)
            << "), semmi sem valtozott.\n";
  return kNincsMentve;
}

int SayNotSaved(const MentesHiba& hiba) {
  ReportWriteFailure(hiba);
  return kNincsMentve;
}

void Say(const Valasz& valasz) {
  std::cout << valasz._kimenet;
  std::cerr << valasz._hiba;
}

mode_t CurrentUmask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Gives the new file `fd` the mode of a new file, 0666 less the umask, in the group `group` when
// the process may give it; when it may not, the group gets no more than others, since the rights
// were meant for `group`.
int GiveNewFileMode(int fd, gid_t group) {
  mode_t mode = 0666 & ~CurrentUmask();
  if (fchown(fd, static_cast<uid_t>(-1), group) != 0 && errno != EPERM) return errno;
  struct stat info;
  if (fstat(fd, &info) != 0) return errno;
  if (info.st_gid != group) mode = (mode & ~S_IRWXG) | ((mode & S_IRWXO) << 3);
  return fchmod(fd, mode) == 0 ? 0 : errno;
}

// Makes the empty data file `path` in the directory whose status is `dir`. The users file, which
// holds password hashes and every customer's addresses, is readable and writable for exactly the
// classes that may write the directory, as the lock file; the others get the mode of a new file.
// 0 or an errno value; EEXIST when something is there already.
int MakeEmptyFile(const std::string& path, const struct stat& dir, bool writers_only) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  int err = writers_only ? GiveWritersMode(fd, dir) : GiveNewFileMode(fd, dir.st_gid);
  if (!err && fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && !err) err = errno;
  if (err) unlink(path.c_str());
  return err;
}

// The lock file `path`, made as the first lock makes it, for whoever may write the shop, or one
// there already narrowed as every lock narrows it.
int MakeLockFile(const std::string& path) {
  int fd = -1;
  int err = OpenLockFile(path, fd);
  if (fd >= 0) close(fd);
  return err;
}

void SayNotMade(const std::string& path, int err) {
  std::cerr << "Nem sikerult letrehozni: " << path << " (" << std::strerror(err) << ")\n";
}

std::string InDirectory(const std::string& dir, const char* name) {
  return (std::filesystem::path(dir) / name).string();
}

// Whether `info` is an empty regular file: what a lock file is, and all that a run outside a shop
// left before lock files were made only in shops.
bool EmptyRegular(const struct stat& info) { return S_ISREG(info.st_mode) && info.st_size == 0; }

// The first file of a shop that `dir` holds already (a journal too), or "". A lock file alone,
// empty, marks no shop.
std::string ShopFileIn(const std::string& dir) {
  for (const char* name : {kUsersFile, kCatalogueFile, kOrdersFile, kZarFile, kNaploFile}) {
    struct stat existing;
    if (lstat(InDirectory(dir, name).c_str(), &existing) != 0) continue;
    if (std::string_view(name) == kZarFile && EmptyRegular(existing)) continue;
    return InDirectory(dir, name);
  }
  return "";
}

// Whether the process may read and write `path` (and search it, for a directory); else says so.
// A shop its maker cannot read and write is no shop made.
bool MakerMayUse(const std::string& path, int how) {
  if (faccessat(AT_FDCWD, path.c_str(), how, AT_EACCESS) == 0) return true;
  struct stat info;
  mode_t mode = stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
  char text[64];
  std::snprintf(text, sizeof text, " (%04o, umask %04o)\n", static_cast<unsigned>(mode),
                static_cast<unsigned>(CurrentUmask()));
  std::cerr << "A letrehozo nem olvashatja es irhatja: " << path << text;
  return false;
}

// The empty data files and the lock file in `dir`, whose stat is `info`; `made` gets the path of
// each one made (a lock file that was there already stays). 0, or the errno value of the first
// that could not be made (EACCES: one its maker could not use), after its message.
int MakeShopFiles(const std::string& dir, const struct stat& info, std::vector<std::string>& made) {
  for (const char* name : {kUsersFile, kCatalogueFile, kOrdersFile, kZarFile}) {
    std::string path = InDirectory(dir, name);
    bool lock = std::string_view(name) == kZarFile;
    struct stat there;
    bool new_file = lstat(path.c_str(), &there) != 0;
    int err =
        lock ? MakeLockFile(path) : MakeEmptyFile(path, info, std::string_view(name) == kUsersFile);
    if (!err && new_file) made.push_back(path);
    if (err) {
      SayNotMade(path, err);
      return err;
    }
    if (!MakerMayUse(path, R_OK | W_OK)) return EACCES;
  }
  return 0;
}

}  // namespace

int SayFailure(const Adattar& adattar) {
  const MentesHiba& hiba = adattar.Hiba();
  switch (adattar.HibaLepese()) {
    case HibasLepes::kZar:
      return SayNoLock(hiba._path, hiba._err);
    case HibasLepes::kOlvasas:
      return SayMissing(hiba._path);
    case HibasLepes::kIras:
      break;
  }
  return SayNotSaved(hiba);
}

int ReadShop(unsigned which, Adattar& adattar) {
  auto nothing = [](BoltTartalom&) { return true; };
  if (adattar.Change(nothing, which) == MentesEredmeny::kHiba) return SayFailure(adattar);
  return kKesz;
}

int ChangeShop(unsigned which, const std::function<Valasz(BoltTartalom&)>& work) {
  Adattar adattar;
  Valasz valasz;
  MentesEredmeny result = adattar.Change(
      [&](BoltTartalom& tartalom) {
        valasz = work(tartalom);
        return valasz._status == kKesz;
      },
      which);
  if (result == MentesEredmeny::kHiba) return SayFailure(adattar);
  Say(valasz);
  return valasz._status;
}

int WithShopLocked(const std::function<int()>& work) {
  MappaZar zar(ProgramLemez(), ZarVaras::kIrashoz);
  if (int err = zar.Error()) return SayNoLock(ProgramLemez().LockFile(), err);
  return work();
}

int MakeEmptyShop(const std::string& dir) {
  bool made_dir = mkdir(dir.c_str(), 0777) == 0;
  if (!made_dir && errno != EEXIST) {
    SayNotMade(dir, errno);
    return kNincsMentve;
  }
  struct stat info;
  if (stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    std::cerr << "Nem mappa: " << dir << "\n";
    return kElutasitva;
  }
  if (std::string found = ShopFileIn(dir); !found.empty()) {
    std::cerr << "A mappaban mar van bolt: " << found << "\n";
    return kElutasitva;
  }
  std::vector<std::string> made;
  int err = MakerMayUse(dir, R_OK | W_OK | X_OK) ? MakeShopFiles(dir, info, made) : EACCES;
  if (!err && (err = ProgramLemez().SyncDir(dir)) != 0) SayNotMade(dir, err);
  if (err) {
    for (const std::string& path : made) unlink(path.c_str());
    if (made_dir) rmdir(dir.c_str());
    return err == EEXIST ? kElutasitva : kNincsMentve;
  }
  std::cout << "Uj bolt: " << dir << "\n";
  return kKesz;
}
