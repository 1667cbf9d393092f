#include "futtatas.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "adattar.h"
#include "bejelentkezes.h"
#include "felhasznalo.h"
#include "felhasznalofajl.h"
#include "jelszo.h"
#include "lista.h"
#include "mappa.h"
#include "menu.h"
#include "rendelestar.h"

namespace fs = std::filesystem;

namespace {

std::string program_path;
std::string owner_program_path;

std::runtime_error SystemError(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

// Closes what an exec would close: every descriptor marked close-on-exec, such as the test's
// own ends of the child's pipes, whose write end would keep the child's input from ending.
void CloseAsExecWould() {
  std::vector<int> marked;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd")) {
    int fd = std::atoi(entry.path().filename().c_str());
    int flags = fcntl(fd, F_GETFD);
    if (fd > STDERR_FILENO && flags >= 0 && (flags & FD_CLOEXEC) != 0) marked.push_back(fd);
  }
  for (int fd : marked) close(fd);
}

// Where a run under make finds its Makefile: beside the shop directory, not in it.
fs::path MakefileOf(const Inditas& how) { return how._dir.parent_path() / "Makefile"; }

// The first file named `name` in a directory of PATH that may be run, or `name` itself.
std::string FoundOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return name;
}

// The test's environment for the child, with `set` (NAME=value, a later one over an earlier
// one of its name) put over it, and `unset` left out.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& set,
                                          std::initializer_list<std::string_view> unset = {}) {
  auto name_of = [](std::string_view variable) { return variable.substr(0, variable.find('=')); };
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable)
    if (std::find(unset.begin(), unset.end(), name_of(*variable)) == unset.end())
      environment.emplace_back(*variable);
  for (const std::string& variable : set) {
    std::erase_if(environment,
                  [&](const std::string& old) { return name_of(old) == name_of(variable); });
    environment.push_back(variable);
  }
  return environment;
}

// Everything the child needs to become the program, made before the fork. The test runs
// several threads, and the child of a fork has only the one that forked: a lock that another
// thread held at that moment, the allocator's or the environment's, stays held in the child
// for ever. So the child calls nothing that may take one, only what a signal handler may call.
struct Inditando {
  std::string _path;
  std::vector<std::string> _args;
  std::vector<std::string> _env;
  std::vector<char*> _argv;
  std::vector<char*> _envp;
  std::string _failure;  // what the child says when the program cannot be started

  static std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
  }
};

Inditando PrepareProgram(const Inditas& how) {
  Inditando start;
  const std::string& alone = how._program.empty() ? program_path : how._program;
  switch (how._szulo) {
    case Szulo::kNincs:
      start._path = alone;
      start._args = {alone};
      start._args.insert(start._args.end(), how._args.begin(), how._args.end());
      start._env = ChildEnvironment(how._env);
      break;
    case Szulo::kShell:
      // Not the last command, so that the shell cannot simply become the program.
      start._path = "/bin/sh";
      start._args = {"sh", "-c", "\"$0\"; exit", program_path};
      start._env = ChildEnvironment({});
      break;
    case Szulo::kMake:
      std::ofstream(MakefileOf(how)) << "run:\n\t" << program_path << "\n";
      start._path = FoundOnPath("make");
      start._args = {"make", "-s", "-f", MakefileOf(how).string()};
      // A make that runs the tests must not hand its own flags and job slots down.
      start._env = ChildEnvironment({}, {"MAKEFLAGS", "MFLAGS", "MAKELEVEL"});
      break;
  }
  start._argv = Inditando::Pointers(start._args);
  start._envp = Inditando::Pointers(start._env);
  start._failure = "cannot start " + start._path + "\n";
  return start;
}

// The child's side after fork: everything but the descriptors, then the program.
[[noreturn]] void BecomeProgram(const Inditas& how, const Inditando& start) {
  rlimit core = {how._core_limit, how._core_limit};
  setrlimit(RLIMIT_CORE, &core);
  if (how._hangup_ignored) signal(SIGHUP, SIG_IGN);
  // Set either way: the test itself may have been started with the signal ignored.
  signal(SIGXFSZ, how._ignore_file_size_signal ? SIG_IGN : SIG_DFL);
  if (how._file_size_limit != RLIM_INFINITY) {
    rlimit limit = {how._file_size_limit, how._file_size_limit};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  bool ok = chdir(how._dir.c_str()) == 0;
  if (ok && how._as_nobody)
    ok = setgroups(how._groups.size(), how._groups.data()) == 0 && setgid(how._user) == 0 &&
         setuid(how._user) == 0;
  if (ok && how._in_process) {
    // Only tests that start no thread of their own run code in the child.
    CloseAsExecWould();
    int status = how._in_process();
    std::fflush(nullptr);
    _exit(status);
  }
  if (ok) execve(start._path.c_str(), start._argv.data(), start._envp.data());
  [[maybe_unused]] ssize_t ignored =
      write(STDERR_FILENO, start._failure.data(), start._failure.size());
  _exit(127);
}

void MakePipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) throw SystemError("pipe");
}

// A shell's part, in the child that has the terminal: starts the program as a job in the
// foreground, tells `pid_fd` its process id and ends the way the job ends. With job control, a
// stop of the job's first process is said on `stops_fd` with the terminal taken back, and a
// byte on `continue_fd` continues the job in the foreground.
[[noreturn]] void RunAsJob(const Inditas& how, const Inditando& start, int pid_fd, int stops_fd,
                           int continue_fd) {
  rlimit no_core = {0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  termios shell_modes;
  bool has_modes = tcgetattr(STDIN_FILENO, &shell_modes) == 0;
  signal(SIGTTOU, SIG_IGN);  // taking the terminal back from the background
  pid_t job = fork();
  if (job < 0) _exit(126);
  if (job == 0) {
    setpgid(0, 0);
    tcsetpgrp(STDIN_FILENO, getpid());
    signal(SIGTTOU, SIG_DFL);
    BecomeProgram(how, start);
  }
  setpgid(job, job);
  [[maybe_unused]] ssize_t ignored = write(pid_fd, &job, sizeof job);
  close(pid_fd);
  int status = 0;
  for (;;) {
    if (waitpid(job, &status, how._job_control ? WUNTRACED : 0) < 0) {
      if (errno == EINTR) continue;
      _exit(124);
    }
    if (!WIFSTOPPED(status)) break;
    tcsetpgrp(STDIN_FILENO, getpgrp());
    if (has_modes) tcsetattr(STDIN_FILENO, TCSADRAIN, &shell_modes);
    char fg = 's';
    if (write(stops_fd, &fg, 1) != 1 || read(continue_fd, &fg, 1) != 1) _exit(123);
    tcsetpgrp(STDIN_FILENO, job);
    killpg(job, SIGCONT);
  }
  if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
  signal(WTERMSIG(status), SIG_DFL);
  raise(WTERMSIG(status));
  _exit(125);
}

}  // namespace

const std::string& ProgramPath() { return program_path; }

const std::string& OwnerProgramPath() { return owner_program_path; }

bool RunningAsRoot() { return geteuid() == 0; }

namespace {

// Empty when every directory above `file` lets others search it and others may run `file`.
std::string WhyOthersCannotRun(const fs::path& file) {
  struct stat info;
  for (fs::path dir = file.parent_path(); !dir.empty(); dir = dir.parent_path()) {
    if (stat(dir.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0)
      return "others cannot search " + dir.string();
    if (dir == dir.root_path()) break;
  }
  if (stat(file.c_str(), &info) != 0 || (info.st_mode & (S_IROTH | S_IXOTH)) != (S_IROTH | S_IXOTH))
    return "others cannot read and run " + file.string();
  return "";
}

}  // namespace

std::string WhyNobodyCannotRunTheProgram() {
  std::string why = WhyOthersCannotRun(program_path);
  if (why.empty() && !owner_program_path.empty()) why = WhyOthersCannotRun(owner_program_path);
  const char* wrapped = std::getenv("DRUMBELEK_PROGRAM");
  if (why.empty() && wrapped != nullptr) why = WhyOthersCannotRun(fs::absolute(wrapped));
  return why;
}

Munkakonyvtar::Munkakonyvtar() {
  std::string pattern = (fs::path(::testing::TempDir()) / "drumbelek.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw SystemError("mkdtemp");
  _root = pattern;
  _path = _root / "bolt";
  fs::create_directory(_path);
  fs::permissions(_root, fs::perms(0755));
  fs::permissions(_path, fs::perms(0755));
}

Munkakonyvtar::~Munkakonyvtar() {
  std::error_code ignored;
  // A test may have taken the write or search bits away.
  fs::permissions(_path, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(_root, ignored);
}

void Munkakonyvtar::Write(std::string_view name, std::string_view content) const {
  std::ofstream(_path / name, std::ios::binary) << content;
  fs::permissions(_path / name, fs::perms(0644));
}

std::map<std::string, std::string> Munkakonyvtar::Files() const {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(_path)) {
    if (entry.path().filename() == kZarFile) continue;
    std::string& content = files[entry.path().filename().string()];
    if (entry.is_directory()) {
      content = "<dir>";
      continue;
    }
    // Opening a FIFO would wait for a writer, and a device may never end.
    if (!entry.is_regular_file()) {
      content = "<special>";
      continue;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    content = in ? std::string(std::istreambuf_iterator<char>(in), {}) : "<unreadable>";
  }
  return files;
}

void WriteSmallShop(const Munkakonyvtar& dir) {
  // Hashing is slow on purpose: once per test binary is enough.
  static const std::string users = "anna;" + HashPassword("titok") +
                                   ";anna@pelda.hu;Fo_utca_1;0612345678;\n"
                                   "bela;" +
                                   HashPassword("jelszo") +
                                   ";bela@pelda.hu;Kis_utca_2;0687654321;\n";
  dir.Write("felhasznalok.dat", users);
  dir.Write("tetelek.dat",
            "t;Kave 250g;Elelmiszer;1890;40;\n"
            "t;Bogre;Haztartas;1500;12;\n"
            "t;Teaszuro;Haztartas;650;8;\n"
            "sz;Gravirozas;Szolgaltatas;2500;10;\n");
  dir.Write("rendelesek.dat",
            "1;anna;1;h;\n"
            "Kave 250g;2;\n"
            "2;bela;2;p;\n"
            "Bogre;1;\n"
            "Gravirozas;1;Bogre;\n");
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (size_t end; (end = text.find(separator)) != std::string_view::npos;) {
    pieces.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  return pieces;
}

long long Number(std::string_view text) { return std::stoll(std::string(text)); }

std::map<std::string, long long> Holdings(const std::string& catalogue, const std::string& orders) {
  std::map<std::string, long long> holdings;
  for (std::string_view line : Split(catalogue, '\n')) {
    std::vector<std::string_view> entry = Split(line, ';');
    holdings[std::string(entry.at(1))] += Number(entry.at(4));
  }
  std::vector<std::string_view> lines = Split(orders, '\n');
  for (size_t i = 0; i < lines.size(); ++i) {
    long long count = Number(Split(lines[i], ';').at(2));
    for (long long k = 0; k < count; ++k) {
      std::vector<std::string_view> item = Split(lines.at(++i), ';');
      holdings[std::string(item.at(0))] += Number(item.at(1));
    }
  }
  return holdings;
}

void LetProgramWrite(const fs::path& path) {
  if (RunningAsRoot() && chown(path.c_str(), kNobody, kNobody) != 0) throw SystemError("chown");
}

std::string DescribeWaitStatus(int wait_status) {
  if (WIFEXITED(wait_status)) return "exited with " + std::to_string(WEXITSTATUS(wait_status));
  if (WIFSIGNALED(wait_status))
    return "killed by signal " + std::to_string(WTERMSIG(wait_status)) + " (" +
           strsignal(WTERMSIG(wait_status)) + ")";
  return "wait status " + std::to_string(wait_status);
}

FutoProgram FutoProgram::WithPipes(const Inditas& how) {
  const Inditando start = PrepareProgram(how);
  int in[2], out[2], err[2];
  MakePipe(in);
  MakePipe(out);
  MakePipe(err);
  FutoProgram program;
  program._pid = fork();
  if (program._pid < 0) throw SystemError("fork");
  if (program._pid == 0) {
    setpgid(0, 0);
    if (dup2(in[0], STDIN_FILENO) < 0 || dup2(out[1], STDOUT_FILENO) < 0 ||
        dup2(err[1], STDERR_FILENO) < 0)
      _exit(126);
    BecomeProgram(how, start);
  }
  setpgid(program._pid, program._pid);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  program._input_fd = in[1];
  program._stdout_fd = out[0];
  program._stderr_fd = err[0];
  return program;
}

FutoProgram FutoProgram::InTerminal(const Inditas& how) {
  const Inditando start = PrepareProgram(how);
  FutoProgram program;
  int job_pid[2] = {-1, -1};
  int stops[2] = {-1, -1};
  int continues[2] = {-1, -1};
  if (how._as_job) MakePipe(job_pid);
  if (how._as_job && how._job_control) {
    MakePipe(stops);
    MakePipe(continues);
  }
  int master = -1;
  program._pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (program._pid < 0) throw SystemError("forkpty");
  if (program._pid == 0) {
    if (!how._as_job) BecomeProgram(how, start);
    close(job_pid[0]);
    RunAsJob(how, start, job_pid[1], stops[1], continues[0]);
  }
  program._under_parent = how._as_job && how._szulo != Szulo::kNincs;
  if (how._as_job && how._job_control) {
    close(stops[1]);
    close(continues[0]);
    program._stops_fd = stops[0];
    program._continue_fd = continues[1];
  }
  if (how._as_job) {
    close(job_pid[1]);
    ssize_t got = read(job_pid[0], &program._job_pid, sizeof program._job_pid);
    close(job_pid[0]);
    if (got != sizeof program._job_pid) throw std::runtime_error("the job did not start");
  }
  fcntl(master, F_SETFD, FD_CLOEXEC);
  program._terminal_fd = master;
  program._input_fd = master;
  program._stdout_fd = master;
  return program;
}

FutoProgram::FutoProgram(FutoProgram&& other) noexcept
    : _pid(std::exchange(other._pid, -1)),
      _job_pid(std::exchange(other._job_pid, -1)),
      _under_parent(other._under_parent),
      _stops_fd(std::exchange(other._stops_fd, -1)),
      _continue_fd(std::exchange(other._continue_fd, -1)),
      _input_fd(std::exchange(other._input_fd, -1)),
      _stdout_fd(std::exchange(other._stdout_fd, -1)),
      _stderr_fd(std::exchange(other._stderr_fd, -1)),
      _terminal_fd(std::exchange(other._terminal_fd, -1)),
      _stdout(std::move(other._stdout)),
      _stderr(std::move(other._stderr)),
      _consumed(other._consumed),
      _last_gap(std::move(other._last_gap)),
      _reaped(other._reaped),
      _wait_status(other._wait_status) {}

FutoProgram::~FutoProgram() {
  if (_pid > 0 && !_reaped) {
    if (_job_pid > 0) kill(-_job_pid, SIGKILL);
    kill(-_pid, SIGKILL);
    kill(_pid, SIGKILL);
    waitpid(_pid, nullptr, 0);
  }
  for (int fd : {_input_fd, _stdout_fd, _stderr_fd}) {
    if (fd >= 0 && fd != _terminal_fd) close(fd);
  }
  for (int fd : {_stops_fd, _continue_fd}) {
    if (fd >= 0) close(fd);
  }
  if (_terminal_fd >= 0) close(_terminal_fd);
}

namespace {

// The fields of /proc/PID/stat after the command name: state, parent, process group, ...
std::vector<std::string> ProcessFields(pid_t pid, std::string* name) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return {};
  size_t open = line.find(" ("), close = line.rfind(") ");
  if (open == std::string::npos || close == std::string::npos) return {};
  if (name != nullptr) *name = line.substr(open + 2, close - open - 2);
  std::vector<std::string> fields;
  std::istringstream rest(line.substr(close + 2));
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

// The process of the group `group`, other than `leader`, that runs `program`; -1 if none.
pid_t ProcessInGroup(pid_t group, pid_t leader, const std::string& program) {
  // The kernel keeps the first 15 bytes of a command's name.
  const std::string name = fs::path(program).filename().string().substr(0, 15);
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
    const std::string pid_text = entry.path().filename().string();
    if (pid_text.find_first_not_of("0123456789") != std::string::npos) continue;
    pid_t pid = static_cast<pid_t>(std::stol(pid_text));
    std::string command;
    std::vector<std::string> fields = ProcessFields(pid, &command);
    if (pid != leader && fields.size() > 2 && std::stol(fields[2]) == group && command == name)
      return pid;
  }
  return -1;
}

}  // namespace

pid_t FutoProgram::Pid() const {
  if (_under_parent) return ProcessInGroup(_job_pid, _job_pid, program_path);
  return _job_pid > 0 ? _job_pid : _pid;
}

bool FutoProgram::WaitUntilJobStopped(std::chrono::milliseconds timeout) {
  pollfd stops = {_stops_fd, POLLIN, 0};
  char said;
  return _stops_fd >= 0 && poll(&stops, 1, static_cast<int>(timeout.count())) == 1 &&
         read(_stops_fd, &said, 1) == 1;
}

bool FutoProgram::ContinueJob() {
  char fg = 'f';
  return _continue_fd >= 0 && write(_continue_fd, &fg, 1) == 1;
}

bool FutoProgram::Send(std::string_view text) {
  while (!text.empty() && _input_fd >= 0) {
    ssize_t written = write(_input_fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    text.remove_prefix(static_cast<size_t>(written));
  }
  return text.empty();
}

void FutoProgram::CloseInput() {
  if (_input_fd >= 0 && _input_fd != _terminal_fd) close(_input_fd);
  if (_input_fd != _terminal_fd) _input_fd = -1;
}

bool FutoProgram::ReadSome(std::chrono::steady_clock::time_point deadline) {
  pollfd fds[2] = {{_stdout_fd, POLLIN, 0}, {_stderr_fd, POLLIN, 0}};
  if (fds[0].fd < 0 && fds[1].fd < 0) return false;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return true;
  if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) throw SystemError("poll");
  int* owners[2] = {&_stdout_fd, &_stderr_fd};
  std::string* sinks[2] = {&_stdout, &_stderr};
  for (int i = 0; i < 2; ++i) {
    if (fds[i].fd < 0 || fds[i].revents == 0) continue;
    char buffer[65536];
    ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
    if (got > 0) {
      sinks[i]->append(buffer, static_cast<size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      // End of a pipe, or EIO from a terminal whose slave side every process has closed.
      if (fds[i].fd != _terminal_fd) close(fds[i].fd);
      *owners[i] = -1;
    }
  }
  return true;
}

bool FutoProgram::WaitFor(std::string_view text, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    size_t found = _stdout.find(text, _consumed);
    if (found != std::string::npos) {
      size_t end = found + text.size();
      _last_gap = _stdout.substr(_consumed, end - _consumed);
      _consumed = end;
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline || !ReadSome(deadline)) return false;
  }
}

Eredmeny FutoProgram::Finish(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  CloseInput();
  Eredmeny result;
  while (std::chrono::steady_clock::now() < deadline && ReadSome(deadline)) {
  }
  while (!_reaped) {
    pid_t done = waitpid(_pid, &_wait_status, WNOHANG);
    if (done == _pid) {
      _reaped = true;
    } else if (std::chrono::steady_clock::now() >= deadline) {
      result._timed_out = true;
      if (_job_pid > 0) kill(-_job_pid, SIGKILL);
      kill(-_pid, SIGKILL);
      kill(_pid, SIGKILL);
      waitpid(_pid, &_wait_status, 0);
      _reaped = true;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  result._stdout = _stdout;
  result._stderr = _stderr;
  result._wait_status = _wait_status;
  return result;
}

int RunDesk(Lemez& lemez) {
  SetProgramLemez(&lemez);
  CleanUpMappa();
  // Left to the end, as the program leaves them.
  auto* felhasznalok = new FelhasznaloFajl;
  auto* elore = new Eloolvasas;
  Bejelentkezes b(*felhasznalok, [elore](const std::string& name) { elore->Start(name); });
  if (b.CurrentFelhasznalo() == nullptr) {
    elore->Wait();
    return 0;
  }
  b.SaveFelhasznaloData();
  new Menu(*new Adattar(*felhasznalok, *new RendelesTar, elore), b.CurrentFelhasznalo());
  return 0;
}

Eredmeny RunProgram(const Inditas& how, std::string_view input) {
  FutoProgram program = FutoProgram::WithPipes(how);
  program.Send(input);
  return program.Finish();
}

namespace {

// `from` copied into `dir`, runnable by everyone.
std::string CopyRunnable(const fs::path& from, const fs::path& dir) {
  fs::path to = dir / from.filename();
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  fs::permissions(to, fs::perms(0755));
  return to.string();
}

// As root the program also runs as kNobody, who may not reach the build tree (under a home
// directory, say): then the runs use copies in a directory that everyone can search.
// Returns that directory, or nothing when no copy was needed.
std::optional<fs::path> MakeProgramReachable() {
  if (!RunningAsRoot() || program_path.empty() || WhyNobodyCannotRunTheProgram().empty())
    return std::nullopt;
  std::string pattern = (fs::path(::testing::TempDir()) / "drumbelek-program.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw SystemError("mkdtemp");
  fs::path dir = pattern;
  fs::permissions(dir, fs::perms(0755));
  program_path = CopyRunnable(program_path, dir);
  if (!owner_program_path.empty()) owner_program_path = CopyRunnable(owner_program_path, dir);
  if (const char* wrapped = std::getenv("DRUMBELEK_PROGRAM")) {
    fs::create_directory(dir / "wrapped");
    fs::permissions(dir / "wrapped", fs::perms(0755));
    setenv("DRUMBELEK_PROGRAM", CopyRunnable(fs::absolute(wrapped), dir / "wrapped").c_str(), 1);
  }
  return dir;
}

}  // namespace

// The program's path comes after the test framework's own arguments, and the owner's
// program's after it.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc > 1) program_path = fs::absolute(argv[1]).string();
  if (argc > 2) owner_program_path = fs::absolute(argv[2]).string();
  std::optional<fs::path> copies = MakeProgramReachable();
  // A program that ends before reading all its input must not kill the test with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  int result = RUN_ALL_TESTS();
  if (copies) fs::remove_all(*copies);
  return result;
}
