#include "maganmasolat.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <iterator>

#include "fajl.h"

namespace {

// The copy that a signal handler removes, kept where a handler may read it.
volatile sig_atomic_t copy_dir_fd = -1;
char copy_dir_path[PATH_MAX];

constexpr int kCleanedSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
struct sigaction old_actions[std::size(kCleanedSignals)];

// How deep the directories that an editor makes beside the copy are followed.
constexpr int kDepth = 8;

// Empties the directory open as `dir`, what its subdirectories hold included, by names read
// from the directory itself, with calls that a signal handler may make.
void EmptyDirectory(int dir, int depth) {
  alignas(struct dirent64) char buffer[4096];
  for (bool removed = true; removed;) {  // entries removed meanwhile may hide others
    removed = false;
    if (lseek(dir, 0, SEEK_SET) != 0) return;
    for (ssize_t got; (got = getdents64(dir, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < got;) {
        const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
        at += entry->d_reclen;
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (unlinkat(dir, name, 0) == 0) {
          removed = true;
          continue;
        }
        if (errno != EISDIR || depth == 0) continue;
        int sub = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) continue;
        EmptyDirectory(sub, depth - 1);
        close(sub);
        removed |= unlinkat(dir, name, AT_REMOVEDIR) == 0;
      }
    }
  }
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Empties the directory open as `dir` and removes it from `path`, when that is still where it
// is: a directory put in its place is another's, and stays. A signal handler may call it.
void RemoveCopy(int dir, const char* path) {
  EmptyDirectory(dir, kDepth);
  struct stat made, there;
  if (fstat(dir, &made) == 0 && lstat(path, &there) == 0 && SameFile(made, there)) rmdir(path);
}

extern "C" void RemoveCopyAndDie(int signal_number) {
  if (copy_dir_fd >= 0) RemoveCopy(copy_dir_fd, copy_dir_path);
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void Guard(int dir, const std::string& path) {
  std::strcpy(copy_dir_path, path.c_str());
  copy_dir_fd = dir;
  for (size_t i = 0; i < std::size(kCleanedSignals); ++i) {
    sigaction(kCleanedSignals[i], nullptr, &old_actions[i]);
    if (old_actions[i].sa_handler == SIG_IGN) continue;  // as under nohup: stays ignored
    struct sigaction cleanup = {};
    cleanup.sa_handler = RemoveCopyAndDie;
    sigemptyset(&cleanup.sa_mask);
    sigaction(kCleanedSignals[i], &cleanup, nullptr);
  }
}

void Unguard() {
  copy_dir_fd = -1;
  for (size_t i = 0; i < std::size(kCleanedSignals); ++i)
    sigaction(kCleanedSignals[i], &old_actions[i], nullptr);
}

std::string TempRoot() {
  const char* root = std::getenv("TMPDIR");
  return root != nullptr && *root != '\0' ? root : P_tmpdir;
}

// Whether a user but root and the runner could rename entries of the directory `info`: one who
// owns it, or anyone when others may write it and the sticky bit does not keep them to their
// own entries.
bool OthersMayRenameIn(const struct stat& info) {
  if (info.st_uid != 0 && info.st_uid != geteuid()) return true;
  return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0;
}

// The first directory of the real path `real`, from the root down, in which another user could
// put a directory of their own in place of the copy's or of one on the way; empty when none.
std::string UnsafeDirectoryOnTheWay(const std::string& real) {
  struct stat info;
  auto unsafe = [&info](const std::string& dir) {
    return lstat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && OthersMayRenameIn(info);
  };
  for (size_t end = 0; end != std::string::npos; end = real.find('/', end + 1)) {
    std::string dir = end == 0 ? "/" : real.substr(0, end);
    if (unsafe(dir)) return dir;
  }
  return unsafe(real) ? real : "";
}

std::string Reason(int err) { return std::string(" (") + std::strerror(err) + ")"; }

}  // namespace

MaganMasolat::MaganMasolat(const std::string& name, const std::string& text) : _name(name) {
  char real[PATH_MAX];
  if (realpath(TempRoot().c_str(), real) == nullptr) {
    _error = "Nem sikerult masolatot kesziteni" + Reason(errno);
    return;
  }
  if (std::string unsafe = UnsafeDirectoryOnTheWay(real); !unsafe.empty()) {
    _error = "Nem biztonsagos hely a masolatnak: " + unsafe +
             " (mas felhasznalo is atnevezhet benne; adjon meg mas TMPDIR-t)";
    return;
  }
  if (!MakeDirectory(real)) return;
  if (int err = WriteCopy(text)) _error = "Nem sikerult masolatot kesziteni" + Reason(err);
}

MaganMasolat::~MaganMasolat() {
  if (_dir_fd < 0) return;
  RemoveCopy(_dir_fd, _dir.c_str());
  Unguard();
  close(_dir_fd);
}

void MaganMasolat::EndBy(int signal_number) {
  if (_dir_fd >= 0) RemoveCopy(_dir_fd, _dir.c_str());
  Unguard();
  signal(signal_number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal_number);
  _exit(128 + signal_number);  // a signal whose default is not to end the program
}

bool MaganMasolat::MakeDirectory(const std::string& root) {
  std::string pattern = root + (root.ends_with('/') ? "" : "/") + "drumbelek-szerkeszt.XXXXXX";
  int err = pattern.size() + 1 + _name.size() >= PATH_MAX ? ENAMETOOLONG : 0;
  if (err == 0 && mkdtemp(pattern.data()) == nullptr) err = errno;
  if (err == 0) {
    _dir_fd = open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (_dir_fd < 0) err = errno;
  }
  if (err != 0) {
    _error = "Nem sikerult masolatot kesziteni" + Reason(err);
    return false;
  }
  _dir = pattern;
  _path = _dir + "/" + _name;
  Guard(_dir_fd, _dir);
  if (!StillPrivate()) {
    _error = "A masolat mappaja idokozben megvaltozott: " + _dir;
    return false;
  }
  return true;
}

int MaganMasolat::WriteCopy(const std::string& text) const {
  int fd =
      openat(_dir_fd, _name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  int err = RendszerLemez().Write(fd, text);
  if (close(fd) != 0 && !err) err = errno;
  return err;
}

bool MaganMasolat::StillPrivate() const {
  struct stat made, there;
  return fstat(_dir_fd, &made) == 0 && made.st_uid == geteuid() && (made.st_mode & 07777) == 0700 &&
         lstat(_dir.c_str(), &there) == 0 && SameFile(made, there);
}

std::optional<std::string> MaganMasolat::ReadBack(std::string& why) const {
  if (!StillPrivate()) {
    why = "A masolat mappaja idokozben megvaltozott: " + _dir;
    return std::nullopt;
  }
  // Not waiting on a FIFO the editor might have left, and no link followed.
  int fd = openat(_dir_fd, _name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  struct stat info;
  int err = fd < 0 ? errno : fstat(fd, &info) != 0 ? errno : S_ISREG(info.st_mode) ? 0 : EINVAL;
  std::string text;
  char buffer[1 << 16];
  for (ssize_t got; err == 0 && (got = read(fd, buffer, sizeof buffer)) != 0;) {
    if (got > 0)
      text.append(buffer, static_cast<size_t>(got));
    else if (errno != EINTR)
      err = errno;
  }
  if (fd >= 0) close(fd);
  if (err == 0) return text;
  why = err == ENOENT ? "A masolat eltunt: " + _path
                      : "A masolat nem olvashato: " + _path + Reason(err);
  return std::nullopt;
}
