#include "szoveg.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace {

// The address range of one mapped text, readable from the fault handler on any thread. Every
// field is a lock-free atomic; the range is written between two steps of `_sorszam`, which is
// odd meanwhile, so that the handler never takes half of an old range and half of a new one.
struct Lekepezes {
  std::atomic<bool> _foglalt{false};
  std::atomic<unsigned> _sorszam{0};
  std::atomic<uintptr_t> _kezdet{0};
  std::atomic<uintptr_t> _veg{0};
  std::atomic<bool> _hibas{false};  // a page of it was found cut off the file

  bool Covers(uintptr_t address) const {
    unsigned before = _sorszam.load();
    if (before % 2 != 0) return false;
    uintptr_t kezdet = _kezdet.load();
    uintptr_t veg = _veg.load();
    return _sorszam.load() == before && kezdet <= address && address < veg;
  }

  void SetRange(uintptr_t kezdet, uintptr_t veg) {
    _sorszam.fetch_add(1);
    _kezdet.store(kezdet);
    _veg.store(veg);
    _sorszam.fetch_add(1);
  }
};

static_assert(std::atomic<uintptr_t>::is_always_lock_free &&
              std::atomic<bool>::is_always_lock_free && std::atomic<unsigned>::is_always_lock_free);

// A run holds a few texts at a time; one more than fit here is read into memory instead.
constexpr int kHelyek = 64;
Lekepezes helyek[kHelyek];

uintptr_t page_size = 0;
struct sigaction previous_action;
bool guarded = false;

// A bus error inside a mapped text is a page cut off its file: a page of zeros is mapped in its
// place, so the read goes on, and the text is marked. Any other goes to what handled it before
// (at the default, the process ends as it would have without this handler).
void OnBusError(int signal, siginfo_t* info, void*) {
  const bool fault = info->si_code > 0;  // raised by an access, not sent
  if (fault) {
    uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
    for (Lekepezes& hely : helyek) {
      if (!hely.Covers(address)) continue;
      void* page = reinterpret_cast<void*>(address & ~(page_size - 1));
      if (mmap(page, page_size, PROT_READ, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) ==
          MAP_FAILED)
        break;
      hely._hibas.store(true);
      return;
    }
  }
  sigaction(SIGBUS, &previous_action, nullptr);
  // A fault comes again as the access is made again; a signal sent is sent on.
  if (!fault) raise(signal);
}

// Once a process, before its first mapping, from whichever thread maps first.
void InstallGuard() {
  page_size = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  struct sigaction action = {};
  action.sa_sigaction = OnBusError;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  guarded = sigaction(SIGBUS, &action, &previous_action) == 0;
}

int Claim(uintptr_t kezdet, uintptr_t veg) {
  for (int i = 0; i < kHelyek; ++i) {
    bool free = false;
    if (!helyek[i]._foglalt.compare_exchange_strong(free, true)) continue;
    helyek[i]._hibas.store(false);
    helyek[i].SetRange(kezdet, veg);
    return i;
  }
  return -1;
}

void Release(int i) {
  helyek[i].SetRange(0, 0);
  helyek[i]._foglalt.store(false);
}

}  // namespace

std::shared_ptr<const Szoveg> Szoveg::Map(int fd, size_t size, FajlVerzio verzio) {
  static std::once_flag installed;
  std::call_once(installed, InstallGuard);
  if (!guarded || size == 0) return nullptr;
  // Every page at once: a scan reads them all, and a write hands long ranges to the kernel,
  // which would otherwise fault them in one page at a time (measured slower, the write most).
  void* data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  if (data == MAP_FAILED) return nullptr;
  uintptr_t kezdet = reinterpret_cast<uintptr_t>(data);
  int hely = Claim(kezdet, kezdet + (size + page_size - 1) / page_size * page_size);
  if (hely < 0) {
    munmap(data, size);
    return nullptr;
  }
  std::string_view mapped(static_cast<const char*>(data), size);
  return std::shared_ptr<const Szoveg>(new Szoveg(mapped, hely, std::move(verzio)));
}

Szoveg::~Szoveg() {
  if (_hely < 0) return;
  // Out of the guard's sight first: once unmapped, the range may be given to anything.
  Release(_hely);
  munmap(const_cast<char*>(_view.data()), _view.size());
}

bool Szoveg::Intact() const {
  return _hely < 0 || (!helyek[_hely]._hibas.load() && StillHoldsContent(_verzio));
}

void Szoveg::DropPages() const {
  if (_hely >= 0) madvise(const_cast<char*>(_view.data()), _view.size(), MADV_DONTNEED);
}

void Szoveg::LoadPages() const {
  // A kernel without it faults the pages in as they are read.
  if (_hely >= 0) madvise(const_cast<char*>(_view.data()), _view.size(), MADV_POPULATE_READ);
}
