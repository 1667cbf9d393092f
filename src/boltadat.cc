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

#include "fajlnevek.h"
#include "mappa.h"
#include "rendelesfajl.h"
#include "szeletek.h"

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

// Gives the new file `fd` the mode of a new file, 0666 less the umask, in the group `group` when
// the process may give it; when it may not, the group gets no more than others, since the rights
// were meant for `group`.
int GiveNewFileMode(int fd, gid_t group) {
  mode_t mode = NewFileMode();
  if (fchown(fd, static_cast<uid_t>(-1), group) != 0 && errno != EPERM) return errno;
  struct stat info;
  if (fstat(fd, &info) != 0) return errno;
  if (info.st_gid != group) mode = ForeignGroupMode(mode);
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

// The first part of the path `dir` (the whole of it included) that is a symbolic link of a user
// other than the one running the program and root, or "". Whoever planted it, in a directory
// that others may write, would choose where the shop is made, and with whose rights.
std::string ForeignLinkOn(const std::string& dir) {
  std::filesystem::path way;
  for (const std::filesystem::path& part : std::filesystem::path(dir)) {
    way /= part;
    struct stat info;
    if (lstat(way.c_str(), &info) != 0) break;  // nothing more of the path is there yet
    if (S_ISLNK(info.st_mode) && info.st_uid != geteuid() && info.st_uid != 0) return way.string();
  }
  return "";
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

int SayFailure(const BoltAdat& bolt) {
  const MentesHiba& hiba = bolt.Hiba();
  switch (bolt.HibaLepese()) {
    case HibasLepes::kZar:
      return SayNoLock(hiba._path, hiba._err);
    case HibasLepes::kOlvasas:
      return SayMissing(hiba._path);
    case HibasLepes::kIras:
    case HibasLepes::kAzonosito:  // only a new order of the desk's gets one
      break;
  }
  return SayNotSaved(hiba);
}

int ReadShop(unsigned which, BoltAdat& bolt) {
  if (bolt.Read(which) == MentesEredmeny::kHiba) return SayFailure(bolt);
  return kKesz;
}

int ChangeShop(unsigned which, const std::function<Valasz(BoltTartalom&)>& work) {
  BoltAdat bolt;
  Valasz valasz;
  MentesEredmeny result = bolt.Change(
      [&](BoltTartalom& tartalom) {
        valasz = work(tartalom);
        return valasz._status == kKesz;
      },
      which);
  if (result == MentesEredmeny::kHiba) return SayFailure(bolt);
  Say(valasz);
  return valasz._status;
}

int WithShopLocked(const std::function<int()>& work) {
  MappaZar zar(ProgramLemez(), ZarVaras::kIrashoz);
  if (int err = zar.Error()) return SayNoLock(ProgramLemez().LockFile(), err);
  return work();
}

int MakeEmptyShop(const std::string& dir) {
  if (std::string link = ForeignLinkOn(dir); !link.empty()) {
    std::cerr << "Egy masik felhasznalo linkje, nem kovetjuk: " << link << "\n";
    return kElutasitva;
  }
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

namespace {

// How often a read without the lock tries for a catalogue and orders that belong together
// before it takes the lock, which finishes a change that a killed run left half done.
constexpr int kReadTries = 5;

}  // namespace

MentesEredmeny BoltAdat::Read(unsigned which) {
  ClearHiba();
  // Orders are bound to the catalogue: it comes with them.
  if (which & kRendelesAdat) which |= kTetelAdat;
  for (int tries = 1;; ++tries) {
    if (!ReadOnce(which)) return MentesEredmeny::kHiba;
    if (!(which & kRendelesAdat) || ReadTogether()) return MentesEredmeny::kMentve;
    if (tries == kReadTries) {
      // Under the lock no change is under way; one that cannot be had leaves the files as read.
      MappaZar zar(Disk(), ZarVaras::kIrashoz);
      if (zar.Error() != 0) return MentesEredmeny::kMentve;
      return ReadOnce(which) ? MentesEredmeny::kMentve : MentesEredmeny::kHiba;
    }
  }
}

bool BoltAdat::ReadOnce(unsigned which) {
  if (which & kFelhasznaloAdat) {
    if (int err = _felhasznalok.ReadAfresh())
      return Failed(kUsersFile, err, HibasLepes::kOlvasas), false;
    _felhasznalok.ParseAsRead();
  }
  if (which & kTetelAdat)
    if (int err = _katalogus.Read())
      return Failed(kCatalogueFile, err, HibasLepes::kOlvasas), false;
  if (which & kRendelesAdat)
    if (int err = _rendelesfajl.ReadAfresh(kOrdersFile, Olvasas::kLekepezes))
      return Failed(kOrdersFile, err, HibasLepes::kOlvasas), false;
  return true;
}

bool BoltAdat::ReadTogether() const {
  return _katalogus.Allapot().Unchanged(kCatalogueFile) && _rendelesfajl.Unchanged(kOrdersFile) &&
         !FileVersion(kNaploFile)._letezik;
}

MentesEredmeny BoltAdat::Change(const BoltValtozas& change, unsigned which) {
  ClearHiba();
  if (which & kRendelesAdat) which |= kTetelAdat;
  MappaZar zar(Disk(), ZarVaras::kIrashoz);
  if (int err = zar.Error()) return Failed(kZarFile, err, HibasLepes::kZar);
  if (!ReadOnce(which)) return MentesEredmeny::kHiba;
  BoltTartalom tartalom(*this);
  bool changed = change(tartalom);
  unsigned files = changed ? tartalom.GetChanged() & which : 0u;
  std::vector<UjTartalom> contents;
  std::shared_ptr<const Szoveg> users;
  std::unique_ptr<Szeletek> pieces;
  if (files & kTetelAdat) contents.push_back(_katalogus.NewContent());
  if (files & kRendelesAdat) contents.push_back(NewOrders(pieces));
  if (files & kFelhasznaloAdat) contents.push_back(_felhasznalok.NewContent(users));
  bool written = changed && CommitFiles(contents, Disk(), &_hiba);
  DropRendelesek();
  if (written) {
    if (files & kTetelAdat) _katalogus.Written();
    if (files & kRendelesAdat) _rendelesfajl.Written(kOrdersFile);
    if (files & kFelhasznaloAdat) _felhasznalok.Written(std::move(users));
    return MentesEredmeny::kMentve;
  }
  // Refused or not written: the files as they were read.
  if (which & kFelhasznaloAdat) _felhasznalok.ParseAsRead();
  if (which & kTetelAdat) _katalogus.DropChanges();
  return changed ? MentesEredmeny::kHiba : MentesEredmeny::kUtkozes;
}

void BoltAdat::ForEachRendeles(const std::function<bool(Rendeles&)>& each) {
  RendelesOlvaso olvaso(_rendelesfajl.SharedText(), GetFelhasznalok(), &GetTetelek(),
                        &_katalogus.GetKategoriak());
  while (std::unique_ptr<Rendeles> rendeles = olvaso.Next())
    if (!each(*rendeles)) return;
}

Lista<Tetel*>& BoltAdat::Kosar(Rendeles& rendeles) {
  const NevIndex<Tetel>& index = _katalogus.Index();
  rendeles.ReadTaroltKosar([&index](std::string_view name) { return index.Find(name); });
  return *rendeles.GetKosar();
}

std::vector<Rendeles*> BoltAdat::Rendelesek(const std::vector<int>& ids) {
  DropRendelesek();
  const Szoveg& text = *_rendelesfajl.Text();
  _terkep = std::make_unique<RendelesTerkep>(text, GetTetelek(), ids);
  std::vector<Rendeles*> found;
  for (const RendelesHely& hely : _terkep->GetSajat()) {
    Lista<Rendeles*> read;
    ReadRendelesAt(text, hely, GetFelhasznalok(), &GetTetelek(), &_katalogus.GetKategoriak(), read);
    for (Iterator<Rendeles*> it = read.Begin(); it != read.End(); ++it) {
      _rendelesek.emplace_back(*it);
      found.push_back(*it);
    }
  }
  return found;
}

UjTartalom BoltAdat::NewOrders(std::unique_ptr<Szeletek>& pieces) {
  const Szoveg& text = *_rendelesfajl.Text();
  if (_terkep == nullptr)
    _terkep = std::make_unique<RendelesTerkep>(text, GetTetelek(), std::vector<int>());
  Lista<Rendeles*> objects;
  for (const std::unique_ptr<Rendeles>& rendeles : _rendelesek) objects.InsertLast(rendeles.get());
  const std::vector<std::string> texts = FormatEachRendeles(objects, GetTetelek());
  std::vector<Csere> cserek;
  const std::vector<RendelesHely>& places = _terkep->GetSajat();
  for (size_t i = 0; i < places.size() && i < texts.size(); ++i)
    cserek.push_back({places[i]._szakasz, texts[i]});
  pieces = std::make_unique<Szeletek>(text);
  SliceRendelesData(text, *_terkep, GetTetelek(), cserek, *pieces);
  Szeletek* written = pieces.get();
  return {kOrdersFile, [written](Kimenet& out) { written->Write(out); }, nullptr};
}

void BoltAdat::DropRendelesek() {
  _rendelesek.clear();
  _terkep.reset();
}

const Szoveg* BoltAdat::ReadForEditing(const std::string& name) {
  ClearHiba();
  MappaZar zar(Disk(), ZarVaras::kIrashoz);
  if (int err = zar.Error()) {
    Failed(kZarFile, err, HibasLepes::kZar);
    return nullptr;
  }
  if (int err = _kezi.ReadAfresh(name)) {
    Failed(name, err, HibasLepes::kOlvasas);
    return nullptr;
  }
  return _kezi.Text();
}

MentesEredmeny BoltAdat::InstallEdited(
    const std::string& name, const std::string& text,
    const std::function<std::optional<std::string>(const std::string& now)>& merge) {
  ClearHiba();
  MappaZar zar(Disk(), ZarVaras::kIrashoz);
  if (int err = zar.Error()) return Failed(kZarFile, err, HibasLepes::kZar);
  std::optional<std::string> merged;
  if (!_kezi.Unchanged(name)) {
    if (int err = _kezi.ReadAfresh(name)) return Failed(name, err, HibasLepes::kOlvasas);
    merged = merge(std::string(_kezi.Text()->View()));
    if (!merged) return MentesEredmeny::kUtkozes;
  }
  const std::string& installed = merged ? *merged : text;
  auto write = [&installed](Kimenet& out) { out.Text() += installed; };
  if (!CommitFiles({{name, write, _kezi.CurrentText(name)}}, Disk(), &_hiba))
    return MentesEredmeny::kHiba;
  _kezi.Written(name);
  return MentesEredmeny::kMentve;
}

void BoltAdat::ClearHiba() {
  _hiba = {};
  _hibas_lepes = HibasLepes::kIras;
}

MentesEredmeny BoltAdat::Failed(const std::string& path, int err, HibasLepes lepes) {
  _hiba = {path, err};
  _hibas_lepes = lepes;
  return MentesEredmeny::kHiba;
}
