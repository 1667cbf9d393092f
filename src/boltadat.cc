#include "boltadat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <vector>

#include "mappa.h"
#include "rendelesfajl.h"
#include "tetelfajl.h"

namespace {

// The desk's message for a data file it cannot read; the status that goes with it.
int SayMissing(const std::string& name) {
  std::cerr << MissingFileMessage(name) << "\n";
  return kHianyzoFajl;
}

int SayNoLock(int err) {
  std::cerr << "Nem sikerult megszerezni a bolt zarjat (" << std::strerror(err)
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

mode_t NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Makes the empty file `path` with `mode`, in the group `group` when the process may give it;
// when it may not, the group gets no more than others, since the rights were meant for
// `group`. 0 or an errno value; EEXIST when something is there already.
int MakeEmptyFile(const std::string& path, mode_t mode, gid_t group) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  struct stat info;
  int err = 0;
  if (fchown(fd, static_cast<uid_t>(-1), group) != 0 && errno != EPERM) err = errno;
  if (!err && fstat(fd, &info) != 0) err = errno;
  if (!err && info.st_gid != group) mode = (mode & ~S_IRWXG) | ((mode & S_IRWXO) << 3);
  if (!err && fchmod(fd, mode) != 0) err = errno;
  if (!err && fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && !err) err = errno;
  if (err) unlink(path.c_str());
  return err;
}

void SayNotMade(const std::string& path, int err) {
  std::cerr << "Nem sikerult letrehozni: " << path << " (" << std::strerror(err) << ")\n";
}

std::string InDirectory(const std::string& dir, const char* name) {
  return (std::filesystem::path(dir) / name).string();
}

// The first file of a shop that `dir` holds already (a journal too), or "".
std::string ShopFileIn(const std::string& dir) {
  for (const char* name : {kUsersFile, kCatalogueFile, kOrdersFile, kZarFile, kNaploFile}) {
    struct stat existing;
    if (lstat(InDirectory(dir, name).c_str(), &existing) == 0) return InDirectory(dir, name);
  }
  return "";
}

// The empty data files and the lock file in `dir`, whose stat is `info`; `made` gets the path of
// each one made. 0, or the errno value of the first that could not be made, after its message.
int MakeShopFiles(const std::string& dir, const struct stat& info, std::vector<std::string>& made) {
  for (const char* name : {kUsersFile, kCatalogueFile, kOrdersFile, kZarFile}) {
    std::string path = InDirectory(dir, name);
    // The lock file is made as the first lock makes it, for whoever may write the shop.
    bool lock = std::string_view(name) == kZarFile;
    if (int err = lock ? CreateLockFile(path) : MakeEmptyFile(path, NewFileMode(), info.st_gid)) {
      SayNotMade(path, err);
      return err;
    }
    made.push_back(path);
  }
  return 0;
}

}  // namespace

int SayFailure(const Adattar& adattar) {
  const MentesHiba& hiba = adattar.Hiba();
  switch (adattar.HibaLepese()) {
    case HibasLepes::kZar:
      return SayNoLock(hiba._err);
    case HibasLepes::kOlvasas:
      return SayMissing(hiba._path);
    case HibasLepes::kIras:
    case HibasLepes::kAzonosito:  // only a new order of the desk's gets one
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
  if (int err = zar.Error()) return SayNoLock(err);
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
  int err = MakeShopFiles(dir, info, made);
  if (!err && (err = ProgramLemez().SyncDir(dir)) != 0) SayNotMade(dir, err);
  if (err) {
    for (const std::string& path : made) unlink(path.c_str());
    if (made_dir) rmdir(dir.c_str());
    return err == EEXIST ? kElutasitva : kNincsMentve;
  }
  std::cout << "Uj bolt: " << dir << "\n";
  return kKesz;
}
