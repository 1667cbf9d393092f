#ifndef DRUMBELEK_ELOOLVASAS_H_
#define DRUMBELEK_ELOOLVASAS_H_

// The catalogue and the orders file read and scanned ahead, on a thread of their own, while the
// customer still types a password: the long part of a run's start is done by the time the
// login is through, and the run takes over what is still each file's version.

#include <memory>
#include <string>
#include <thread>

#include "fajlallapot.h"
#include "rendelestar.h"
#include "tetelfajl.h"

// A read ahead for one customer's name. No lock is taken on the thread: each file is whole as
// read (a data file is only ever replaced whole), and the run takes a read over, with the lock
// held, only while the file is still the version read, so what it takes is what a read under
// the lock would have given. Whatever the thread could not read is simply not handed over: the
// run reads that file itself, and says what a missing or unreadable file says, when it says it.
class Eloolvasas {
 public:
  Eloolvasas() = default;
  ~Eloolvasas() { Wait(); }
  Eloolvasas(const Eloolvasas&) = delete;
  Eloolvasas& operator=(const Eloolvasas&) = delete;

  // Starts reading for the customer `vevo`, unless a read for that name has started and nothing
  // of it has been taken yet; a read for another name is waited for and dropped first. When no
  // thread can be had, nothing is read ahead.
  void Start(const std::string& vevo);
  // Waits until the thread is done, if one runs. Call it before the lock is taken, so that no
  // other run waits on the lock for the scan.
  void Wait();

  // What the thread read, each handed over once (nothing after that), and only while the file
  // is still the version read. Both wait for the thread first.
  // REQUIRES: the shop's lock held, so that the version checked stays the file's.
  std::unique_ptr<TetelFajl> TakeTetelek();
  // The orders file as read, with its map for the name the read started with.
  OlvasottRendelesek TakeRendelesek();

 private:
  // On the thread: the files read, and the orders file scanned against the catalogue read.
  void Read();
  void Drop();

  std::string _vevo;
  unsigned long _ellenorzesek = 0;  // the passwords checked before the read started
  std::thread _thread;
  // Set by the thread, read once it has been joined.
  std::unique_ptr<TetelFajl> _tetelek;
  OlvasottRendelesek _rendelesek;
};

#endif  // DRUMBELEK_ELOOLVASAS_H_
