#ifndef DRUMBELEK_MAPPA_H_
#define DRUMBELEK_MAPPA_H_

// The shop directory, which several runs may share at once: its lock, the replacement of
// several data files as one change, and the clean-up of what a killed run left behind.
//
// Several files change together through a small record, the journal: the new files are made
// durable beside the old ones, then the journal that names them is renamed into place, which
// is the moment the change happens. The renames follow and the journal goes. A run that finds
// a journal finishes its renames before it reads anything.

#include <functional>
#include <string>
#include <vector>

#include "fajl.h"
#include "fajlnevek.h"

// How long a run waits for the lock. Either way, after 1 s of waiting one line on standard error
// says so.
enum class ZarVaras {
  kIrashoz,    // before a read or a write: 30 s at most, after which the write fails
  kKorlatlan,  // at start: without bound, since a journal may be half done
};

// Holds the shop's lock (a write lock on the lock file of the shop directory, the current one)
// for its lifetime, and the lock of every directory that a data file's target lies in through
// its links, since a write renames there too; then finishes a change that a killed run left half
// done. A user who cannot write a directory cannot hold its lock; a lock file that such users
// could open is narrowed, or when this run may not, refused with a line naming it, once a run.
// Where the file system has no locks, one line on standard error says so, once a run, and the
// run goes on without. Where the directory holds no shop (no data file, no journal) and no lock
// file, there is nothing to guard: no lock is taken, and none is made.
// Nothing is printed while the lock is held: what there is to say is said once it is released.
// While the lock is waited for, none of it is held, so that no two runs wait for each other.
class MappaZar {
 public:
  explicit MappaZar(Lemez& lemez = ProgramLemez(), ZarVaras varas = ZarVaras::kIrashoz);
  ~MappaZar();
  MappaZar(const MappaZar&) = delete;
  MappaZar& operator=(const MappaZar&) = delete;

  // 0 while the lock is held, or when there is none to take; otherwise why it could not be had
  // (ETIMEDOUT after the bounded wait, EPERM for a lock file open to others, say), and a write
  // must then fail: until the object goes, `lemez` refuses to make temporary files, and a write
  // it refuses names the lock file (but after the bounded wait, its own file). No journal is
  // replayed then.
  int Error() const { return _error; }

 private:
  Lemez& _lemez;
  std::vector<int> _fds;  // what Unlock releases, one for each directory
  int _error = 0;
  int _previous_lock_error;
  std::string _previous_lock_file;
  std::vector<std::string> _messages;  // to be printed once the lock is released
};

// Whether the shop directory holds a shop: a data file, or a journal of a change of them. Only
// then is a missing lock file made, so that no run leaves one where there is no shop.
bool HoldsShop();

// Run once at start, before any data file is read: when a killed run left something (a journal,
// or a temporary file), takes the lock, finishes or drops the change it left, and removes the
// temporary files such runs left, each only with the lock of its directory held.
void CleanUpMappa(Lemez& lemez = ProgramLemez());

// One data file's new content for CommitFiles.
struct UjTartalom {
  std::string _path;
  std::function<void(Kimenet&)> _write;
  const Szoveg* _current = nullptr;  // the file's text, when known: equal text is not written
};

// Replaces every file of `files` with its new content, all as one change: whenever the
// process is killed, the files hold either all of the new contents or none. A file whose
// text stays the same is left alone. Call it with the lock held. On failure the result is
// false, and one line on standard error names the file, or when `hiba` is given, it is kept
// there and nothing is printed; the files are as they were. Once the journal is in place the
// change has happened: a rename that fails after an earlier one was made is finished by the next
// lock. Only a new file that another process removed before its rename, after the others were
// renamed, leaves the change half made; that is a failure too.
bool CommitFiles(const std::vector<UjTartalom>& files, Lemez& lemez = ProgramLemez(),
                 MentesHiba* hiba = nullptr);

#endif  // DRUMBELEK_MAPPA_H_
