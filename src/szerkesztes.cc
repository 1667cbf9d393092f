#include "szerkesztes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>

#include "adattar.h"
#include "boltadat.h"
#include "ellenorzes.h"
#include "fajl.h"
#include "folyamat.h"
#include "kiiras.h"
#include "konzol.h"

namespace fs = std::filesystem;

namespace {

// The copy that a signal handler removes: paths kept where a handler may read them.
char copy_file_path[PATH_MAX];
char copy_dir_path[PATH_MAX];
volatile sig_atomic_t copy_exists = 0;

constexpr int kCleanedSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

extern "C" void RemoveCopyAndDie(int signal_number) {
  if (copy_exists) {
    unlink(copy_file_path);
    rmdir(copy_dir_path);
  }
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

std::string TempRoot() {
  const char* root = std::getenv("TMPDIR");
  return root != nullptr && *root != '\0' ? root : P_tmpdir;
}

// A private copy of a data file's text: a directory that only this user may enter, holding one
// file of the data file's name, mode 0600. Removed with the object, and also when a signal
// that ends the program comes meanwhile. One at a time.
class MaganMasolat {
 public:
  MaganMasolat(const std::string& name, const std::string& text) {
    std::string pattern = (fs::path(TempRoot()) / "drumbelek-szerkeszt.XXXXXX").string();
    if (pattern.size() + 1 + name.size() >= PATH_MAX) {
      _error = ENAMETOOLONG;
      return;
    }
    if (mkdtemp(pattern.data()) == nullptr) {
      _error = errno;
      return;
    }
    _dir = pattern;
    _path = (fs::path(_dir) / name).string();
    Guard();
    _error = WriteCopy(text);
  }
  ~MaganMasolat() {
    if (_dir.empty()) return;
    std::error_code ignored;
    fs::remove_all(_dir, ignored);  // with whatever backup the editor left beside it
    Unguard();
  }
  MaganMasolat(const MaganMasolat&) = delete;
  MaganMasolat& operator=(const MaganMasolat&) = delete;

  int Error() const { return _error; }
  const std::string& Path() const { return _path; }

 private:
  int WriteCopy(const std::string& text) const {
    int fd = open(_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    int err = RendszerLemez().Write(fd, text);
    if (close(fd) != 0 && !err) err = errno;
    return err;
  }

  void Guard() {
    std::strcpy(copy_file_path, _path.c_str());
    std::strcpy(copy_dir_path, _dir.c_str());
    copy_exists = 1;
    for (size_t i = 0; i < std::size(kCleanedSignals); ++i) {
      sigaction(kCleanedSignals[i], nullptr, &_old[i]);
      if (_old[i].sa_handler == SIG_IGN) continue;  // as under nohup: stays ignored
      struct sigaction cleanup = {};
      cleanup.sa_handler = RemoveCopyAndDie;
      sigemptyset(&cleanup.sa_mask);
      sigaction(kCleanedSignals[i], &cleanup, nullptr);
    }
  }
  void Unguard() {
    copy_exists = 0;
    for (size_t i = 0; i < std::size(kCleanedSignals); ++i)
      sigaction(kCleanedSignals[i], &_old[i], nullptr);
  }

  std::string _dir;
  std::string _path;
  int _error = 0;
  struct sigaction _old[std::size(kCleanedSignals)] = {};
};

// Asks on standard error until the answer is i or n; input that ends counts as n.
bool AskYes(std::string_view question) {
  std::optional<std::string> answer = AskWord(
      std::cin, std::cerr, question, [](const std::string& w) { return w == "i" || w == "n"; });
  if (!answer) std::cerr << '\n';
  return answer == "i";
}

void SayUnchanged(const std::string& name) {
  std::cerr << "A " << name << " valtozatlan maradt.\n";
}

// Runs the editor on the copy; false after a message when it could not run or failed.
bool RunEditor(const std::string& name, const MaganMasolat& copy) {
  std::vector<std::string> command = EditorCommand();
  command.push_back(copy.Path());
  Futas futas = RunCommand(command);
  if (futas._exec_hiba != 0) {
    std::cerr << "A szerkeszto nem indithato: " << command[0] << " ("
              << std::strerror(futas._exec_hiba) << ")\n";
  } else if (futas.ShellStatus() != 0) {
    std::cerr << "A szerkeszto hibaval allt le (" << futas.ShellStatus() << ").\n";
  } else {
    return true;
  }
  SayUnchanged(name);
  return false;
}

// Edits the copy until its text passes the check; nothing when the owner gives up or a step
// fails, after what was said.
std::optional<std::string> EditUntilSound(const std::string& name, const MaganMasolat& copy) {
  for (;;) {
    if (!RunEditor(name, copy)) return std::nullopt;
    std::optional<std::string> text = ReadFile(copy.Path());
    if (!text) {
      std::cerr << "A masolat eltunt: " << copy.Path() << "\n";
      SayUnchanged(name);
      return std::nullopt;
    }
    std::vector<Problema> problems = CheckDataFile(name, *text);
    if (problems.empty()) return text;
    for (const Problema& problem : problems)
      std::cerr << name << ':' << problem._sor << ": " << problem._leiras << '\n';
    if (!AskYes("Szerkeszti ujra? (i/n): ")) {
      SayUnchanged(name);
      return std::nullopt;
    }
  }
}

// The accounts that the edit of the users file from `before` to `after` removes and that orders
// still name; none when the orders file cannot be read.
std::vector<std::string> RemovedWithOrders(const std::string& before, const std::string& after) {
  std::optional<std::string> orders = ReadFile(kOrdersFile);
  return orders ? RemovedAccountsWithOrders(before, after, *orders) : std::vector<std::string>();
}

}  // namespace

std::vector<std::string> EditorCommand() {
  for (const char* variable : {"VISUAL", "EDITOR"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr) continue;
    std::vector<std::string> words;
    std::string_view rest = value;
    while (!rest.empty()) {
      size_t start = rest.find_first_not_of(" \t");
      if (start == std::string_view::npos) break;
      rest.remove_prefix(start);
      size_t end = std::min(rest.find_first_of(" \t"), rest.size());
      words.emplace_back(rest.substr(0, end));
      rest.remove_prefix(end);
    }
    if (!words.empty()) return words;
  }
  return {"vi"};
}

int EditDataFile(const std::string& name) {
  for (;;) {  // once for every fresh copy
    BoltAdat bolt;
    const std::string* copied = bolt.ReadForEditing(name);
    if (copied == nullptr) return SayFailure(bolt);
    MaganMasolat copy(name, *copied);
    if (copy.Error() != 0) {
      std::cerr << "Nem sikerult masolatot kesziteni (" << std::strerror(copy.Error()) << ")\n";
      SayUnchanged(name);
      return kNincsMentve;
    }
    std::optional<std::string> text = EditUntilSound(name, copy);
    if (!text) return kNincsMentve;
    if (*text == *copied) {
      std::cout << "A " << name << " nem valtozott.\n";
      return kKesz;
    }
    // Before the install, which lets the copied text go.
    std::vector<std::string> orphaned;
    if (name == kUsersFile) orphaned = RemovedWithOrders(*copied, *text);
    switch (bolt.InstallEdited(name, *text)) {
      case MentesEredmeny::kMentve:
        std::cout << "A " << name << " mentve.\n";
        for (const std::string& user : orphaned)
          std::cerr << name
                    << ": a torolt fiok nevet meg rendeles viseli, uj fiok nem kaphatja meg: "
                    << ForTerminal(user) << '\n';
        return kKesz;
      case MentesEredmeny::kHiba:
        return SayFailure(bolt);
      case MentesEredmeny::kUtkozes:
        std::cerr << "A " << name << " idokozben megvaltozott, a modositast nem mentettuk.\n";
        if (!AskYes("Ker friss masolatot? (i/n): ")) return kNincsMentve;
    }
  }
}
