#ifndef DRUMBELEK_MENTES_H_
#define DRUMBELEK_MENTES_H_

// What became of a change meant for the disk, as the holders of the data files and the stores
// over them answer it.

// What became of a change meant for the disk.
enum class MentesEredmeny {
  kMentve,   // it is on disk
  kUtkozes,  // the files on disk no longer allow it: nothing was written
  kHiba,     // a file could not be read or written: nothing was written (Hiba() says why)
};

// At which step a change that failed (kHiba) did.
enum class HibasLepes {
  kZar,        // the lock could not be had
  kOlvasas,    // a file could not be read
  kIras,       // a file could not be written
  kAzonosito,  // a new order could get no identifier that no other order holds
};

#endif  // DRUMBELEK_MENTES_H_
