#ifndef DRUMBELEK_FELHASZNALOFAJL_H_
#define DRUMBELEK_FELHASZNALOFAJL_H_

// The users file as one run holds it, and the run's changes of it put onto the file as it is
// on disk at that moment.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "fajl.h"
#include "fajlallapot.h"
#include "felhasznalo.h"
#include "lista.h"
#include "mappa.h"
#include "mentes.h"

// Holds the users file's records, the run's own account among them, and what the run last read
// or wrote of the file. Owns every record it holds. A registration and a save lock the shop
// directory only while the file is read again and written; they print nothing, so that what
// their answer means is said by the dialogue, after the lock.
class FelhasznaloFajl {
 public:
  // On the program's disk, whichever that is at each step.
  FelhasznaloFajl() = default;
  explicit FelhasznaloFajl(Lemez& lemez) : _lemez(&lemez) {}
  ~FelhasznaloFajl();
  FelhasznaloFajl(const FelhasznaloFajl&) = delete;
  FelhasznaloFajl& operator=(const FelhasznaloFajl&) = delete;

  // The list stays the same object for the whole run. After a login that left the file
  // nothing to write it holds the run's own account alone: the others' records are made only
  // when a write needs them.
  Lista<Felhasznalo*>& Felhasznalok();

  // Reads the file as a run starts (without the lock, as it is replaced whole): 0, or why it
  // could not be read (ENOENT: there is none).
  int Read();
  // The first account named `name` if `password` is its password, else null; the first such
  // login, before any record is made, makes it the run's own account. Its hash is renewed if
  // outdated. A name without an account, a locked one and one whose hash cannot be checked cost a
  // password check all the same, so that the time an answer takes does not tell them apart. Before
  // any record is made, the account is found in the file's text, in the same pass that tells
  // whether the file needs a write.
  Felhasznalo* LogIn(const std::string& name, const std::string& password);
  // Takes the records of the file when it has changed on disk since this run last read or
  // wrote it, so that an account registered meanwhile at another terminal can log in; when it
  // cannot be read, the records held stay.
  void Refresh();
  // The run's own account, one of the users: it stays the same record while the file is read
  // again, as long as the file holds that account as this run knew it.
  void SetFelhasznalo(Felhasznalo* felhasznalo) { _felhasznalo = felhasznalo; }
  Felhasznalo* GetFelhasznalo() const { return _felhasznalo; }

  // Whether a new account may not take the name `name`: an account of the users held has it,
  // or an order of the orders file names it (an account removed since), which the new one
  // would take over. An orders file that cannot be read is left for Register to tell.
  bool IsNameTaken(const std::string& name);
  // Adds the account `uj` and writes the file at once, so that no other run can take the name
  // in between: kMentve, and `uj` is one of the users and the run's own account; kUtkozes when
  // the file has the name by now, or an order of the orders file names it; kHiba when the
  // users file could not be written or either file could not be read. Unless saved, nothing
  // is kept of `uj`, which stays the caller's.
  MentesEredmeny Register(Felhasznalo* uj);
  // Writes the file as this run's changes onto the file as it is on disk: plain passwords
  // hashed, and the run's own account. The file stays as it was when that fails.
  MentesEredmeny Save();

  // For a change of the owner's kind. REQUIRES: the shop's lock held.
  // Reads the file afresh into the records; 0 or why it could not be read.
  int ReadAfresh();
  // The records as they were last read, in place of what a refused or failed change left.
  void ParseAsRead();
  // The records' text, to be written as the file's new content; `text` must outlive it.
  UjTartalom NewContent(std::shared_ptr<const Szoveg>& text) const;
  // After NewContent's text was written.
  void Written(std::shared_ptr<const Szoveg> text);

  // After kHiba: the file that could not be read or written, and why (an errno value).
  const MentesHiba& Hiba() const { return _hiba; }

 private:
  // Whether the list holds what the run keeps of the file: every record, or after a login that
  // left nothing to write the run's own account alone.
  bool Listed() const { return _records_made || _felhasznalo != nullptr; }
  // The records of the file, the run's own account in its place among them, made now if they
  // were not yet.
  Lista<Felhasznalo*>& Records();
  // Plain passwords are hashed before the lock is taken, as a hash takes long on purpose and
  // every other run would wait for it; each hash made is kept with its line as read, for the
  // same line found on disk under the lock.
  void HashPlainPasswords();
  // With the lock taken: whether the write may go on, the records held being this run's changes
  // onto the file as it is now (or what the run holds, when there is no such file any more);
  // else _hiba says why not, and nothing has changed.
  bool TakeAsOnDisk();
  // With the lock held; on failure _hiba says why and the file is as it was.
  bool Write();
  // Takes the records of `now` in place of those held, but keeps the run's own record where
  // the file still holds that account as it was read, and the hashes this run made for plain
  // passwords still there as they were.
  void Take(FajlAllapot now);
  // Puts the run's own record in place of the first of its name in `on_disk`, when that is
  // still the account as this run read it.
  void KeepOwnAccount(Lista<Felhasznalo*>& on_disk) const;
  void UseHashesMade(Lista<Felhasznalo*>& on_disk) const;
  // The line of the first account named `name` as this run last read or wrote the file.
  std::optional<std::string> KnownLine(const std::string& name) const;
  void Delete(const Felhasznalo* kept = nullptr);
  Lemez& Disk() const { return _lemez != nullptr ? *_lemez : ProgramLemez(); }

  Lemez* _lemez = nullptr;  // null: the program's disk
  Lista<Felhasznalo*> _felhasznalok;
  // Until the records are made the list is empty or holds the run's own account alone, and a
  // write of the file would leave the text held as it is.
  bool _records_made = false;
  Felhasznalo* _felhasznalo = nullptr;
  FajlAllapot _allapot;  // with the text written, as if read back
  // Lines with a plain password, as read, and their records with the hash this run made for it.
  std::map<std::string, Felhasznalo> _hashed;
  MentesHiba _hiba;
};

#endif  // DRUMBELEK_FELHASZNALOFAJL_H_
