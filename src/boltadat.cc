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
int SayMissing(const char* name) {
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

// What is known after the lock has gone: the lock's failure, a file that could not be read,
// a write that failed, or else the work's answer.
struct Zarolas {
  int _zar_hiba = 0;
  const char* _hianyzo = nullptr;
  MentesHiba _mentes_hiba;
  Valasz _valasz;

  int Report() const {
    if (_zar_hiba != 0) return SayNoLock(_zar_hiba);
    if (_hianyzo != nullptr) return SayMissing(_hianyzo);
    if (_mentes_hiba._err != 0) return SayNotSaved(_mentes_hiba);
    Say(_valasz);
    return _valasz._status;
  }
};

// Reads `which` into `adat` with the lock held and runs `work`, if any, before it goes.
Zarolas UnderLock(unsigned which, BoltAdat& adat, const std::function<Valasz(BoltAdat&)>* work) {
  Zarolas result;
  MappaZar zar(ProgramLemez(), ZarVaras::kIrashoz);
  if ((result._zar_hiba = zar.Error()) != 0) return result;
  if ((result._hianyzo = adat.Read(which)) != nullptr) return result;
  if (work == nullptr) return result;
  result._valasz = (*work)(adat);
  if (result._valasz._status == kKesz) adat.Commit(result._mentes_hiba);
  return result;
}

// Each class of users (owner, group, others) that may make files in the directory: write and
// search bits both.
mode_t WritingClasses(mode_t dir_mode) {
  mode_t classes = 0;
  for (mode_t shift : {6, 3, 0})
    if (((dir_mode >> shift) & 3) == 3) classes |= 7 << shift;
  return classes;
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
    bool lock = std::string_view(name) == kZarFile;
    // The lock file wants writing to be taken: whoever may write the shop may open it so.
    mode_t mode = lock ? 0666 & WritingClasses(info.st_mode) : NewFileMode();
    if (int err = MakeEmptyFile(path, mode, info.st_gid)) {
      SayNotMade(path, err);
      return err;
    }
    made.push_back(path);
  }
  return 0;
}

}  // namespace

BoltAdat::~BoltAdat() {
  for (Iterator<Rendeles*> it = _rendelesek.Begin(); it != _rendelesek.End(); ++it) delete *it;
  ClearTetelek(_tetelek);
  for (Iterator<Felhasznalo*> it = _felhasznalok.Begin(); it != _felhasznalok.End(); ++it)
    delete *it;
}

const char* BoltAdat::Read(unsigned which) {
  if (which & kFelhasznaloAdat) {
    if (!_felhasznalofajl.Read(kUsersFile)) return kUsersFile;
    ParseFelhasznaloData(*_felhasznalofajl.Text(), _felhasznalok);
  }
  // Orders are bound to the catalogue: it comes with them.
  if (which & (kTetelAdat | kRendelesAdat)) {
    if (!_tetelfajl.Read(kCatalogueFile)) return kCatalogueFile;
    ParseTetelData(*_tetelfajl.Text(), _tetelek, _kategoriak);
  }
  if (which & kRendelesAdat) {
    if (!_rendelesfajl.Read(kOrdersFile)) return kOrdersFile;
    ParseRendelesData(_rendelesfajl.SharedText(), _felhasznalok, &_tetelek, &_kategoriak,
                      _rendelesek);
  }
  return nullptr;
}

Lista<Tetel*>& BoltAdat::Kosar(Rendeles& rendeles) {
  if (_index == nullptr) _index = std::make_unique<NevIndex<Tetel>>(_tetelek);
  rendeles.ReadTaroltKosar([this](std::string_view name) { return _index->Find(name); });
  return *rendeles.GetKosar();
}

bool BoltAdat::Commit(MentesHiba& hiba) const {
  std::vector<UjTartalom> files;
  if (_changed & kFelhasznaloAdat)
    files.push_back({kUsersFile,
                     [this](Kimenet& out) { out.Text() += FormatFelhasznaloData(_felhasznalok); },
                     _felhasznalofajl.Text()});
  if (_changed & kTetelAdat)
    files.push_back({kCatalogueFile, [this](Kimenet& out) { WriteTetelData(_tetelek, out); },
                     _tetelfajl.Text()});
  if (_changed & kRendelesAdat)
    files.push_back({kOrdersFile,
                     [this](Kimenet& out) { WriteRendelesData(_rendelesek, _tetelek, out); },
                     _rendelesfajl.Text()});
  return CommitFiles(files, ProgramLemez(), &hiba);
}

int ReadShop(unsigned which, BoltAdat& adat) {
  Zarolas result = UnderLock(which, adat, nullptr);
  return result.Report();
}

int ChangeShop(unsigned which, const std::function<Valasz(BoltAdat&)>& work) {
  BoltAdat adat;
  Zarolas result = UnderLock(which, adat, &work);
  return result.Report();
}

int ReadForEditing(const std::string& name, FajlAllapot& allapot) {
  int lock_error = 0;
  bool read = false;
  {
    MappaZar zar(ProgramLemez(), ZarVaras::kIrashoz);
    lock_error = zar.Error();
    read = lock_error == 0 && allapot.Read(name);
  }
  if (lock_error != 0) return SayNoLock(lock_error);
  if (!read) return SayMissing(name.c_str());
  return kKesz;
}

Telepites InstallEdited(const std::string& name, const FajlAllapot& allapot,
                        const std::string& text) {
  int lock_error = 0;
  bool unchanged = false;
  MentesHiba hiba;
  {
    MappaZar zar(ProgramLemez(), ZarVaras::kIrashoz);
    lock_error = zar.Error();
    unchanged = lock_error == 0 && allapot.Unchanged(name);
    if (unchanged)
      CommitFiles({{name, [&text](Kimenet& out) { out.Text() += text; }}}, ProgramLemez(), &hiba);
  }
  if (lock_error != 0) {
    SayNoLock(lock_error);
    return Telepites::kHiba;
  }
  if (!unchanged) return Telepites::kValtozott;
  if (hiba._err != 0) {
    SayNotSaved(hiba);
    return Telepites::kHiba;
  }
  return Telepites::kKesz;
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
