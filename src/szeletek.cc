#include "szeletek.h"

namespace {

// A range of the old text at least this long goes to the sink by itself; a shorter one is
// gathered with its neighbours, so that a file of many small changes is not one write each.
constexpr size_t kPassedRange = 64 * 1024;

}  // namespace

void Kimenet::Pass(std::string_view piece) {
  Send();
  if (!_error && !piece.empty()) _error = _sink(piece);
}

void Szeletek::Keep(size_t kezdet, size_t hossz) {
  if (hossz == 0) return;
  _size += hossz;
  if (!_darabok.empty()) {
    Darab& last = _darabok.back();
    if (last._regi && last._kezdet + last._hossz == kezdet) {
      last._hossz += hossz;
      return;
    }
  }
  _darabok.push_back({true, kezdet, hossz});
}

void Szeletek::Add(std::string_view uj) {
  if (uj.empty()) return;
  _size += uj.size();
  if (_darabok.empty() || _darabok.back()._regi)
    _darabok.push_back({false, _uj.size(), uj.size()});
  else
    _darabok.back()._hossz += uj.size();
  _uj.append(uj);
}

bool Szeletek::IsRegi() const {
  if (_regi.empty()) return _darabok.empty();
  return _darabok.size() == 1 && _darabok[0]._regi && _darabok[0]._kezdet == 0 &&
         _darabok[0]._hossz == _regi.size();
}

void Szeletek::Write(Kimenet& out) const {
  // A write of slices of a file's text is put in place only while that text stays intact.
  if (_forras != nullptr) {
    out.CutFrom(*_forras);
    _forras->LoadPages();
  }
  for (const Darab& darab : _darabok) {
    std::string_view text = Of(darab);
    if (darab._regi && text.size() >= kPassedRange) {
      out.Pass(text);
    } else {
      out.Text().append(text);
      out.Spill();
    }
  }
}

std::string Szeletek::Text() const {
  std::string text;
  text.reserve(_size);
  for (const Darab& darab : _darabok) text.append(Of(darab));
  return text;
}

std::string_view Szeletek::Of(const Darab& darab) const {
  return (darab._regi ? _regi : std::string_view(_uj)).substr(darab._kezdet, darab._hossz);
}
