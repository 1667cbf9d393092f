#include "rendelesfajl.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <span>
#include <utility>

#include "nevindex.h"
#include "sor.h"

namespace {

bool IsService(const Tetel& tetel) { return tetel.IsService(); }

// Whether an item line is exactly what the writer writes for the cart entry read from it.
// Such a line holds every field its entry is read from (a product reads no comment), so it
// reads the same whatever lines come before it; a line that lacks a field its entry needs is
// never in this form.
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
  AppendField(text, rendeles.GetFelhasznalo().GetName());
  AppendField(text, rendeles.GetKosarSize());
  AppendField(text, std::string_view(&postazas, 1));
  text.push_back('\n');
}

void WriteKosar(const Lista<Tetel*>& kosar, std::string& text) {
  for (Iterator<Tetel*> entry = kosar.Begin(); entry != kosar.End(); ++entry) {
    AppendField(text, (*entry)->GetName());
    AppendField(text, (*entry)->GetQuantity());
    if ((*entry)->IsService()) AppendField(text, (*entry)->GetComment());
    text.push_back('\n');
  }
}

// Whether a line has four fields or more, which no item line has: names, quantities and
// comments hold no ';'.
bool IsOrderLineShaped(std::string_view line) {
  size_t semicolon = 0;
  for (int i = 0; i < 4; ++i, ++semicolon)
    if ((semicolon = line.find(';', semicolon)) == std::string_view::npos) return false;
  return true;
}

// Moves past the next `count` item lines, or as many as come before the end or a line that
// cannot be an item line; returns how many that was.
int SkipItemLines(SorOlvaso& lines, int count) {
  int skipped = 0;
  std::string_view line;
  for (SorOlvaso next = lines; skipped < count && next.Next(line); lines = next) {
    if (IsOrderLineShaped(line)) break;
    ++skipped;
  }
  return skipped;
}

// Appends one order to `text`: copied where the file's lines are already what would be
// written, formatted otherwise.
void WriteRendeles(Rendeles& rendeles, const NevIndex<Tetel>& catalogue, const TetelKereso& find,
                   std::string& text) {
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
}

// The first order of `rendelesek` with the identifier and user of a reopened order.
Iterator<Rendeles*> FindReopened(const RendelesValtozas& change, Lista<Rendeles*>& rendelesek) {
  Iterator<Rendeles*> it = rendelesek.Begin();
  for (; it != rendelesek.End(); ++it)
    if ((*it)->GetID() == change._id && (*it)->GetFelhasznalo().GetName() == change._user) break;
  return it;
}

// Whether an order of `rendelesek` has the identifier `id`; `highest` is set to the highest one.
bool IsTaken(int id, const Lista<Rendeles*>& rendelesek, int& highest) {
  highest = 0;
  bool taken = false;
  for (Iterator<Rendeles*> it = rendelesek.Begin(); it != rendelesek.End(); ++it) {
    highest = std::max(highest, (*it)->GetID());
    taken = taken || (*it)->GetID() == id;
  }
  return taken;
}

void AppendNew(Rendeles* rendeles, Lista<Rendeles*>& rendelesek) {
  int highest = 0;
  if (IsTaken(rendeles->GetID(), rendelesek, highest)) rendeles->SetID(AddSaturated(highest, 1));
  rendelesek.InsertLast(rendeles);
}

}  // namespace

RendelesOlvaso::RendelesOlvaso(std::shared_ptr<const Szoveg> fajl,
                               const Lista<Felhasznalo*>& felhasznalok, Lista<Tetel*>* tetelek,
                               Kategoriak* kategoriak)
    : _fajl(std::move(fajl)),
      _users(felhasznalok),
      _tetelek(tetelek),
      _kategoriak(kategoriak),
      _lines(*_fajl) {}

std::unique_ptr<Rendeles> RendelesOlvaso::Next() {
  std::string_view line;
  std::string_view order[5];  // identifier, user name, item count, delivery mode, one too many
  size_t fields = 0;
  do {
    if (!_lines.Next(line)) return nullptr;
    fields = SplitFields(line, order);
  } while (fields == 0);  // not an order line at all
  int id = ParseInt(order[0]);
  const Felhasznalo* user = _users.Find(order[1]);
  auto rendeles =
      user != nullptr
          ? std::make_unique<Rendeles>(id, *user, _tetelek, true, _kategoriak)
          : std::make_unique<Rendeles>(id, Felhasznalo(std::string(order[1]), "", "", "", ""),
                                       _tetelek, true, _kategoriak);
  if (!order[3].empty()) rendeles->SetPostazas(order[3][0]);
  const char* item_lines = _lines.Rest().data();
  bool line_ended = item_lines == line.data() + line.size() + 1;
  int count = SkipItemLines(_lines, ParseInt(order[2]));
  bool as_written =
      line.size() < UINT32_MAX && IsWrittenOrderLine(line, order, fields, count, line_ended);
  if (count > 0 || as_written) {
    size_t length = static_cast<size_t>(_lines.Rest().data() - item_lines);
    uint32_t fejlec = as_written ? static_cast<uint32_t>(line.size() + 1) : 0;
    rendeles->SetTaroltKosar({_fajl, std::string_view(item_lines, length), count, fejlec});
  }
  return rendeles;
}

void ParseRendelesData(std::shared_ptr<const Szoveg> fajl, const Lista<Felhasznalo*>& felhasznalok,
                       Lista<Tetel*>* tetelek, Kategoriak* kategoriak,
                       Lista<Rendeles*>& rendelesek) {
  RendelesOlvaso olvaso(std::move(fajl), felhasznalok, tetelek, kategoriak);
  while (std::unique_ptr<Rendeles> rendeles = olvaso.Next())
    rendelesek.InsertLast(rendeles.release());
}

void ParseRendelesData(std::string text, const Lista<Felhasznalo*>& felhasznalok,
                       Lista<Tetel*>* tetelek, Kategoriak* kategoriak,
                       Lista<Rendeles*>& rendelesek) {
  ParseRendelesData(std::make_shared<const Szoveg>(std::move(text)), felhasznalok, tetelek,
                    kategoriak, rendelesek);
}

std::string FormatRendelesData(const Lista<Rendeles*>& rendelesek, const Lista<Tetel*>& tetelek) {
  return CollectText([&](Kimenet& out) { WriteRendelesData(rendelesek, tetelek, out); });
}

void WriteRendelesData(const Lista<Rendeles*>& rendelesek, const Lista<Tetel*>& tetelek,
                       Kimenet& out) {
  NevIndex<Tetel> catalogue(tetelek, IsService);
  TetelKereso find = [&catalogue](std::string_view name) { return catalogue.Find(name); };
  for (Iterator<Rendeles*> it = rendelesek.Begin(); it != rendelesek.End(); ++it) {
    WriteRendeles(**it, catalogue, find, out.Text());
    out.Spill();
  }
}
std::vector<std::string> FormatEachRendeles(const Lista<Rendeles*>& rendelesek,
                                            const Lista<Tetel*>& tetelek) {
  NevIndex<Tetel> catalogue(tetelek, IsService);
  TetelKereso find = [&catalogue](std::string_view name) { return catalogue.Find(name); };
  std::vector<std::string> texts;
  for (Iterator<Rendeles*> it = rendelesek.Begin(); it != rendelesek.End(); ++it)
    WriteRendeles(**it, catalogue, find, texts.emplace_back());
  return texts;
}

std::string FormatRendeles(Rendeles& rendeles) {
  const Lista<Tetel*>& kosar = *rendeles.GetKosar();
  std::string text;
  WriteOrderLine(rendeles, text);
  WriteKosar(kosar, text);
  return text;
}

void RestoreRendeles(Lista<Rendeles*>& rendelesek, Rendeles* rendeles, const std::string& text,
                     const Lista<Felhasznalo*>& felhasznalok, Lista<Tetel*>* tetelek,
                     Kategoriak* kategoriak) {
  Lista<Rendeles*> restored;
  ParseRendelesData(text, felhasznalok, tetelek, kategoriak, restored);
  Iterator<Rendeles*> it = rendelesek.Begin();
  while (it != rendelesek.End() && *it != rendeles) ++it;
  if (it != rendelesek.End() && restored.Size() > 0) {
    rendelesek.Insert(it, restored.RemoveFirst());
    rendelesek.Remove(it);
  }
  delete rendeles;
  for (Iterator<Rendeles*> extra = restored.Begin(); extra != restored.End(); ++extra)
    delete *extra;
}

bool LacksFreshID(const RendelesValtozas& change, const Lista<Rendeles*>& rendelesek) {
  int highest = 0;
  return change._fajta == RendelesValtozas::kUj &&
         IsTaken(change._rendeles->GetID(), rendelesek, highest) && highest == INT_MAX;
}

bool ApplyRendelesValtozas(const RendelesValtozas& change, Lista<Rendeles*>& rendelesek) {
  if (change._fajta == RendelesValtozas::kNincs) return true;
  if (change._fajta == RendelesValtozas::kUj) {
    AppendNew(change._rendeles, rendelesek);
    return true;
  }
  Iterator<Rendeles*> found = FindReopened(change, rendelesek);
  if (found == rendelesek.End() || FormatRendeles(**found) != change._eredeti) return false;
  if (change._fajta == RendelesValtozas::kModositott) rendelesek.Insert(found, change._rendeles);
  delete rendelesek.Remove(found);
  return true;
}
