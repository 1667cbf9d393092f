#include "eloolvasas.h"

#include <memory>
#include <utility>

#include "fajlnevek.h"
#include "jelszo.h"
#include "munkaszal.h"
#include "rendelesterkep.h"
#include "tetelfajl.h"

void Eloolvasas::Start(const std::string& vevo) {
  if (_thread.joinable() && vevo == _vevo) return;
  Wait();
  Drop();
  _vevo = vevo;
  _ellenorzesek = PasswordHashCount();
  // Without a thread nothing is read ahead: the run reads the files itself.
  _thread = StartMunkaszal([this] { Read(); });
}

void Eloolvasas::Wait() {
  if (_thread.joinable()) _thread.join();
}

std::unique_ptr<TetelFajl> Eloolvasas::TakeTetelek() {
  Wait();
  std::unique_ptr<TetelFajl> read = std::move(_tetelek);
  if (read != nullptr && !read->Allapot().Unchanged(kCatalogueFile)) read.reset();
  return read;
}

OlvasottRendelesek Eloolvasas::TakeRendelesek() {
  Wait();
  OlvasottRendelesek read = std::exchange(_rendelesek, {});
  if (read._allapot.Text() == nullptr || !read._allapot.Unchanged(kOrdersFile)) return {};
  return read;
}

void Eloolvasas::Read() {
  _tetelek = std::make_unique<TetelFajl>();
  if (_tetelek->Read() != 0) {
    _tetelek.reset();
    return;
  }
  const TetelFajl& katalogus = *_tetelek;
  // A login whose password came with the name checks it meanwhile: its working area and the
  // orders file are not held at once.
  WaitForPasswordHashes();
  FajlAllapot rendelesek;
  std::unique_ptr<RendelesTerkep> terkep;
  int err = rendelesek.ReadScanned(kOrdersFile, [&] {
    terkep = std::make_unique<RendelesTerkep>(*rendelesek.Text(), katalogus.Tetelek(), _vevo);
  });
  if (err != 0) return;
  // No password checked since the name came: the customer is still typing it, and the check's
  // working area would come on top of the file, which the run does not read until the login.
  if (PasswordHashCount() == _ellenorzesek) rendelesek.Text()->DropPages();
  _rendelesek = {std::move(rendelesek), std::move(terkep), _vevo, katalogus.Fingerprint()};
}

void Eloolvasas::Drop() {
  _tetelek.reset();
  _rendelesek = {};
}
