// measure: runs one command as a child process and prints its wall time and peak memory.
//
//   measure [--cwd DIR] [--stdin FILE | --type FILE] [--stdout FILE] [--timeout SECONDS]
//           [--until TEXT] [--since TEXT | --since-answer PROMPT] [--lock FILE]
//           -- COMMAND [ARGS...]
//
// Prints one line "WALL_SECONDS MAX_RSS_KIB EXIT_STATUS USER_SECONDS SYSTEM_SECONDS
// UNTIL_SECONDS SINCE_SECONDS", the last two being how long it took until the text of --until
// and of --since first appeared on the child's standard output (-1 without the flag, or when
// the text never appeared). The figures
// are those of this one child (wait4), so nothing else the caller ran before is counted. Standard
// input defaults to /dev/null and standard output to /dev/null; standard error is left alone. A
// child still running after the timeout is killed and reported with status 137.
//
// With --type, standard input is typed as a customer would: FILE holds one step of the
// dialogue a line, "DELAY_SECONDS<TAB>PROMPT<TAB>ANSWER", and each ANSWER with its line end is
// written once PROMPT has appeared on the child's output (after where the step before found
// its own) and DELAY_SECONDS have passed since. After the last step the input is closed. With
// --since-answer, SINCE_SECONDS is when the line end of the answer to the first step of PROMPT
// was written, in place of when a text appeared.
//
// With --lock, two more figures end the line: "LOCK_SECONDS LONGEST_LOCK_SECONDS", how long in
// all, and how long at most at one time, a write lock on FILE (relative to DIR) was held while
// the child ran. This process takes no lock, so every lock seen is someone else's: the child's,
// or one of its own children's. FILE is looked at every half millisecond (F_OFD_GETLK), so each
// hold is known to about that; a file made or replaced meanwhile is opened again. Both are -1
// when FILE could not be looked at.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Where the child runs and what it reads and writes.
struct Invocation {
  std::string cwd = ".";
  std::string stdinPath = "/dev/null";
  std::string stdoutPath = "/dev/null";
  unsigned timeoutSeconds = 0;
  std::string until;
  std::string since;
  std::string sinceAnswer;
  std::string typed;
  std::string lock;
  std::vector<char*> command;
};

// How long a write lock on the watched file was held while the child ran.
struct LockHolds {
  double totalSeconds = 0;
  double longestSeconds = 0;
};

// The figures of one finished child.
struct Measurement {
  double wallSeconds;
  long maxRssKib;
  int exitStatus;
  double userSeconds;
  double systemSeconds;
  double untilSeconds;
  double sinceSeconds;
  LockHolds lock;
};

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: measure [--cwd DIR] [--stdin FILE | --type FILE] [--stdout FILE] "
               "[--timeout SECONDS] [--until TEXT] [--since TEXT | --since-answer PROMPT] "
               "[--lock FILE] -- COMMAND [ARGS...]\n");
  std::exit(2);
}

Invocation ParseInvocation(int argc, char** argv) {
  Invocation invocation;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; i += 2) {
    if (i + 1 >= argc) Usage();
    std::string flag = argv[i];
    if (flag == "--cwd") {
      invocation.cwd = argv[i + 1];
    } else if (flag == "--stdin") {
      invocation.stdinPath = argv[i + 1];
    } else if (flag == "--stdout") {
      invocation.stdoutPath = argv[i + 1];
    } else if (flag == "--until") {
      invocation.until = argv[i + 1];
    } else if (flag == "--since") {
      invocation.since = argv[i + 1];
    } else if (flag == "--since-answer") {
      invocation.sinceAnswer = argv[i + 1];
    } else if (flag == "--type") {
      invocation.typed = argv[i + 1];
    } else if (flag == "--lock") {
      invocation.lock = argv[i + 1];
    } else if (flag == "--timeout") {
      invocation.timeoutSeconds = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
    } else {
      Usage();
    }
  }
  for (++i; i < argc; ++i) invocation.command.push_back(argv[i]);
  if (invocation.command.empty()) Usage();
  if (!invocation.since.empty() && !invocation.sinceAnswer.empty()) Usage();
  if (!invocation.sinceAnswer.empty() && invocation.typed.empty()) Usage();
  if (!invocation.typed.empty() && invocation.stdinPath != "/dev/null") Usage();
  invocation.command.push_back(nullptr);
  return invocation;
}

void Redirect(const std::string& path, int flags, int target) {
  int fd = open(path.c_str(), flags, 0644);
  if (fd < 0 || dup2(fd, target) < 0) {
    std::perror(path.c_str());
    _exit(127);
  }
  close(fd);
}

// Runs in the child: never returns. With `output_pipe` (not -1), standard output goes there;
// with `input_pipe` (not -1), standard input comes from there.
[[noreturn]] void ExecChild(const Invocation& invocation, int input_pipe, int output_pipe) {
  if (input_pipe >= 0) {
    if (dup2(input_pipe, STDIN_FILENO) < 0) _exit(127);
  } else {
    Redirect(invocation.stdinPath, O_RDONLY, STDIN_FILENO);
  }
  if (output_pipe >= 0) {
    if (dup2(output_pipe, STDOUT_FILENO) < 0) _exit(127);
  } else {
    Redirect(invocation.stdoutPath, O_WRONLY | O_CREAT | O_TRUNC, STDOUT_FILENO);
  }
  if (chdir(invocation.cwd.c_str()) != 0) {
    std::perror(invocation.cwd.c_str());
    _exit(127);
  }
  execvp(invocation.command[0], invocation.command.data());
  std::perror(invocation.command[0]);
  _exit(127);
}

int ExitStatusOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

double Seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

volatile sig_atomic_t runningChild = 0;

void KillRunningChild(int) {
  if (runningChild > 0) kill(runningChild, SIGKILL);
}

// The alarm interrupts wait4 rather than restarting it, so a hung child cannot hang us.
void ArmTimeout(pid_t child, unsigned seconds) {
  if (seconds == 0) return;
  runningChild = child;
  struct sigaction action {};
  action.sa_handler = KillRunningChild;
  sigaction(SIGALRM, &action, nullptr);
  alarm(seconds);
}

// A text awaited on the child's output, and how long after the start it first appeared.
struct Jel {
  std::string text;
  double seconds = -1;
};

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  std::chrono::duration<double> elapsed = Clock::now() - start;
  return elapsed.count();
}

// One step of a typed dialogue: the answer to a prompt, given a while after the prompt appeared.
struct Lepes {
  std::chrono::duration<double> delay;
  std::string prompt;
  std::string answer;
};

std::vector<Lepes> ReadLepesek(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    std::perror(path.c_str());
    std::exit(2);
  }
  std::vector<Lepes> lepesek;
  std::string line;
  while (std::getline(in, line)) {
    std::size_t tab1 = line.find('\t');
    std::size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
    if (tab2 == std::string::npos) {
      std::fprintf(stderr, "measure: %s: a step is DELAY<TAB>PROMPT<TAB>ANSWER: %s\n", path.c_str(),
                   line.c_str());
      std::exit(2);
    }
    lepesek.push_back({std::chrono::duration<double>(std::strtod(line.c_str(), nullptr)),
                       line.substr(tab1 + 1, tab2 - tab1 - 1), line.substr(tab2 + 1)});
  }
  return lepesek;
}

// Types a dialogue into the child's standard input: each answer once its prompt has appeared
// on the output and the step's delay has passed, as a customer at a terminal would.
class Gepelo {
 public:
  Gepelo(std::vector<Lepes> lepesek, int to, Jel& answered)
      : lepesek_(std::move(lepesek)), to_(to), answered_(answered) {
    if (lepesek_.empty()) Close();
  }
  Gepelo(const Gepelo&) = delete;
  Gepelo& operator=(const Gepelo&) = delete;
  ~Gepelo() { Close(); }

  // Writes every answer that is due, given the output `seen` so far.
  void Advance(const std::string& seen, Clock::time_point start) {
    while (next_ < lepesek_.size()) {
      const Lepes& lepes = lepesek_[next_];
      if (!due_) {
        std::size_t at = seen.find(lepes.prompt, searchFrom_);
        if (at == std::string::npos) return;
        searchFrom_ = at + lepes.prompt.size();
        due_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(lepes.delay);
      }
      if (Clock::now() < *due_) return;
      Type(lepes.answer + '\n');
      if (answered_.seconds < 0 && lepes.prompt == answered_.text)
        answered_.seconds = SecondsSince(start);
      due_.reset();
      if (++next_ == lepesek_.size()) Close();
    }
  }

  // How long the output may be waited for before an answer is due: -1 for as long as it takes.
  int PollMilliseconds() const {
    if (!due_) return -1;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*due_ - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
  }

  // Ends the child's input: after the last answer, or once its output has ended.
  void Close() {
    if (to_ >= 0) close(to_);
    to_ = -1;
  }

 private:
  // A child that has stopped reading makes the write fail (SIGPIPE is ignored); the run's
  // status tells the rest.
  void Type(const std::string& text) {
    if (to_ < 0) return;
    std::size_t done = 0;
    while (done < text.size()) {
      ssize_t put = write(to_, text.data() + done, text.size() - done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return Close();
      done += static_cast<std::size_t>(put);
    }
  }

  std::vector<Lepes> lepesek_;
  int to_;
  Jel& answered_;
  std::size_t next_ = 0;
  std::size_t searchFrom_ = 0;
  std::optional<Clock::time_point> due_;
};

// Copies the child's output from `from` to the file `path`, noting when each awaited text
// first appeared in it, and lets `gepelo` (if any) answer it. Returns when the output ends or
// a wait fails (the timeout's alarm interrupts it).
void CopyUntilEnd(int from, const std::string& path, std::vector<Jel>& jelek, Gepelo* gepelo,
                  Clock::time_point start) {
  int to = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string seen;
  char buffer[1 << 16];
  for (;;) {
    pollfd output = {from, POLLIN, 0};
    if (poll(&output, 1, gepelo ? gepelo->PollMilliseconds() : -1) < 0) break;
    if (output.revents != 0) {
      ssize_t got = read(from, buffer, sizeof buffer);
      if (got <= 0) break;
      if (to >= 0 && write(to, buffer, static_cast<size_t>(got)) != got) std::perror(path.c_str());
      seen.append(buffer, static_cast<size_t>(got));
      for (Jel& jel : jelek) {
        if (jel.seconds >= 0 || jel.text.empty() || seen.find(jel.text) == std::string::npos)
          continue;
        jel.seconds = SecondsSince(start);
      }
    }
    if (gepelo) gepelo->Advance(seen, start);
  }
  if (gepelo) gepelo->Close();
  if (to >= 0) close(to);
}

// Watches one file's write lock from a thread of its own, between Start and Stop.
class LockWatcher {
 public:
  explicit LockWatcher(std::string path) : path_(std::move(path)) {}
  LockWatcher(const LockWatcher&) = delete;
  LockWatcher& operator=(const LockWatcher&) = delete;
  ~LockWatcher() { Stop(); }

  void Start() {
    thread_ = std::thread([this] { Watch(); });
  }

  LockHolds Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    return holds_;
  }

 private:
  static constexpr std::chrono::microseconds kInterval{500};

  void Watch() {
    // The timeout's alarm is for the thread that waits for the child.
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
    bool holding = false;
    Clock::time_point since;
    while (!stop_) {
      bool held = false;
      if (!Look(held)) {
        holds_ = {-1, -1};
        return;
      }
      Clock::time_point now = Clock::now();
      if (held && !holding) since = now;
      if (!held && holding) EndHold(now - since);
      holding = held;
      std::this_thread::sleep_for(kInterval);
    }
    if (holding) EndHold(Clock::now() - since);
  }

  void EndHold(std::chrono::duration<double> hold) {
    holds_.totalSeconds += hold.count();
    holds_.longestSeconds = std::max(holds_.longestSeconds, hold.count());
  }

  // Whether someone holds a write lock on the file now; false when it cannot be told. A file
  // not there holds no lock.
  bool Look(bool& held) {
    if (!Reopen()) return false;
    if (fd_ < 0) return true;
    // A read lock conflicts with write locks only, so only those are reported.
    struct flock probe = {};
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    if (fcntl(fd_, F_OFD_GETLK, &probe) != 0) return Failed("F_OFD_GETLK");
    held = probe.l_type != F_UNLCK;
    return true;
  }

  // Keeps fd_ open on the file that is at the path now, made or replaced since the last look.
  bool Reopen() {
    struct stat atPath;
    if (stat(path_.c_str(), &atPath) != 0) {
      if (errno != ENOENT) return Failed("stat");
      Close();
      return true;
    }
    if (fd_ >= 0 && atPath.st_dev == dev_ && atPath.st_ino == ino_) return true;
    Close();
    fd_ = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return errno == ENOENT || Failed("open");
    struct stat opened;
    if (fstat(fd_, &opened) != 0) return Failed("fstat");
    dev_ = opened.st_dev;
    ino_ = opened.st_ino;
    return true;
  }

  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  bool Failed(const char* what) const {
    std::fprintf(stderr, "measure: %s %s: %s\n", what, path_.c_str(), std::strerror(errno));
    return false;
  }

  std::string path_;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
  int fd_ = -1;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  LockHolds holds_;
};

// The watched lock file as this process finds it: a relative one is in the child's directory.
std::string LockPathOf(const Invocation& invocation) {
  if (invocation.lock.starts_with('/')) return invocation.lock;
  return invocation.cwd + "/" + invocation.lock;
}

// A pipe whose ends the child does not keep open past exec: it gets its own end by dup2.
void OpenPipe(int (&ends)[2]) {
  if (pipe2(ends, O_CLOEXEC) != 0) {
    std::perror("pipe");
    std::exit(2);
  }
}

Measurement Run(const Invocation& invocation) {
  int output[2] = {-1, -1};
  int input[2] = {-1, -1};
  std::vector<Jel> jelek = {{invocation.until}, {invocation.since}};
  Jel answered{invocation.sinceAnswer};
  bool typed = !invocation.typed.empty();
  bool awaited = typed || !invocation.until.empty() || !invocation.since.empty();
  std::vector<Lepes> lepesek;
  if (typed) {
    lepesek = ReadLepesek(invocation.typed);
    OpenPipe(input);
  }
  if (awaited) OpenPipe(output);
  auto start = Clock::now();
  pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    std::exit(2);
  }
  if (child == 0) ExecChild(invocation, input[0], output[1]);
  ArmTimeout(child, invocation.timeoutSeconds);
  std::optional<LockWatcher> watcher;
  if (!invocation.lock.empty()) watcher.emplace(LockPathOf(invocation)).Start();
  std::optional<Gepelo> gepelo;
  if (typed) {
    close(input[0]);
    // A child gone before its last answer must not take this process with it.
    signal(SIGPIPE, SIG_IGN);
    gepelo.emplace(std::move(lepesek), input[1], answered);
  }
  if (output[0] >= 0) {
    close(output[1]);
    CopyUntilEnd(output[0], invocation.stdoutPath, jelek, gepelo ? &*gepelo : nullptr, start);
    close(output[0]);
  }
  int status = 0;
  rusage usage{};
  pid_t waited;
  while ((waited = wait4(child, &status, 0, &usage)) < 0 && errno == EINTR) {
  }
  if (waited < 0) {
    std::perror("wait4");
    std::exit(2);
  }
  std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  LockHolds holds = watcher ? watcher->Stop() : LockHolds{};
  return {wall.count(),
          usage.ru_maxrss,
          ExitStatusOf(status),
          Seconds(usage.ru_utime),
          Seconds(usage.ru_stime),
          jelek[0].seconds,
          typed && !answered.text.empty() ? answered.seconds : jelek[1].seconds,
          holds};
}

}  // namespace

int main(int argc, char** argv) {
  Invocation invocation = ParseInvocation(argc, argv);
  Measurement m = Run(invocation);
  std::printf("%.6f %ld %d %.6f %.6f %.6f %.6f", m.wallSeconds, m.maxRssKib, m.exitStatus,
              m.userSeconds, m.systemSeconds, m.untilSeconds, m.sinceSeconds);
  if (!invocation.lock.empty())
    std::printf(" %.6f %.6f", m.lock.totalSeconds, m.lock.longestSeconds);
  std::printf("\n");
  return 0;
}
