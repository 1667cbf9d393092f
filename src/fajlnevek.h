#ifndef DRUMBELEK_FAJLNEVEK_H_
#define DRUMBELEK_FAJLNEVEK_H_

// The names of the shop's files in its directory, and what a run says when a data file it
// cannot do without is missing.

#include <string>
#include <string_view>

inline constexpr const char* kUsersFile = "felhasznalok.dat";
inline constexpr const char* kCatalogueFile = "tetelek.dat";
inline constexpr const char* kOrdersFile = "rendelesek.dat";

// The three data files, in the order a run reads them.
inline constexpr const char* kDataFiles[] = {kUsersFile, kCatalogueFile, kOrdersFile};

// The record that names the new files of a change of several files; renaming it into place is
// the moment the change happens.
inline constexpr const char* kNaploFile = "mentes.naplo";
// The file whose lock a run holds while it reads the data files again, merges and writes: in
// the shop directory and in every directory a data file's link leads to. It is never removed.
inline constexpr const char* kZarFile = "mentes.zar";

// A data file and the status the desk ends with when it cannot read it.
struct HianyzoFajl {
  const char* _name;
  int _status;
};

inline constexpr HianyzoFajl kMissingStatuses[] = {
    {kUsersFile, 1}, {kCatalogueFile, 2}, {kOrdersFile, 3}};

// The line, without its line end, that says the data file `name` cannot be read.
inline std::string MissingFileMessage(std::string_view name) {
  return "Hianyzik a " + std::string(name) + "!";
}

// The desk's exit status when the data file `name` cannot be read: 1 for the users file, 2 for
// the catalogue file, 3 for the orders file.
inline int MissingFileStatus(std::string_view name) {
  for (const HianyzoFajl& file : kMissingStatuses)
    if (name == file._name) return file._status;
  return 1;
}

#endif  // DRUMBELEK_FAJLNEVEK_H_
