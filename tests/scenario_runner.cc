// Runs the program once in a scratch directory and compares what it did with a scenario directory:
//
//   before/   files put into the working directory before the run (absent: none)
//   input     standard input (absent: empty)
//   stdout    expected standard output (absent: empty)
//   stderr    expected standard error (absent: empty)
//   status    expected exit status, a decimal number (absent: 0)
//   after/    every file the directory must hold afterwards (absent: before/, unchanged);
//             {{yescrypt:PASSWORD}} there stands for a hash that verifies PASSWORD
//
// Any other file of the scenario directory (README, about) is ignored.
// Usage: scenario_runner PROGRAM SCENARIO_DIR. Exit 0: as expected; 1: it differs (what differs
// goes to standard output); 2: the scenario or the machine is broken. SCENARIO_KEEP in the
// environment keeps the scratch directory; SCENARIO_TIMEOUT sets the time limit in seconds.

#include <crypt.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kDefaultTimeoutSeconds = 60;
// The shop's lock file (the runner does not link the program's code).
constexpr const char* kLockFile = "mentes.zar";
// Exclusive limit in bytes: PrintWhole shows an actual text of 4095 bytes in full and leaves out
// one of 4096.
constexpr std::size_t kShortOutput = 4096;
constexpr std::string_view kPlaceholderOpen = "{{yescrypt:";
constexpr std::string_view kPlaceholderClose = "}}";
// The crypt prefix of a yescrypt hash. HashRunAt insists on it, so a hash made by another method
// does not satisfy a placeholder.
constexpr std::string_view kHashPrefix = "$y$";

// The files of one directory: name to content.
using Fajlok = std::map<std::string, std::string>;

// What one run of the program left behind, besides its files.
struct Futas {
  std::string _kimenet;
  std::string _hibakimenet;
  int _allapot = 0;  // as waitpid reports it
  // Set when the pipes stayed open or the program ran on past the deadline; _allapot then
  // describes the program after SIGKILL, so this flag has to be looked at first.
  bool _idotullepes = false;
};

// A piece of an expected file: literal text, or a placeholder that stands for a hash.
struct Darab {
  // Both views point into the text given to SplitTemplate, which must outlive the piece.
  std::string_view _nyers;                  // the text as written in the expected file
  std::optional<std::string_view> _jelszo;  // set for a placeholder
};

// The outcome of matching an expected file that may hold placeholders.
struct Egyezes {
  bool _egyezik = false;
  std::string _feloldott;  // the expected text with every verified hash filled in
  // Why a placeholder failed; stays empty when literal text differs, since the line report says
  // enough then.
  std::string _megjegyzes;
};

// Reads errno itself, so it belongs directly after the failing call, before another one can
// overwrite the value.
std::runtime_error SystemError(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SystemError("cannot read " + path.string());
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string ReadFileIfPresent(const fs::path& path) {
  return fs::exists(path) ? ReadFile(path) : std::string();
}

void WriteFile(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
  // The flush pushes buffered bytes out now, so a full disk is noticed here. A failed open is
  // caught by the same test, because the stream is then already in a failed state.
  if (!out.flush()) throw SystemError("cannot write " + path.string());
}

// A missing directory gives an empty map, which is how an absent before/ comes to mean no files.
// The map is ordered by name, so differences are reported in the same order on each run.
Fajlok ReadRegularFiles(const fs::path& dir) {
  Fajlok files;
  if (!fs::exists(dir)) return files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.is_regular_file()) files[entry.path().filename().string()] = ReadFile(entry.path());
  }
  return files;
}

// The complement of ReadRegularFiles: subdirectories, sockets and the like, which have no content
// to compare. Unlike that function it throws when the directory does not exist.
std::vector<std::string> ListOtherEntries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (!entry.is_regular_file()) names.push_back(entry.path().filename().string());
  }
  return names;
}

// Accepts one number with blanks around it: "3\n" gives 3, while "3 4" stops at the blank before
// the end and is refused. An absent file means 0, but an empty one is an error.
int ReadExpectedStatus(const fs::path& path) {
  if (!fs::exists(path)) return 0;
  const std::string text = ReadFile(path);
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  const std::size_t last = text.find_last_not_of(" \t\r\n");
  // Stays -1 when the file holds nothing but blanks, so that the range check below refuses that
  // case along with bad numbers. In that case last is npos and must not be used.
  int status = -1;
  if (first != std::string::npos) {
    const char* end = text.data() + last + 1;
    const auto [stop, error] = std::from_chars(text.data() + first, end, status);
    if (error != std::errc() || stop != end) status = -1;
  }
  if (status < 0 || status > 255) throw std::runtime_error("no exit status in " + path.string());
  return status;
}

// Text that is not a number becomes 0 through atoi, and zero or a negative number falls back to
// the default; "90s" counts as 90.
int ReadTimeoutSeconds() {
  const char* text = std::getenv("SCENARIO_TIMEOUT");
  const int seconds = text != nullptr ? std::atoi(text) : 0;
  return seconds > 0 ? seconds : kDefaultTimeoutSeconds;
}

// A scratch working directory, removed with everything in it unless SCENARIO_KEEP is set.
class IdeiglenesKonyvtar {
 public:
  IdeiglenesKonyvtar() {
    const char* tmpdir = std::getenv("TMPDIR");
    std::string pattern =
        (fs::path(tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp") / "scenario.XXXXXX")
            .string();
    // mkdtemp replaces the six X characters in place, so the string has to be writable and holds
    // the real name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw SystemError("cannot create " + pattern);
    _path = pattern;
  }
  // A copy would remove the same directory a second time, possibly while the other object still
  // uses it.
  IdeiglenesKonyvtar(const IdeiglenesKonyvtar&) = delete;
  IdeiglenesKonyvtar& operator=(const IdeiglenesKonyvtar&) = delete;
  ~IdeiglenesKonyvtar() {
    if (std::getenv("SCENARIO_KEEP") != nullptr) {
      std::cout << "working directory kept: " << _path.string() << "\n";
      return;
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // may be running while another exception unwinds.
    std::error_code ignored;
    fs::remove_all(_path, ignored);
  }
  const fs::path& Path() const { return _path; }

 private:
  fs::path _path;
};

// The child's side: never returns.
[[noreturn]] void ExecProgram(const std::string& program, const fs::path& dir,
                              const std::string& input, int out_fd, int err_fd) {
  // A group of its own lets RunProgram kill the program together with its children and leave the
  // runner alone.
  setpgid(0, 0);
  const int in_fd = open(input.c_str(), O_RDONLY);
  // The input is opened before chdir, and dup2 gives the standard descriptors copies without the
  // close-on-exec flag, so they survive execl while the original pipe ends close.
  if (in_fd < 0 || dup2(in_fd, STDIN_FILENO) < 0 || dup2(out_fd, STDOUT_FILENO) < 0 ||
      dup2(err_fd, STDERR_FILENO) < 0 || chdir(dir.c_str()) != 0) {
    // _exit rather than exit, so that the forked copy does not flush output the parent still has
    // buffered.
    _exit(126);
  }
  execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
  // Reached when execl fails. The message goes into the stderr pipe, so it turns up in the
  // comparison of stderr, next to exit status 127.
  const std::string message = "scenario_runner: cannot run " + program + "\n";
  [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, message.data(), message.size());
  _exit(127);
}

// Reads both pipes until the program closes them or the deadline passes; false on timeout.
bool CollectOutput(int out_fd, int err_fd, std::chrono::steady_clock::time_point deadline,
                   Futas& futas) {
  // Both pipes are watched at once: reading one to its end first could leave the program blocked
  // on the other when that one fills up, and neither side would go on.
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&futas._kimenet, &futas._hibakimenet};
  int open_count = 2;
  while (open_count > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The remainder is cut to whole milliseconds, so less than one counts as passed. This also
    // keeps a negative number from poll, which would wait without limit.
    if (left.count() <= 0) return false;
    if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) {
      throw SystemError("poll");
    }
    for (int i = 0; i < 2; ++i) {
      // A closed pipe may report POLLHUP without POLLIN, so a nonzero revents is enough to try a
      // read; that read then returns 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t count = read(fds[i].fd, buffer, sizeof buffer);
      if (count > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(count));
      } else if (count == 0 || errno != EINTR) {
        // poll skips negative descriptors, so a finished pipe no longer wakes the loop. The
        // descriptor itself stays open here; RunProgram closes it.
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  return true;
}

// Waits for the program to end until the deadline; false on timeout.
bool AwaitExit(pid_t pid, std::chrono::steady_clock::time_point deadline, Futas& futas) {
  while (true) {
    // WNOHANG returns 0 while the program runs. The deadline is tested after this call, so a
    // program that has already ended is accepted even when the time is just up.
    const pid_t done = waitpid(pid, &futas._allapot, WNOHANG);
    if (done == pid) return true;
    if (done < 0 && errno != EINTR) throw SystemError("waitpid");
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void OpenPipe(int fds[2]) {
  // Close-on-exec matters for the write ends: a spare copy inherited by the program would keep the
  // pipe open after it closed its own standard output.
  if (pipe2(fds, O_CLOEXEC) != 0) throw SystemError("pipe");
}

// Starts the program, gathers its output, then waits for its exit, both steps sharing one
// deadline. The wait is needed separately because a program can close its outputs and run on.
// Whichever way it goes, the child is reaped and the read ends are closed before a normal return.
Futas RunProgram(const std::string& program, const fs::path& dir, const std::string& input,
                 int timeout_seconds) {
  int out[2];
  int err[2];
  OpenPipe(out);
  OpenPipe(err);
  const pid_t pid = fork();
  if (pid < 0) throw SystemError("fork");
  if (pid == 0) ExecProgram(program, dir, input, out[1], err[1]);
  // Done on both sides of the fork, so the group exists whichever process runs first. When the
  // child has already reached execl this call fails, which does no harm, since the child set the
  // group before.
  setpgid(pid, pid);
  // The parent must give up its write ends, or read would never report the end and each run would
  // last until the deadline.
  close(out[1]);
  close(err[1]);
  Futas futas;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  futas._idotullepes =
      !CollectOutput(out[0], err[0], deadline, futas) || !AwaitExit(pid, deadline, futas);
  if (futas._idotullepes) {
    // The whole group, so that a child of the program cannot hold the pipes open.
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    // Blocks, but SIGKILL cannot be caught, and the timed-out child has not been reaped yet, so
    // there is still a status to collect.
    waitpid(pid, &futas._allapot, 0);
  }
  close(out[0]);
  close(err[0]);
  return futas;
}

// Cuts the text into literals and placeholders, with a literal, perhaps empty, before each
// placeholder and at the end. "a;{{yescrypt:pw}};b" gives "a;", the placeholder with password
// "pw", and ";b". Joining _nyers of the pieces yields the text again.
std::vector<Darab> SplitTemplate(std::string_view text) {
  std::vector<Darab> pieces;
  std::size_t literal_start = 0;
  std::size_t search = 0;
  while (true) {
    const std::size_t open = text.find(kPlaceholderOpen, search);
    if (open == std::string_view::npos) break;
    const std::size_t password_start = open + kPlaceholderOpen.size();
    const std::size_t close = text.find('}', password_start);
    if (close == std::string_view::npos) break;
    if (text.substr(close, kPlaceholderClose.size()) != kPlaceholderClose) {
      // The first closing brace stands alone, so this opening is left as literal text and the
      // search moves on behind it. A password therefore cannot contain a brace of that kind.
      search = password_start;
      continue;
    }
    const std::size_t end = close + kPlaceholderClose.size();
    pieces.push_back({text.substr(literal_start, open - literal_start), std::nullopt});
    pieces.push_back(
        {text.substr(open, end - open), text.substr(password_start, close - password_start)});
    literal_start = search = end;
  }
  pieces.push_back({text.substr(literal_start), std::nullopt});
  return pieces;
}

// The hash ends before a semicolon or a line end, or with the text. Empty means that no yescrypt
// hash starts at pos; pos may equal the length of the text but not exceed it.
std::string_view HashRunAt(std::string_view text, std::size_t pos) {
  if (text.substr(pos, kHashPrefix.size()) != kHashPrefix) return {};
  const std::size_t end = text.find_first_of(";\r\n", pos);
  return text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
}

// A complete hash also serves as the setting: it carries the method, parameters and salt, so
// hashing the right password with it yields the very same string. A null result means that
// crypt_rn refused the setting or failed.
bool VerifiesPassword(std::string_view password, std::string_view hash) {
  auto data = std::make_unique<crypt_data>();  // value-initialised: all zero, as crypt_rn wants
  const std::string setting(hash);
  const char* result = crypt_rn(std::string(password).c_str(), setting.c_str(), data.get(),
                                static_cast<int>(sizeof(crypt_data)));
  return result != nullptr && setting == result;
}

std::size_t LineNumberAt(std::string_view text, std::size_t pos) {
  return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + pos, '\n'));
}

// Walks the pieces along the actual text, pos marking how much has matched. A salted hash differs
// from run to run, so it is verified instead of compared, and its actual text goes into
// _feloldott. The line report then does not stop at a hash that was right.
Egyezes MatchTemplate(std::string_view expected, std::string_view actual) {
  const std::vector<Darab> pieces = SplitTemplate(expected);
  Egyezes egyezes;
  std::size_t pos = 0;
  std::size_t i = 0;
  for (; i < pieces.size(); ++i) {
    const Darab& piece = pieces[i];
    if (!piece._jelszo) {
      if (actual.substr(pos, piece._nyers.size()) != piece._nyers) break;
      egyezes._feloldott += piece._nyers;
      pos += piece._nyers.size();
      continue;
    }
    const std::string_view hash = HashRunAt(actual, pos);
    const std::string where = "line " + std::to_string(LineNumberAt(actual, pos));
    if (hash.empty()) {
      egyezes._megjegyzes = "no hash at " + where + " where " + std::string(piece._nyers) + " is";
      break;
    }
    if (!VerifiesPassword(*piece._jelszo, hash)) {
      egyezes._megjegyzes =
          "the hash at " + where + " does not verify " + std::string(piece._nyers);
      break;
    }
    egyezes._feloldott += hash;
    pos += hash.size();
  }
  // Both conditions are needed: the loop can finish with all pieces matched while the actual text
  // still has something left over.
  egyezes._egyezik = i == pieces.size() && pos == actual.size();
  // The failing piece and those behind it go in as written, so that the reported difference falls
  // where matching stopped.
  for (; i < pieces.size(); ++i) egyezes._feloldott += pieces[i]._nyers;
  return egyezes;
}

// Splits text into lines, each keeping its line end, so that a missing last one shows.
std::vector<std::string_view> SplitLines(std::string_view text) {
  // "a\nb" gives "a\n" and "b"; a text that ends in a line end gets no extra empty line.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return lines;
}

std::string MakeVisible(std::optional<std::string_view> line) {
  if (!line) return "[nothing: the text has ended]";
  std::string shown = "\"";
  for (std::size_t i = 0; i < line->size(); ++i) {
    // As a signed char, a byte from 0x80 up would be negative and fall under the control
    // characters; unsigned, the bytes of accented UTF-8 letters pass through unchanged.
    const unsigned char c = static_cast<unsigned char>((*line)[i]);
    // The closing line end is not shown; its absence is what gets a mark, after the quote.
    if (c == '\n' && i + 1 == line->size()) break;
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (c == '\\' || c == '"') {
      shown += '\\';
      shown += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02x", c);
      shown += code;
    } else {
      shown += static_cast<char>(c);
    }
  }
  shown += '"';
  if (line->empty() || line->back() != '\n') shown += " [no line end]";
  return shown;
}

std::optional<std::string_view> LineAt(const std::vector<std::string_view>& lines, std::size_t i) {
  if (i < lines.size()) return lines[i];
  return std::nullopt;
}

// Counts bytes from 1: "abc" against "abd" gives 3. When one line is a prefix of the other, the
// result is the column just past the shorter one, and an ended text counts as an empty line.
std::size_t FirstDifferentColumn(std::optional<std::string_view> a,
                                 std::optional<std::string_view> b) {
  const std::string_view x = a.value_or("");
  const std::string_view y = b.value_or("");
  std::size_t column = 0;
  while (column < x.size() && column < y.size() && x[column] == y[column]) ++column;
  return column + 1;
}

void PrintWhole(const std::string& what, std::string_view actual) {
  if (actual.size() >= kShortOutput) return;
  std::cout << "--- actual " << what << " (" << actual.size() << " bytes) ---\n" << actual;
  if (!actual.empty() && actual.back() != '\n') std::cout << "\n[no line end]\n";
  std::cout << "--- end of actual " << what << " ---\n";
}

void ReportDifference(const std::string& what, std::string_view expected, std::string_view actual) {
  const std::vector<std::string_view> expected_lines = SplitLines(expected);
  const std::vector<std::string_view> actual_lines = SplitLines(actual);
  std::size_t i = 0;
  // Stops at the first unequal line or where the shorter text ends; LineAt then gives nothing for
  // the text that has run out.
  while (i < expected_lines.size() && i < actual_lines.size() &&
         expected_lines[i] == actual_lines[i]) {
    ++i;
  }
  const auto wanted = LineAt(expected_lines, i);
  const auto got = LineAt(actual_lines, i);
  std::cout << what << " differs at line " << i + 1 << ", column "
            << FirstDifferentColumn(wanted, got) << ":\n"
            << "  expected: " << MakeVisible(wanted) << "\n"
            << "  actual:   " << MakeVisible(got) << "\n";
  PrintWhole(what, actual);
}

bool CheckText(const std::string& what, std::string_view expected, std::string_view actual) {
  if (expected == actual) return true;
  ReportDifference(what, expected, actual);
  return false;
}

bool CheckTemplate(const std::string& what, std::string_view expected, std::string_view actual) {
  const Egyezes egyezes = MatchTemplate(expected, actual);
  if (egyezes._egyezik) return true;
  if (!egyezes._megjegyzes.empty()) std::cout << what << ": " << egyezes._megjegyzes << "\n";
  // Compares against the filled-in text, not the raw template, which would differ at the first
  // placeholder even when its hash had verified.
  ReportDifference(what, egyezes._feloldott, actual);
  return false;
}

bool CheckStatus(const Futas& futas, int expected, int timeout_seconds) {
  // Comes first because a program killed on timeout would otherwise be reported as killed by a
  // signal.
  if (futas._idotullepes) {
    std::cout << "timed out: the program was still running after " << timeout_seconds
              << " s and was killed\n";
    return false;
  }
  if (WIFSIGNALED(futas._allapot)) {
    const int signal = WTERMSIG(futas._allapot);
    std::cout << "the program was killed by signal " << signal << " (" << strsignal(signal)
              << ")\n";
    return false;
  }
  const int status = WEXITSTATUS(futas._allapot);
  if (status == expected) return true;
  std::cout << "exit status differs: expected " << expected << ", actual " << status << "\n";
  return false;
}

// Compares the working directory with the expected files; templates allows placeholders.
bool CheckFiles(const Fajlok& expected, const fs::path& dir, bool templates) {
  const Fajlok actual = ReadRegularFiles(dir);
  bool ok = true;
  for (const std::string& name : ListOtherEntries(dir)) {
    std::cout << "unexpected entry afterwards (not a regular file): " << name << "\n";
    ok = false;
  }
  for (const auto& [name, content] : actual) {
    // The shop's lock file: made empty by the first run that locks, and never removed.
    if (name == kLockFile && content.empty() && expected.count(name) == 0) continue;
    if (expected.count(name) == 0) {
      std::cout << "unexpected file afterwards: " << name << "\n";
      PrintWhole("file " + name, content);
      ok = false;
    }
  }
  for (const auto& [name, content] : expected) {
    const auto found = actual.find(name);
    if (found == actual.end()) {
      std::cout << "missing file afterwards: " << name << "\n";
      ok = false;
    } else if (templates) {
      // The check stands to the left of ok, as short-circuiting would otherwise skip it after an
      // earlier failure.
      ok = CheckTemplate("file " + name, content, found->second) && ok;
    } else {
      ok = CheckText("file " + name, content, found->second) && ok;
    }
  }
  return ok;
}

bool RunScenario(const std::string& program, const fs::path& scenario) {
  if (!fs::is_directory(scenario)) throw std::runtime_error("no directory " + scenario.string());
  // The scenario is read in full before the scratch directory is made, so a broken one is refused
  // without running the program.
  const Fajlok before = ReadRegularFiles(scenario / "before");
  const bool has_after = fs::is_directory(scenario / "after");
  // Without after/ the files must equal before/, and placeholders are off: such text in before/ is
  // then compared literally.
  const Fajlok after = has_after ? ReadRegularFiles(scenario / "after") : before;
  const std::string expected_out = ReadFileIfPresent(scenario / "stdout");
  const std::string expected_err = ReadFileIfPresent(scenario / "stderr");
  const int expected_status = ReadExpectedStatus(scenario / "status");
  const fs::path input = scenario / "input";
  const int timeout_seconds = ReadTimeoutSeconds();

  IdeiglenesKonyvtar workdir;
  for (const auto& [name, content] : before) WriteFile(workdir.Path() / name, content);
  // The input is opened where it lies and not copied into the working directory, where it would
  // count as an unexpected file.
  const Futas futas = RunProgram(program, workdir.Path(),
                                 fs::exists(input) ? input.string() : "/dev/null", timeout_seconds);

  bool ok = CheckStatus(futas, expected_status, timeout_seconds);
  ok = CheckText("stdout", expected_out, futas._kimenet) && ok;
  ok = CheckText("stderr", expected_err, futas._hibakimenet) && ok;
  ok = CheckFiles(after, workdir.Path(), has_after) && ok;
  if (!ok) std::cout << "scenario " << scenario.string() << " FAILED\n";
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: scenario_runner PROGRAM SCENARIO_DIR\n";
    return 2;
  }
  try {
    // Made absolute because the child changes directory before execl, which would make a relative
    // path point elsewhere.
    const std::string program = fs::absolute(argv[1]).string();
    return RunScenario(program, fs::absolute(argv[2])) ? 0 : 1;
  } catch (const std::exception& error) {
    // Exceptions end here, after unwinding has run the destructor of the scratch directory, and
    // become status 2, apart from the 1 of a scenario that differs.
    std::cout << "scenario_runner: " << error.what() << "\n";
    return 2;
  }
}
