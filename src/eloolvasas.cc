#include "eloolvasas.h"

#include <csignal>
#include <memory>
#include <system_error>
#include <utility>

#include "fajlnevek.h"
#include "rendelesterkep.h"
#include "tetelfajl.h"

namespace {

// Every signal but those a fault raises, held back on the thread: a signal meant for the
// program (an interrupt, a stop at the password prompt, which the dialogue takes as it waits)
// must reach the main thread, while a fault held back would end the program at once.
sigset_t HeldOnThread() {
  sigset_t held;
  sigfillset(&held);
  for (int fault : {SIGBUS, SIGSEGV, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigdelset(&held, fault);
  return held;
}

}  // namespace

void Eloolvasas::Start(const std::string& vevo) {
  if (_thread.joinable() && vevo == _vevo) return;
  Wait();
  Drop();
  _vevo = vevo;
  // The thread starts with the signal mask of the one that makes it.
  const sigset_t held = HeldOnThread();
  sigset_t old;
  pthread_sigmask(SIG_SETMASK, &held, &old);
  try {
    _thread = std::thread(&Eloolvasas::Read, this);
  } catch (const std::system_error&) {
    // No thread: the run reads the files itself, as it would without a read ahead.
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void Eloolvasas::Wait() {
  if (_thread.joinable()) _thread.join();
}

std::optional<FajlAllapot> Eloolvasas::TakeTetelek() {
  Wait();
  std::optional<FajlAllapot> read = std::exchange(_tetelek, std::nullopt);
  if (read && !read->Unchanged(kCatalogueFile)) read.reset();
  return read;
}

OlvasottRendelesek Eloolvasas::TakeRendelesek() {
  Wait();
  OlvasottRendelesek read = std::exchange(_rendelesek, {});
  if (read._allapot.Text() == nullptr || !read._allapot.Unchanged(kOrdersFile)) return {};
  return read;
}

void Eloolvasas::Read() {
  TetelFajl katalogus;
  if (katalogus.Read() != 0) return;
  _tetelek = katalogus.Allapot();
  FajlAllapot rendelesek;
  if (rendelesek.ReadAfresh(kOrdersFile) != 0) return;
  auto terkep = std::make_unique<RendelesTerkep>(*rendelesek.Text(), katalogus.Tetelek(), _vevo);
  _rendelesek = {std::move(rendelesek), std::move(terkep), _vevo, katalogus.Fingerprint()};
}

void Eloolvasas::Drop() {
  _tetelek.reset();
  _rendelesek = {};
}
