#include "konzol.h"

#include <signal.h>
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

// The terminal's settings before a secret is typed, and while it is, for the signal handlers.
termios saved_terminal;
termios hidden_terminal;

extern "C" void RestoreTerminalAndDie(int signal_number) {
  tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// Ctrl-Z: the shell gets the terminal back as it was, and the program stops for real. Once it
// is continued, echo goes off again, also when SIGCONT is ignored and its handler never runs.
extern "C" void RestoreTerminalAndStop(int signal_number) {
  int saved_errno = errno;
  tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
  struct sigaction stop = {};
  stop.sa_handler = SIG_DFL;
  struct sigaction mine;
  sigaction(signal_number, &stop, &mine);
  sigset_t only_this;
  sigemptyset(&only_this);
  sigaddset(&only_this, signal_number);
  sigprocmask(SIG_UNBLOCK, &only_this, nullptr);
  raise(signal_number);
  sigaction(signal_number, &mine, nullptr);
  tcsetattr(STDIN_FILENO, TCSANOW, &hidden_terminal);
  errno = saved_errno;
}

// Continued after a stop that no handler saw (SIGSTOP): whatever the shell did meanwhile, echo
// goes off again.
extern "C" void HideAgain(int) {
  int saved_errno = errno;
  tcsetattr(STDIN_FILENO, TCSANOW, &hidden_terminal);
  errno = saved_errno;
}

// What each signal does while a secret is typed. The read goes on after a stop.
struct Kezeles {
  int _signal;
  void (*_handler)(int);
  int _flags;
};

constexpr Kezeles kKezelesek[] = {
    {SIGINT, RestoreTerminalAndDie, 0},
    {SIGQUIT, RestoreTerminalAndDie, 0},
    {SIGTERM, RestoreTerminalAndDie, 0},
    {SIGHUP, RestoreTerminalAndDie, 0},
    {SIGTSTP, RestoreTerminalAndStop, SA_RESTART},
    {SIGCONT, HideAgain, SA_RESTART},
};

// The signals above, held back while the handlers and the terminal change together.
class JelzesTartas {
 public:
  JelzesTartas() {
    sigset_t held;
    sigemptyset(&held);
    for (const Kezeles& k : kKezelesek) sigaddset(&held, k._signal);
    sigprocmask(SIG_BLOCK, &held, &_old_mask);
  }
  ~JelzesTartas() { sigprocmask(SIG_SETMASK, &_old_mask, nullptr); }
  JelzesTartas(const JelzesTartas&) = delete;
  JelzesTartas& operator=(const JelzesTartas&) = delete;

 private:
  sigset_t _old_mask;
};

// Turns echo off for its lifetime and puts the terminal back however the read ends. A signal
// that was ignored (as under nohup) stays ignored.
class RejtettBevitel {
 public:
  RejtettBevitel() {
    JelzesTartas held;
    for (size_t i = 0; i < std::size(kKezelesek); ++i) {
      sigaction(kKezelesek[i]._signal, nullptr, &_old_actions[i]);
      if (_old_actions[i].sa_handler == SIG_IGN) continue;
      struct sigaction handled = {};
      handled.sa_handler = kKezelesek[i]._handler;
      handled.sa_flags = kKezelesek[i]._flags;
      sigemptyset(&handled.sa_mask);
      sigaction(kKezelesek[i]._signal, &handled, nullptr);
    }
    hidden_terminal = saved_terminal;
    hidden_terminal.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &hidden_terminal);
  }
  ~RejtettBevitel() {
    JelzesTartas held;
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
    for (size_t i = 0; i < std::size(kKezelesek); ++i)
      sigaction(kKezelesek[i]._signal, &_old_actions[i], nullptr);
  }
  RejtettBevitel(const RejtettBevitel&) = delete;
  RejtettBevitel& operator=(const RejtettBevitel&) = delete;

 private:
  struct sigaction _old_actions[std::size(kKezelesek)];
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

std::optional<std::string> ReadSecretWord(std::istream& in, std::ostream& out) {
  if (&in != &std::cin || !isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_terminal) != 0)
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

bool FitsDataField(const std::string& text) {
  return text.size() <= kMaxFieldLength && std::none_of(text.begin(), text.end(), [](char c) {
           unsigned char byte = static_cast<unsigned char>(c);
           return byte == ';' || byte < 32 || byte == 127;
         });
}
