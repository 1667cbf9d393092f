#ifndef DRUMBELEK_BOLTADAT_H_
#define DRUMBELEK_BOLTADAT_H_

// The owner's program's steps on the shop's files, over the desk's Adattar: a command reads
// what it needs afresh under the shop's lock; a change is made on the files as they are on disk
// then and written before the lock goes, two files as one change. Nothing is printed or asked
// while the lock is held: what a command has to say waits until the lock is released. Here are
// the exit statuses, and what is said of each outcome.

#include <functional>
#include <string>

#include "adattar.h"

// The exit statuses of the owner's program.
enum Kilepes : int {
  kKesz = 0,
  kHibasHasznalat = 1,
  kElutasitva = 2,
  kNincsMentve = 3,
  kHianyzoFajl = 4,
};

// What a command's work under the lock found, to be said once the lock is released.
struct Valasz {
  int _status = kKesz;
  std::string _kimenet;  // for standard output
  std::string _hiba;     // for standard error
};

// Reads the files of `which` into `adattar` under the lock. 0, or the exit status after what
// was said: 4 and the desk's message for a file missing, 3 when the lock could not be had.
int ReadShop(unsigned which, Adattar& adattar);

// Reads the files of `which` under the lock and runs `work` on them with the lock held; the
// files it marks changed are written as one change before the lock goes, when its status is
// 0. `work` neither prints nor asks. Then says what there is to say and returns the exit
// status: the work's; 4 for a file missing, 3 when the lock was not had or the write failed,
// and then nothing changed.
int ChangeShop(unsigned which, const std::function<Valasz(BoltTartalom&)>& work);

// After a failed step of `adattar`, says what failed and returns the exit status: 3 for the
// lock or a write, 4 and the desk's message for a file that could not be read.
int SayFailure(const Adattar& adattar);

// Runs `work` while the shop's lock is held and returns its result; 3 after a message when
// the lock could not be had.
int WithShopLocked(const std::function<int()>& work);

// Makes an empty shop in the directory `dir`, which is made when it does not exist: the
// three data files, empty, and the lock file. A directory that holds any of them (or a journal),
// and a `dir` that leads through a link of another user than the one running the program or
// root, are refused with 2 and nothing is written; 3 when something could not be made, and then
// nothing made is left. Says what happened.
int MakeEmptyShop(const std::string& dir);

#endif  // DRUMBELEK_BOLTADAT_H_
