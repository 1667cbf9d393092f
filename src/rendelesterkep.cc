#include "rendelesterkep.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "nevindex.h"
#include "rendelesfajl.h"
#include "sor.h"

namespace {

// One more ';' than any line the writer writes has: enough to tell its lines from the rest.
constexpr int kMaxMezo = 5;

bool IsService(const Tetel& tetel) { return tetel.IsService(); }

// One line of the text and the first of its ';'.
struct Sor {
  const char* _kezdet;
  const char* _vege;  // its line end, or the end of the text
  bool _lezart;       // whether a line end follows
  int _db;            // how many ';' were found, at most kMaxMezo
  const char* _pv[kMaxMezo];

  // The text before the `i`th ';' (i < _db), after the one before it.
  std::string_view Field(int i) const {
    const char* from = i == 0 ? _kezdet : _pv[i - 1] + 1;
    return {from, static_cast<size_t>(_pv[i] - from)};
  }
  // Whether the line has `fields` fields, nothing after the last ';' and a line end.
  bool IsWritten(int fields) const {
    return _lezart && _db == fields && _pv[fields - 1] + 1 == _vege;
  }
  const char* Next() const { return _lezart ? _vege + 1 : _vege; }
};

Sor ReadSor(const char* at, const char* end) {
  Sor sor;
  sor._kezdet = at;
  const char* line_end = static_cast<const char*>(std::memchr(at, '\n', end - at));
  sor._lezart = line_end != nullptr;
  sor._vege = sor._lezart ? line_end : end;
  sor._db = 0;
  while (sor._db < kMaxMezo) {
    const char* semicolon = static_cast<const char*>(std::memchr(at, ';', sor._vege - at));
    if (semicolon == nullptr) break;
    sor._pv[sor._db++] = semicolon;
    at = semicolon + 1;
  }
  return sor;
}

}  // namespace

// The one scan: the lines split into orders, each order checked as it goes by.
class RendelesTerkep::Olvaso {
 public:
  Olvaso(std::string_view text, const Lista<Tetel*>& tetelek, std::string_view user,
         RendelesTerkep& terkep)
      : _text(text), _catalogue(tetelek, IsService), _user(user), _terkep(terkep) {}

  void Scan() {
    const char* at = _text.data();
    const char* end = at + _text.size();
    while (at < end) {
      Sor order = ReadSor(at, end);
      const char* next = order._db == 0 ? order.Next() : ReadOrder(order, end);
      if (order._db == 0) _terkep.AddEltero(Offset(at), static_cast<size_t>(next - at));
      at = next;
    }
  }

 private:
  // Takes in the order of `order` and its item lines; returns where the next order line is due.
  const char* ReadOrder(const Sor& order, const char* end) {
    ++_terkep._db;
    int id = ParseInt(order.Field(0));
    _terkep._maxid = std::max(_terkep._maxid, id);
    int announced = order._db > 2 ? ParseInt(order.Field(2)) : 0;
    bool irott = order.IsWritten(4) && order.Field(3).size() == 1 &&
                 IsPlainNumber(order.Field(0)) && IsPlainNumber(order.Field(2));
    const char* at = order.Next();
    int items = 0;
    while (items < announced && at < end) {
      Sor item = ReadSor(at, end);
      if (item._db >= 4) break;  // the next order's line
      ++items;
      irott = irott && IsWrittenItem(item);
      at = item.Next();
    }
    irott = irott && announced == items;
    RendelesHely hely{{Offset(order._kezdet), static_cast<size_t>(at - order._kezdet)}, id, irott};
    if (!irott) _terkep.AddEltero(hely._szakasz._kezdet, hely._szakasz._hossz);
    std::string_view user = order._db > 1 ? order.Field(1) : std::string_view();
    if (user == _user) _terkep._sajat.push_back(hely);
    return at;
  }

  bool IsWrittenItem(const Sor& item) const {
    if (item._db < 2) return false;
    NevIndex<Tetel>::Talalat entry = _catalogue.Lookup(item.Field(0));  // marked: a service
    return entry._elem != nullptr && item.IsWritten(entry._marked ? 3 : 2) &&
           IsPlainNumber(item.Field(1));
  }

  size_t Offset(const char* at) const { return static_cast<size_t>(at - _text.data()); }

  std::string_view _text;
  NevIndex<Tetel> _catalogue;
  std::string_view _user;
  RendelesTerkep& _terkep;
};

RendelesTerkep::RendelesTerkep(std::string_view text, const Lista<Tetel*>& tetelek,
                               std::string_view user) {
  Olvaso(text, tetelek, user, *this).Scan();
}

const RendelesHely* RendelesTerkep::Find(int id) const {
  auto found = std::find_if(_sajat.begin(), _sajat.end(),
                            [id](const RendelesHely& hely) { return hely._id == id; });
  return found == _sajat.end() ? nullptr : &*found;
}

void RendelesTerkep::AddEltero(size_t kezdet, size_t hossz) {
  if (!_eltero.empty() && _eltero.back()._kezdet + _eltero.back()._hossz == kezdet)
    _eltero.back()._hossz += hossz;
  else
    _eltero.push_back({kezdet, hossz});
}

void ReadRendelesAt(std::string_view text, const RendelesHely& hely,
                    const Lista<Felhasznalo*>& felhasznalok, Lista<Tetel*>* tetelek,
                    Kategoriak* kategoriak, Lista<Rendeles*>& rendelesek) {
  std::string lines(text.substr(hely._szakasz._kezdet, hely._szakasz._hossz));
  ParseRendelesData(std::move(lines), felhasznalok, tetelek, kategoriak, rendelesek);
}

void SliceRendelesData(std::string_view text, const RendelesTerkep& terkep, Lista<Tetel*>& tetelek,
                       Szeletek& out) {
  // The writer writes an order's user by name alone, which an order keeps without a record.
  const Lista<Felhasznalo*> nobody;
  Kategoriak kategoriak;
  size_t at = 0;
  for (const Szakasz& eltero : terkep.GetEltero()) {
    out.Keep(at, eltero._kezdet - at);
    Lista<Rendeles*> rendelesek;
    ParseRendelesData(std::string(text.substr(eltero._kezdet, eltero._hossz)), nobody, &tetelek,
                      &kategoriak, rendelesek);
    out.Add(FormatRendelesData(rendelesek, tetelek));
    for (Iterator<Rendeles*> it = rendelesek.Begin(); it != rendelesek.End(); ++it) delete *it;
    at = eltero._kezdet + eltero._hossz;
  }
  out.KeepRest(at);
}
