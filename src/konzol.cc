#include "konzol.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <iostream>

namespace {

enum class SzamValasz { kSzam, kNemSzam, kVege };

bool IsBlank(int c) { return std::isspace(c) != 0; }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// Skips blanks and line ends; false (and the stream failed) when input ends first.
bool SkipBlanks(std::istream& in) {
  int c;
  while ((c = in.peek()) != std::char_traits<char>::eof() && IsBlank(c)) in.get();
  if (c == std::char_traits<char>::eof()) {
    in.setstate(std::ios::failbit);
    return false;
  }
  return true;
}

void SkipRestOfWord(std::istream& in) {
  int c;
  while ((c = in.peek()) != std::char_traits<char>::eof() && !IsBlank(c)) in.get();
}

// An optional sign and decimal digits; the character after the last digit stays unread.
SzamValasz ReadNumber(std::istream& in, int& value) {
  if (!SkipBlanks(in)) return SzamValasz::kVege;
  bool negative = false;
  if (in.peek() == '+' || in.peek() == '-') negative = in.get() == '-';
  if (!IsDigit(in.peek())) {
    SkipRestOfWord(in);
    return SzamValasz::kNemSzam;
  }
  long long number = 0;
  bool fits = true;
  while (IsDigit(in.peek())) {
    int digit = in.get() - '0';
    if (fits) number = number * 10 + digit;
    if (number > static_cast<long long>(INT_MAX) + 1) fits = false;
  }
  if (negative) number = -number;
  if (!fits || number > INT_MAX || number < INT_MIN) return SzamValasz::kNemSzam;
  value = static_cast<int>(number);
  return SzamValasz::kSzam;
}

// The terminal's settings before a secret is typed, and while it is.
termios saved_terminal;
termios hidden_terminal;

// While a secret is typed: the stop and continue signals of the job, held back and watched
// here; -1 otherwise.
int job_signals_fd = -1;

// Whether this process's group has the terminal. Once a shell has taken it back, its settings
// are the shell's to make.
bool InForeground() { return tcgetpgrp(STDIN_FILENO) == getpgrp(); }

void ChangeMask(int how, int signal_number) {
  sigset_t only_this;
  sigemptyset(&only_this);
  sigaddset(&only_this, signal_number);
  sigprocmask(how, &only_this, nullptr);
}

// Turns echo off again. From the background the terminal stops the whole job, through
// SIGTTOU, until it has the terminal again: the system looks at who has it as it makes the
// change, so the shell's own settings are never overwritten.
void HideOnceInForeground() { tcsetattr(STDIN_FILENO, TCSANOW, &hidden_terminal); }

// Ctrl-Z, still pending: the shell gets the terminal back as it was (unless it has taken it
// already: a parent in the job stops at once), then the stop itself is let through. A continue
// that came meanwhile has cancelled it, as the system cancels every stop signal still pending
// when a continue comes: so however the shell's `fg` falls among these steps, the program is
// never left stopped while its job runs on.
void StopWithTheJob() {
  ChangeMask(SIG_BLOCK, SIGTTOU);  // giving the terminal back must not stop anything
  if (InForeground()) tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
  ChangeMask(SIG_UNBLOCK, SIGTTOU);
  ChangeMask(SIG_UNBLOCK, SIGTSTP);
  ChangeMask(SIG_BLOCK, SIGTSTP);
}

// Takes the stop and continue signals that have come, then turns echo off again: after a stop,
// whether it was this program's or one it never saw (SIGSTOP), the shell may have turned it on.
void TakeJobSignals() {
  sigset_t pending;
  if (sigpending(&pending) != 0) return;
  if (sigismember(&pending, SIGTSTP) == 1) StopWithTheJob();
  sigset_t cont;
  sigemptyset(&cont);
  sigaddset(&cont, SIGCONT);
  const timespec no_wait = {0, 0};
  while (sigtimedwait(&cont, nullptr, &no_wait) == SIGCONT) {
  }
  HideOnceInForeground();
}

// Standard input when it is a terminal: read into a buffer of the program's own, so that it is
// known when a read would wait. While a secret is typed, the wait is for the terminal's input
// or a stop or continue of the job, whichever comes first.
class TerminalBemenet : public std::streambuf {
 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    for (;;) {
      if (job_signals_fd >= 0) WaitForInput();
      ssize_t got = read(STDIN_FILENO, _buffer, sizeof _buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return traits_type::eof();
      setg(_buffer, _buffer, _buffer + got);
      return traits_type::to_int_type(*gptr());
    }
  }

 public:
  // Forgets what was read from the terminal and not taken yet.
  void Discard() { setg(_buffer, _buffer, _buffer); }

 private:
  static void WaitForInput() {
    for (;;) {
      pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {job_signals_fd, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) TakeJobSignals();
      if (fds[0].revents != 0) return;
    }
  }

  char _buffer[4096];
};

TerminalBemenet terminal_input;

// The terminal back as it was, then the signal's own end of the program. SIGTTOU is held while
// this runs, so that giving the terminal back never stops it.
extern "C" void RestoreTerminalAndDie(int signal_number) {
  if (InForeground()) tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// The signals that end the program, which end it with the terminal put back while a secret is
// typed.
constexpr int kEndingSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// The signals of `signals`, held back for its lifetime.
class JelzesTartas {
 public:
  explicit JelzesTartas(const sigset_t& signals) { sigprocmask(SIG_BLOCK, &signals, &_old_mask); }
  ~JelzesTartas() { sigprocmask(SIG_SETMASK, &_old_mask, nullptr); }
  JelzesTartas(const JelzesTartas&) = delete;
  JelzesTartas& operator=(const JelzesTartas&) = delete;

 private:
  sigset_t _old_mask;
};

bool Ignored(int signal_number) {
  struct sigaction action;
  return sigaction(signal_number, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

// The job's stop (unless ignored, as it stays) and continue, to be held and watched.
sigset_t JobSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  if (!Ignored(SIGTSTP)) sigaddset(&signals, SIGTSTP);
  sigaddset(&signals, SIGCONT);
  return signals;
}

sigset_t Together(sigset_t signals, const int* more, size_t count) {
  for (size_t i = 0; i < count; ++i) sigaddset(&signals, more[i]);
  return signals;
}

// Turns echo off for its lifetime and puts the terminal back however the read ends. A signal
// that was ignored (as under nohup) stays ignored. The job's stop and continue are held for
// the lifetime and taken while the read waits; one still pending at the end comes once the
// terminal is back.
class RejtettBevitel {
 public:
  RejtettBevitel()
      : _job_signals(JobSignals()),
        _held(Together(_job_signals, kEndingSignals, std::size(kEndingSignals))) {
    sigprocmask(SIG_BLOCK, &_job_signals, &_old_mask);
    JelzesTartas held(_held);
    for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
      sigaction(kEndingSignals[i], nullptr, &_old_actions[i]);
      if (_old_actions[i].sa_handler == SIG_IGN) continue;
      struct sigaction handled = {};
      handled.sa_handler = RestoreTerminalAndDie;
      sigemptyset(&handled.sa_mask);
      sigaddset(&handled.sa_mask, SIGTTOU);
      sigaction(kEndingSignals[i], &handled, nullptr);
    }
    hidden_terminal = saved_terminal;
    hidden_terminal.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &hidden_terminal);
    // Without it, a stop and a continue do what they do by default.
    job_signals_fd = signalfd(-1, &_job_signals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (job_signals_fd < 0) sigprocmask(SIG_SETMASK, &_old_mask, nullptr);
  }
  ~RejtettBevitel() {
    {
      JelzesTartas held(_held);
      tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
      for (size_t i = 0; i < std::size(kEndingSignals); ++i)
        sigaction(kEndingSignals[i], &_old_actions[i], nullptr);
    }
    if (job_signals_fd >= 0) close(job_signals_fd);
    job_signals_fd = -1;
    sigprocmask(SIG_SETMASK, &_old_mask, nullptr);
  }
  RejtettBevitel(const RejtettBevitel&) = delete;
  RejtettBevitel& operator=(const RejtettBevitel&) = delete;

 private:
  sigset_t _job_signals;
  sigset_t _held;  // the job's and the ending signals
  sigset_t _old_mask;
  struct sigaction _old_actions[std::size(kEndingSignals)];
};

}  // namespace

bool InputEnded(const std::istream& in) { return in.fail(); }

std::optional<std::string> ReadWord(std::istream& in) {
  // Like `in >> word`: the sentry flushes the prompt and skips the blanks before the word.
  std::istream::sentry word_follows(in);
  if (!word_follows) return std::nullopt;
  std::streambuf& buffer = *in.rdbuf();
  std::string word;
  int c;
  while ((c = buffer.sgetc()) != std::char_traits<char>::eof() && !IsBlank(c)) {
    if (word.size() < kMaxKeptWordLength) word.push_back(static_cast<char>(c));
    buffer.sbumpc();
  }
  if (c == std::char_traits<char>::eof()) in.setstate(std::ios::eofbit);
  return word;
}

std::optional<std::string> ReadLine(std::istream& in) {
  std::istream::sentry line_follows(in, true);
  if (!line_follows) return std::nullopt;
  std::streambuf& buffer = *in.rdbuf();
  if (buffer.sgetc() == std::char_traits<char>::eof()) {
    in.setstate(std::ios::eofbit | std::ios::failbit);
    return std::nullopt;
  }
  std::string line;
  int c;
  while ((c = buffer.sbumpc()) != std::char_traits<char>::eof() && c != '\n')
    if (line.size() < kMaxKeptWordLength) line.push_back(static_cast<char>(c));
  if (c == std::char_traits<char>::eof()) in.setstate(std::ios::eofbit);
  return line;
}

std::optional<std::string> AskWord(std::istream& in, std::ostream& out, std::string_view prompt,
                                   const std::function<bool(const std::string&)>& admissible) {
  for (;;) {
    out << prompt;
    std::optional<std::string> word = ReadWord(in);
    if (!word || admissible(*word)) return word;
  }
}

std::optional<int> AskNumber(std::istream& in, std::ostream& out, std::string_view prompt, int lo,
                             int hi) {
  for (;;) {
    out << prompt;
    int value = 0;
    SzamValasz answer = ReadNumber(in, value);
    if (answer == SzamValasz::kVege) return std::nullopt;
    if (answer == SzamValasz::kSzam && lo <= value && value <= hi) return value;
  }
}

std::optional<char> AskChar(std::istream& in, std::ostream& out, std::string_view prompt,
                            const std::function<bool(char)>& admissible) {
  for (;;) {
    out << prompt;
    char c;
    if (!(in >> c)) return std::nullopt;
    if (admissible(c)) return c;
  }
}

void UseTerminalInput() {
  if (isatty(STDIN_FILENO)) std::cin.rdbuf(&terminal_input);
}

std::optional<std::string> ReadSecretWord(std::istream& in, std::ostream& out) {
  if (in.rdbuf() != &terminal_input || tcgetattr(STDIN_FILENO, &saved_terminal) != 0)
    return ReadWord(in);
  out.flush();
  std::optional<std::string> word;
  {
    RejtettBevitel hidden;
    word = ReadWord(in);
  }
  out << '\n';
  return word;
}

void DiscardTypeAhead(std::istream& in) {
  if (in.rdbuf() != &terminal_input) return;
  terminal_input.Discard();
  tcflush(STDIN_FILENO, TCIFLUSH);
}

bool FitsDataField(const std::string& text) {
  auto refused = [](char c) {
    unsigned char byte = static_cast<unsigned char>(c);
    return byte == ';' || byte < 32 || byte == 127;
  };
  // The second byte of U+0080-U+009F, after the first of them.
  auto c1_control = [](char first, char second) {
    return first == '\xc2' && static_cast<unsigned char>(second) <= 0x9f &&
           static_cast<unsigned char>(second) >= 0x80;
  };
  return text.size() <= kMaxFieldLength && std::none_of(text.begin(), text.end(), refused) &&
         std::adjacent_find(text.begin(), text.end(), c1_control) == text.end();
}
