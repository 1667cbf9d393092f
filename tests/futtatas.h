#ifndef DRUMBELEK_TESTS_FUTTATAS_H_
#define DRUMBELEK_TESTS_FUTTATAS_H_

// Running the built program from a test: in a scratch directory, fed through a pipe or a
// pseudo-terminal, watched with deadlines so that a hung program fails the test instead of
// stopping it. The test binary that links this gets the program's path as its argument.

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fajl.h"

// Prompts of the desk that runs driven a word at a time wait for.
inline constexpr std::string_view kLoginPrompt =
    "Valasszon bejelentkezest vagy regisztraciot (b/r): ";
inline constexpr std::string_view kPasswordPrompt = "- Jelszo: ";
inline constexpr std::string_view kMenuPrompt = "Valasztas (1/2/0): ";
inline constexpr std::string_view kEditorPrompt = "Valasztas (1/2/3/4/0): ";
inline constexpr std::string_view kQuantityPrompt = "Darabszam (irjon 0-t visszavonashoz): ";

// The program under test, from the command line; empty when none was given.
const std::string& ProgramPath();
// The shop owner's program, drumbelek-bolt: the second argument, for the tests that run it;
// empty when none was given.
const std::string& OwnerProgramPath();

// Whether the test runs as root, which permission bits do not stop: the program is then
// run as the unprivileged user kNobody.
bool RunningAsRoot();
constexpr uid_t kNobody = 65534;
// A second unprivileged user, for runs of two people in one shop (no account needs to exist).
constexpr uid_t kOtherUser = 65533;
// Empty when kNobody can run the program; else which directory or file stops it. A program
// given in DRUMBELEK_PROGRAM (which a wrapper runs) must be reachable too.
std::string WhyNobodyCannotRunTheProgram();

// A scratch directory for the program's data files, removed with everything in it.
// Traversable by every user, so that the program can run as kNobody.
class Munkakonyvtar {
 public:
  Munkakonyvtar();
  ~Munkakonyvtar();
  Munkakonyvtar(const Munkakonyvtar&) = delete;
  Munkakonyvtar& operator=(const Munkakonyvtar&) = delete;

  const std::filesystem::path& Path() const { return _path; }
  std::filesystem::path operator/(std::string_view name) const { return _path / name; }
  void Write(std::string_view name, std::string_view content) const;

  // Every entry of the directory: name to content; a subdirectory's content is "<dir>", that
  // of any other entry that is not a regular file (a FIFO, a device) "<special>". The shop's
  // lock file, which the first run makes and which stays, is left out.
  std::map<std::string, std::string> Files() const;

 private:
  std::filesystem::path _root;  // holds _path, so that nothing else lands in _path
  std::filesystem::path _path;
};

// A small shop: the users anna (password "titok") and bela, four catalogue entries in two
// categories, and two earlier orders. The users file is in the form the program writes, so
// a run that rewrites it leaves it byte for byte the same.
void WriteSmallShop(const Munkakonyvtar& dir);

// What runs the program inside its job, as a shell runs `make run` or `sh -c '...'`.
enum class Szulo {
  kNincs,  // nothing: the program is the job
  kShell,  // sh -c, which waits for the program
  kMake,   // make, with a Makefile whose recipe runs the program
};

// How to start the program.
struct Inditas {
  std::filesystem::path _dir;  // its working directory
  bool _as_nobody = false;     // run as kNobody (only possible when running as root)
  rlim_t _file_size_limit = RLIM_INFINITY;
  // Whether the program starts with SIGXFSZ ignored, as from a shell that ignores it; else
  // with the default action, which ends a process that writes past its file size limit.
  bool _ignore_file_size_signal = false;
  std::vector<gid_t> _groups = {};  // kNobody's supplementary groups
  rlim_t _core_limit = 0;           // so that a crash under test leaves no core file about
  bool _hangup_ignored = false;     // started with SIGHUP ignored, as under nohup
  // On a terminal: run as a shell runs a job, in a process group of its own that has the
  // terminal, under a parent in the same session. Only then does Ctrl-Z stop it: the system
  // drops a stop signal to a process group without such a parent.
  bool _as_job = false;
  // Run in the child instead of the program, once its working directory and user are set;
  // what it returns is the exit status. For the program's own code on a disk that a test
  // puts in place, which only this process can do (see RunDesk).
  std::function<int()> _in_process = {};
  std::string _program = {};            // the program to run; empty: ProgramPath()
  std::vector<std::string> _args = {};  // its arguments
  std::vector<std::string> _env = {};   // NAME=value, set for it on top of the test's own
  // With _as_job: the program's parent in the job.
  Szulo _szulo = Szulo::kNincs;
  // With _as_job: the shell takes the terminal back when the job stops, with the modes it had
  // before the job began, as an interactive shell does; ContinueJob is its `fg`.
  bool _job_control = false;
  // With _as_nobody: the user it runs as (kOtherUser for a second one), and as its group, the
  // group of the same number.
  uid_t _user = kNobody;
};

// What a finished run left behind.
struct Eredmeny {
  std::string _stdout;
  std::string _stderr;
  int _wait_status = 0;  // as waitpid reports it
  bool _timed_out = false;
};

// "exited with 3", "killed by signal 2": for messages.
std::string DescribeWaitStatus(int wait_status);

// One running program. Pipes: standard input, output and error are three pipes. Terminal:
// all three are the slave side of a new pseudo-terminal, which becomes the program's
// controlling terminal. The program is killed if it still runs when this is destroyed.
class FutoProgram {
 public:
  static FutoProgram WithPipes(const Inditas& how);
  static FutoProgram InTerminal(const Inditas& how);
  FutoProgram(FutoProgram&& other) noexcept;
  ~FutoProgram();
  FutoProgram& operator=(FutoProgram&&) = delete;

  // Writes `text` to the program's input; false when it cannot be written.
  bool Send(std::string_view text);
  // Closes the program's input (pipes only; on a terminal, send the end-of-file character).
  void CloseInput();

  // Reads output until `text` appears after what earlier waits consumed, or the deadline
  // passes or the output ends; true when it appeared. Consumes up to the end of `text`.
  bool WaitFor(std::string_view text, std::chrono::milliseconds timeout = kWait);
  // Everything the program has written to standard output (or the terminal) so far.
  const std::string& Output() const { return _stdout; }
  // What appeared between the end of the last successful WaitFor and the end of this one.
  const std::string& LastGap() const { return _last_gap; }

  // Reads all output until the program ends or the deadline passes, then reaps it.
  Eredmeny Finish(std::chrono::milliseconds timeout = kWait);

  // The descriptor of the terminal's master side (terminal only).
  int TerminalFd() const { return _terminal_fd; }
  // The program itself, also when it runs as a job, under a parent or not; -1 while a parent
  // has not started it yet.
  pid_t Pid() const;

  // With job control: whether the shell saw the job stop, and took the terminal back, before
  // the timeout.
  bool WaitUntilJobStopped(std::chrono::milliseconds timeout = kWait);
  // With job control: the shell's `fg`: the terminal to the job, then SIGCONT to its process
  // group.
  bool ContinueJob();

  static constexpr std::chrono::milliseconds kWait{20000};

 private:
  FutoProgram() = default;
  // Reads whatever is available before the deadline; false when the output has ended.
  bool ReadSome(std::chrono::steady_clock::time_point deadline);

  pid_t _pid = -1;      // the child: the program, or the shell of its job
  pid_t _job_pid = -1;  // the job's first process: the program, or its parent
  bool _under_parent = false;
  int _stops_fd = -1;     // job control: the shell says here that the job stopped
  int _continue_fd = -1;  // job control: and is told here to continue it
  int _input_fd = -1;
  int _stdout_fd = -1;
  int _stderr_fd = -1;
  int _terminal_fd = -1;
  std::string _stdout;  // everything read from standard output (or the terminal) so far
  std::string _stderr;
  size_t _consumed = 0;  // how much of _stdout earlier WaitFor calls have used
  std::string _last_gap;
  bool _reaped = false;
  int _wait_status = 0;
};

// What the program's main does, in this process and on the disk `lemez`: the clean-up, the
// login dialogue, the users file, and the run of the main menu. Returns the exit status.
int RunDesk(Lemez& lemez);

// One run fed `input` through a pipe, read to its end.
Eredmeny RunProgram(const Inditas& how, std::string_view input);

// The data files read with a plain split at ';', independent of the program's own readers.
// `text` cut at every `separator`; what follows the last one is not a piece.
std::vector<std::string_view> Split(std::string_view text, char separator);
long long Number(std::string_view text);
// For every item name: the catalogue's stock plus everything the orders hold of it.
std::map<std::string, long long> Holdings(const std::string& catalogue, const std::string& orders);

// Lets the program write `path`: when running as root it runs as kNobody, who gets `path`;
// otherwise it runs as the test's own user, who has it already.
void LetProgramWrite(const std::filesystem::path& path);

#endif  // DRUMBELEK_TESTS_FUTTATAS_H_
