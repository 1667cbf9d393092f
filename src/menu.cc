#include "menu.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "fajl.h"
#include "konzol.h"
#include "sor.h"

namespace {

constexpr const char* kCatalogueFile = "tetelek.dat";
constexpr const char* kOrdersFile = "rendelesek.dat";

// The first element of a list for each name, built once so that lookups by name while an
// orders file is read do not walk the list again and again. Reading a large orders file
// streams through the cache, so the index is kept small: a table of 32-bit slots, and one
// dense entry per name that holds the name itself when it is short, and one bit that the
// reader wants to know about the element. A lookup then touches one entry, and the element
// itself only when the reader uses it.
template <class T>
class NevIndex {
 public:
  struct Talalat {
    T* _elem = nullptr;  // null when no element bears the name
    bool _marked = false;
  };

  // `mark`, when given, is asked once of each indexed element; lookups report its answer.
  explicit NevIndex(const Lista<T*>& lista, bool (*mark)(const T&) = nullptr) {
    size_t capacity = 16;
    while (capacity < 3 * static_cast<size_t>(lista.Size()) / 2) capacity *= 2;
    _slots.assign(capacity, kEmpty);
    _mask = capacity - 1;
    _entries.reserve(static_cast<size_t>(lista.Size()));
    for (Iterator<T*> it = lista.Begin(); it != lista.End(); ++it) {
      const std::string& name = (*it)->Name();
      size_t hash = Hash(name);
      uint32_t& slot = _slots[SlotOf(name, hash)];
      if (slot != kEmpty) continue;                   // a later element of a name already indexed
      slot = static_cast<uint32_t>(_entries.size());  // a list has at most INT_MAX elements
      _entries.push_back(Bejegyzes(*it, mark != nullptr && mark(**it), hash, name));
    }
  }

  Talalat Lookup(std::string_view name) const {
    uint32_t slot = _slots[SlotOf(name, Hash(name))];
    if (slot == kEmpty) return {};
    return {_entries[slot]._elem, _entries[slot]._marked};
  }
  T* Find(std::string_view name) const { return Lookup(name)._elem; }

 private:
  static constexpr uint32_t kEmpty = UINT32_MAX;

  // One name and the first element that bears it, 32 bytes in all. A name of up to kShort
  // bytes is kept in the entry; a longer one is read from the element.
  struct Bejegyzes {
    static constexpr size_t kShort = 18;
    static constexpr uint8_t kLong = UINT8_MAX;

    Bejegyzes(T* elem, bool marked, size_t hash, const std::string& name)
        : _elem(elem), _hash(static_cast<uint32_t>(hash)), _marked(marked) {
      if (name.size() <= kShort) {
        _short_length = static_cast<uint8_t>(name.size());
        name.copy(_short, kShort);
      }
    }

    bool Holds(std::string_view name, size_t hash) const {
      if (_hash != static_cast<uint32_t>(hash)) return false;
      if (_short_length == kLong) return _elem->Name() == name;
      return name == std::string_view(_short, _short_length);
    }

    T* _elem;
    uint32_t _hash;
    bool _marked;
    uint8_t _short_length = kLong;
    char _short[kShort] = {};
  };

  static size_t Hash(std::string_view name) { return std::hash<std::string_view>{}(name); }

  // The slot that holds `name`, or the empty slot where it would go.
  size_t SlotOf(std::string_view name, size_t hash) const {
    for (size_t i = hash & _mask;; i = (i + 1) & _mask) {
      uint32_t slot = _slots[i];
      if (slot == kEmpty || _entries[slot].Holds(name, hash)) return i;
    }
  }

  std::vector<uint32_t> _slots;  // indexes into _entries
  std::vector<Bejegyzes> _entries;
  size_t _mask = 0;
};

bool IsService(const Tetel& tetel) { return tetel.IsService(); }

void InsertCategory(Kategoriak& kategoriak, std::string_view category) {
  auto position = kategoriak.lower_bound(category);
  if (position == kategoriak.end() || *position != category)
    kategoriak.emplace_hint(position, category);
}

// Whether an item line is exactly what the writer writes for the cart entry read from it.
bool IsWrittenItemLine(std::string_view line, const NevIndex<Tetel>& catalogue) {
  std::string_view fields[4];  // name, quantity, comment, and one too many
  size_t count = SplitFields(line, fields);
  if (count < 2) return false;
  NevIndex<Tetel>::Talalat entry = catalogue.Lookup(fields[0]);  // marked: a service
  if (entry._elem == nullptr || count != (entry._marked ? 3u : 2u)) return false;
  const std::string_view& last = fields[count - 1];
  bool nothing_after_last_field = last.data() + last.size() + 1 == line.data() + line.size();
  return nothing_after_last_field && IsPlainNumber(fields[1]);
}

// Whether the stored item lines of a cart are exactly what the writer writes for the cart
// read from them.
bool IsWrittenKosar(std::string_view sorok, const NevIndex<Tetel>& catalogue) {
  if (sorok.empty()) return true;
  if (!sorok.ends_with('\n')) return false;  // the writer ends every line
  SorOlvaso lines(sorok);
  std::string_view line;
  while (lines.Next(line))
    if (!IsWrittenItemLine(line, catalogue)) return false;
  return true;
}

// Whether an order is still the lines the file holds and they are in the writer's form.
bool KeepsWrittenLines(const Rendeles& rendeles, const NevIndex<Tetel>& catalogue) {
  return rendeles.HasTaroltKosar() && IsWrittenKosar(rendeles.GetTaroltSorok(), catalogue);
}

// Whether an order line, split into `fields` of which `count` were there, is exactly what the
// writer writes for the order read from it, given that `item_count` item lines followed it
// and whether the line had a line end.
bool IsWrittenOrderLine(std::string_view line, std::span<const std::string_view> fields,
                        size_t count, int item_count, bool line_ended) {
  if (!line_ended || count != 4 || fields[3].size() != 1) return false;
  bool nothing_after_last_field = fields[3].data() + 2 == line.data() + line.size();
  return nothing_after_last_field && IsPlainNumber(fields[0]) && IsPlainNumber(fields[2]) &&
         ParseInt(fields[2]) == item_count;
}

void WriteOrderLine(Rendeles& rendeles, std::string& text) {
  char postazas = rendeles.GetPostazas();
  AppendField(text, rendeles.GetID());
  AppendField(text, rendeles.GetFelhasznalo().Name());
  AppendField(text, rendeles.GetKosarSize());
  AppendField(text, std::string_view(&postazas, 1));
  text.push_back('\n');
}

void WriteKosar(const Lista<Tetel*>& kosar, std::string& text) {
  for (Iterator<Tetel*> entry = kosar.Begin(); entry != kosar.End(); ++entry) {
    AppendField(text, (*entry)->Name());
    AppendField(text, (*entry)->GetQuantity());
    if ((*entry)->IsService()) AppendField(text, (*entry)->GetComment());
    text.push_back('\n');
  }
}

std::string ReadDataFile(const char* name, int exit_status) {
  std::optional<std::string> text = ReadFile(name);
  if (!text) {
    std::cout << "Hianyzik a " << name << "!\n";
    std::exit(exit_status);
  }
  return std::move(*text);
}

}  // namespace

Menu::Menu(Felhasznalo* felhasznalo, Lista<Felhasznalo*> felhasznalok)
    : _felhasznalo(felhasznalo),
      _tetelek(new Lista<Tetel*>),
      _kategoriak(new Kategoriak),
      _maxid(0) {
  std::cout << "\nUdv " << _felhasznalo->GetName() << "!\n";
  _felhasznalok = felhasznalok;
  LoadTetelData();
  LoadRendelesData();
  WriteMainMenu();
  SaveRendelesData();
  // Input ran out before the customer chose to leave: end the last prompt's line.
  if (InputEnded(std::cin)) std::cout << '\n';
}

Menu::~Menu() {
  for (Iterator<Rendeles*> it = _osszesrendelesek.Begin(); it != _osszesrendelesek.End(); ++it)
    delete *it;
  ClearTetelek(*_tetelek);
  delete _tetelek;
  delete _kategoriak;
}

void Menu::WriteMainMenu() {
  for (;;) {
    std::cout << "\n=== Menu ===\n"
                 "1. Uj rendeles\n"
                 "2. Korabbi rendelesek\n"
                 "0. Kilepes\n";
    std::optional<std::string> v =
        AskWord(std::cin, std::cout, "Valasztas (1/2/0): ", [](const std::string& w) {
          return w == "0" || w == "1" || w == "2";
        });
    if (!v || *v == "0") return;
    if (*v == "1") {
      AddRendeles();
    } else {
      ModifyRendeles();
    }
    if (InputEnded(std::cin)) return;
  }
}

void Menu::AddRendeles() {
  LoadTetelData();
  _maxid = AddSaturated(_maxid, 1);
  Rendeles* rendeles = new Rendeles(_maxid, *_felhasznalo, _tetelek, false, _kategoriak);
  // An order left unfinished because input ended counts as dropped.
  if (rendeles->GetTorol() || InputEnded(std::cin)) {
    delete rendeles;
    return;
  }
  _rendelesek.InsertLast(rendeles);
  _osszesrendelesek.InsertLast(rendeles);
  SaveTetelData();
}

void Menu::ModifyRendeles() {
  if (_rendelesek.Size() == 0) return;
  LoadTetelData();
  int listed = 0;
  for (Iterator<Rendeles*> it = _rendelesek.Begin(); it != _rendelesek.End(); ++it)
    std::cout << ++listed << " - Azonosito: " << (*it)->GetID() << ";\n";
  std::optional<int> index = AskNumber(
      std::cin, std::cout, "Valasszon rendeles indexet (irjon 0-t visszavonashoz): ", 0, listed);
  // Not `index && *index > 0`: the compiler may test an empty optional's value before its
  // flag, which is harmless but makes memcheck report a jump on an uninitialised value.
  int chosen_index = index.value_or(0);
  if (chosen_index > 0) {
    Iterator<Rendeles*> chosen = _rendelesek.Begin();
    for (int i = 1; i < chosen_index; ++i) ++chosen;
    ReopenRendeles(chosen);
  }
  SaveTetelData();
}

void Menu::ReopenRendeles(Iterator<Rendeles*> chosen) {
  Rendeles* rendeles = *chosen;
  if (rendeles->GetPostazas() == 't') {
    std::cout << "A rendelest mar teljesitettuk, nem modosithato.";
    return;
  }
  rendeles->Edit(false);
  if (!rendeles->GetTorol()) return;
  // A dropped order no longer holds its goods: they go back on the shelf.
  rendeles->ReturnStock();
  _rendelesek.Remove(chosen);
  RemoveFromAll(rendeles);
  delete rendeles;
}

void Menu::RemoveFromAll(Rendeles* rendeles) {
  for (Iterator<Rendeles*> it = _osszesrendelesek.Begin(); it != _osszesrendelesek.End(); ++it) {
    if (*it == rendeles) {
      _osszesrendelesek.Remove(it);
      return;
    }
  }
}

void Menu::LoadTetelData() {
  ClearTetelek(*_tetelek);
  _kategoriak->clear();
  ParseTetelData(ReadDataFile(kCatalogueFile, 2), *_tetelek, *_kategoriak);
}

void Menu::SaveTetelData() {
  ReplaceFile(kCatalogueFile, [this](Kimenet& out) { WriteTetelData(*_tetelek, out); });
}

void Menu::LoadRendelesData() {
  ParseRendelesData(ReadDataFile(kOrdersFile, 3), _felhasznalok, _tetelek, _kategoriak,
                    _osszesrendelesek);
  const std::string& name = _felhasznalo->Name();
  for (Iterator<Rendeles*> it = _osszesrendelesek.Begin(); it != _osszesrendelesek.End(); ++it) {
    if ((*it)->GetID() > _maxid) _maxid = (*it)->GetID();
    if ((*it)->GetFelhasznalo().Name() == name) _rendelesek.InsertLast(*it);
  }
}

void Menu::SaveRendelesData() {
  ReplaceFile(kOrdersFile,
              [this](Kimenet& out) { WriteRendelesData(_osszesrendelesek, *_tetelek, out); });
}

void ClearTetelek(Lista<Tetel*>& tetelek) {
  for (Iterator<Tetel*> it = tetelek.Begin(); it != tetelek.End(); ++it) delete *it;
  tetelek.Clear();
}

void ParseTetelData(std::string_view text, Lista<Tetel*>& tetelek, Kategoriak& kategoriak) {
  SorOlvaso lines(text);
  std::string_view line;
  while (lines.Next(line)) {
    std::string_view fields[5];  // type tag, name, category, price, stock
    SplitFields(line, fields);
    InsertCategory(kategoriak, fields[2]);
    if (fields[0] == "t") {
      tetelek.InsertLast(new Termek(std::string(fields[1]), std::string(fields[2]),
                                    ParseInt(fields[3]), ParseInt(fields[4])));
    } else if (fields[0] == "sz") {
      tetelek.InsertLast(new Szolgaltatas(std::string(fields[1]), std::string(fields[2]),
                                          ParseInt(fields[3]), ParseInt(fields[4]), ""));
    }
  }
}

std::string FormatTetelData(const Lista<Tetel*>& tetelek) {
  return CollectText([&](Kimenet& out) { WriteTetelData(tetelek, out); });
}

void WriteTetelData(const Lista<Tetel*>& tetelek, Kimenet& out) {
  std::string& text = out.Text();
  for (Iterator<Tetel*> it = tetelek.Begin(); it != tetelek.End(); ++it) {
    const Tetel& entry = **it;
    AppendField(text, entry.GetT());
    AppendField(text, entry.Name());
    AppendField(text, entry.Category());
    AppendField(text, entry.GetValue());
    AppendField(text, entry.GetQuantity());
    text.push_back('\n');
    out.Spill();
  }
}

void ParseRendelesData(std::string text, const Lista<Felhasznalo*>& felhasznalok,
                       Lista<Tetel*>* tetelek, Kategoriak* kategoriak,
                       Lista<Rendeles*>& rendelesek) {
  auto fajl = std::make_shared<const std::string>(std::move(text));
  NevIndex<Felhasznalo> users(felhasznalok);
  SorOlvaso lines(*fajl);
  std::string_view line;
  while (lines.Next(line)) {
    std::string_view order[5];  // identifier, user name, item count, delivery mode, one too many
    size_t fields = SplitFields(line, order);
    if (fields == 0) continue;  // not an order line at all
    int id = ParseInt(order[0]);
    const Felhasznalo* user = users.Find(order[1]);
    Rendeles* rendeles = user != nullptr
                             ? new Rendeles(id, *user, tetelek, true, kategoriak)
                             : new Rendeles(id, Felhasznalo(std::string(order[1]), "", "", "", ""),
                                            tetelek, true, kategoriak);
    if (!order[3].empty()) rendeles->SetPostazas(order[3][0]);
    const char* item_lines = lines.Rest().data();
    bool line_ended = item_lines == line.data() + line.size() + 1;
    int count = lines.Skip(ParseInt(order[2]));
    bool as_written =
        line.size() < UINT32_MAX && IsWrittenOrderLine(line, order, fields, count, line_ended);
    if (count > 0 || as_written) {
      size_t length = static_cast<size_t>(lines.Rest().data() - item_lines);
      uint32_t fejlec = as_written ? static_cast<uint32_t>(line.size() + 1) : 0;
      rendeles->SetTaroltKosar({fajl, std::string_view(item_lines, length), count, fejlec});
    }
    rendelesek.InsertLast(rendeles);
  }
}

std::string FormatRendelesData(const Lista<Rendeles*>& rendelesek, const Lista<Tetel*>& tetelek) {
  return CollectText([&](Kimenet& out) { WriteRendelesData(rendelesek, tetelek, out); });
}

void WriteRendelesData(const Lista<Rendeles*>& rendelesek, const Lista<Tetel*>& tetelek,
                       Kimenet& out) {
  NevIndex<Tetel> catalogue(tetelek, IsService);
  TetelKereso find = [&catalogue](std::string_view name) { return catalogue.Find(name); };
  std::string& text = out.Text();
  for (Iterator<Rendeles*> it = rendelesek.Begin(); it != rendelesek.End(); ++it) {
    Rendeles& rendeles = **it;
    // From here on the order keeps its stored lines only when they can be copied.
    if (!KeepsWrittenLines(rendeles, catalogue)) rendeles.ReadTaroltKosar(find);
    if (std::string_view stored = rendeles.GetTaroltFejlec(); !stored.empty())
      text.append(stored);
    else
      WriteOrderLine(rendeles, text);
    if (rendeles.HasTaroltKosar())
      text.append(rendeles.GetTaroltSorok());
    else
      WriteKosar(*rendeles.GetKosar(), text);
    out.Spill();
  }
}
