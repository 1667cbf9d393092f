#ifndef DRUMBELEK_MAGANMASOLAT_H_
#define DRUMBELEK_MAGANMASOLAT_H_

// The owner's private copy of a data file's text, for an editor to work on: a directory of its
// own under $TMPDIR that only the runner may enter, holding one file of the data file's name.
// Whoever else may rename in a directory on the way could put a directory of their own in its
// place while the editor runs, so such a place is refused, and the copy is read back through
// the directory as it was made, never by its path again.

#include <optional>
#include <string>

// One private copy, removed whole (with whatever the editor left beside it) with the object,
// and also when a signal that ends the program comes meanwhile. One at a time.
class MaganMasolat {
 public:
  // Makes the copy of `text` for the data file `name`; Error() says whether that failed.
  MaganMasolat(const std::string& name, const std::string& text);
  ~MaganMasolat();
  MaganMasolat(const MaganMasolat&) = delete;
  MaganMasolat& operator=(const MaganMasolat&) = delete;

  // Why the copy could not be made, as one line without its end; empty when it was made.
  const std::string& Error() const { return _error; }
  // Where the editor finds the copy.
  const std::string& Path() const { return _path; }
  // The copy's text as the editor left it. Nothing when the directory is no longer the one
  // made (another in its place, or made open to others) or the copy cannot be read, and then
  // `why` says so in one line without its end.
  std::optional<std::string> ReadBack(std::string& why) const;
  // Removes the copy whole and ends the program as `signal_number` does by default: for a
  // signal that was passed on to the editor, once the editor has ended.
  [[noreturn]] void EndBy(int signal_number);

 private:
  bool MakeDirectory(const std::string& root);
  int WriteCopy(const std::string& text) const;
  // Whether the directory open as _dir_fd is still the runner's own and still at its path.
  bool StillPrivate() const;

  std::string _name;
  std::string _dir;
  std::string _path;
  int _dir_fd = -1;
  std::string _error;
};

#endif  // DRUMBELEK_MAGANMASOLAT_H_
