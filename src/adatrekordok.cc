#include "adatrekordok.h"

#include <algorithm>
#include <cstdio>

#include "fajlnevek.h"
#include "sor.h"

namespace {

// A record's key when its line is no record of the file: its whole text, after a line end,
// which no line holds.
constexpr char kSorKulcs = '\n';

bool IsLineKey(std::string_view key) { return !key.empty() && key[0] == kSorKulcs; }

// A line's fields cut at each ';', and what follows the last one.
std::vector<std::string> CutLine(std::string_view line) {
  std::vector<std::string> fields;
  for (size_t semicolon; (semicolon = line.find(';')) != std::string_view::npos;) {
    fields.emplace_back(line.substr(0, semicolon));
    line.remove_prefix(semicolon + 1);
  }
  fields.emplace_back(line);
  return fields;
}

void AppendLine(std::string& text, const std::vector<std::string>& fields, size_t count) {
  for (size_t i = 0; i + 1 < count; ++i) {
    text += fields[i];
    text += ';';
  }
  text += fields[count - 1];
  text += '\n';
}

Rekord LineRecord(std::string_view line) {
  return {kSorKulcs + std::string(line), {std::string(line)}};
}

// One line one record, keyed by its field `key`.
std::vector<Rekord> SplitLines(std::string_view text, size_t key) {
  std::vector<Rekord> rekordok;
  SorOlvaso lines(text);
  for (std::string_view line; lines.Next(line);) {
    std::vector<std::string> fields = CutLine(line);
    if (fields.size() <= key + 1) {
      rekordok.push_back(LineRecord(line));
      continue;
    }
    std::string kulcs = fields[key];
    rekordok.push_back({std::move(kulcs), std::move(fields)});
  }
  return rekordok;
}

// An order line and its item lines, told apart as the desk reads them: as many lines as the
// order line counts, as long as none has four fields; the item lines are the last field.
std::vector<Rekord> SplitOrders(std::string_view text) {
  std::vector<Rekord> rekordok;
  SorOlvaso lines(text);
  int left = 0;
  for (std::string_view line; lines.Next(line);) {
    std::vector<std::string> fields = CutLine(line);
    if (left > 0 && fields.size() < 5) {
      std::string& items = rekordok.back()._mezok.back();
      items.append(line);
      items += '\n';
      --left;
      continue;
    }
    if (fields.size() < 2) {
      left = 0;
      rekordok.push_back(LineRecord(line));
      continue;
    }
    left = fields.size() > 3 ? std::max(ParseInt(fields[2]), 0) : 0;
    std::string kulcs = fields[0];
    fields.emplace_back();
    rekordok.push_back({std::move(kulcs), std::move(fields)});
  }
  return rekordok;
}

// The names of the fields of each file, and which one holds a password.
struct Formatum {
  std::vector<const char*> _mezonevek;
  int _titkos = -1;
};

const Formatum& FormatOf(std::string_view name) {
  static const Formatum users = {{"felhasznalonev", "jelszo", "e-mail", "cim", "telefon"}, 1};
  static const Formatum catalogue = {{"fajta", "nev", "kategoria", "egysegar", "keszlet"}};
  static const Formatum orders = {{"azonosito", "felhasznalo", "tetelek szama", "atvetel"}};
  if (name == kUsersFile) return users;
  if (name == kCatalogueFile) return catalogue;
  return orders;
}

bool IsOrders(std::string_view name) { return name == kOrdersFile; }

// How many of a record's fields are its (first) line's: all but the item lines of an order.
size_t LineFields(std::string_view name, const Rekord& rekord) {
  return rekord._mezok.size() - (IsOrders(name) && !IsLineKey(rekord._kulcs) ? 1 : 0);
}

std::string FieldName(std::string_view name, const Rekord& rekord, size_t field) {
  size_t line_fields = LineFields(name, rekord);
  if (field >= line_fields) return "tetelsorok";
  if (field + 1 == line_fields) return "a sor vege";
  const std::vector<const char*>& names = FormatOf(name)._mezonevek;
  if (field < names.size()) return names[field];
  return "a(z) " + std::to_string(field + 1) + ". mezo";
}

// `text` for a terminal: a control byte (also a C1 control of UTF-8) as \xHH, a line end
// between item lines as " | ".
std::string Printable(std::string_view text) {
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  std::string out;
  auto hex = [&out](unsigned char byte) {
    char code[5];
    std::snprintf(code, sizeof code, "\\x%02x", byte);
    out += code;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (byte == '\n') {
      out += " | ";
    } else if (byte < 32 || byte == 127) {
      hex(byte);
    } else if (byte == 0xc2 && next >= 0x80 && next <= 0x9f) {
      hex(byte);
      hex(next);
      ++i;
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out;
}

std::string ShownKey(std::string_view key) {
  if (!IsLineKey(key)) return Printable(key);
  return key.size() == 1 ? "ures sor" : "a(z) \"" + Printable(key.substr(1)) + "\" sor";
}

// The records of one side as the owner sees them: as the file holds them, but for a password.
std::string ShownRecords(std::string_view name, const std::vector<Rekord>& rekordok, bool in_base) {
  if (rekordok.empty()) return in_base ? "torolve" : "nincs";
  std::string shown;
  for (const Rekord& rekord : rekordok) {
    Rekord hidden = rekord;
    int secret = FormatOf(name)._titkos;
    if (secret >= 0 && !IsLineKey(rekord._kulcs) && hidden._mezok.size() > 1u + secret)
      hidden._mezok[secret] = "(jelszo)";
    if (!shown.empty()) shown += " | ";
    shown += Printable(JoinRecords(name, {hidden}));
  }
  return shown;
}

}  // namespace

std::vector<Rekord> SplitRecords(std::string_view name, std::string_view text) {
  if (name == kUsersFile) return SplitLines(text, 0);
  if (name == kCatalogueFile) return SplitLines(text, 1);
  return SplitOrders(text);
}

std::string JoinRecords(std::string_view name, const std::vector<Rekord>& rekordok) {
  std::string text;
  for (const Rekord& rekord : rekordok) {
    AppendLine(text, rekord._mezok, LineFields(name, rekord));
    if (LineFields(name, rekord) < rekord._mezok.size()) text += rekord._mezok.back();
  }
  return text;
}

int SummedField(std::string_view name) { return name == kCatalogueFile ? 4 : -1; }

std::vector<std::string> DescribeConflict(std::string_view name, const Utkozes& utkozes) {
  std::string key = ShownKey(utkozes._kulcs);
  if (utkozes._mezok.empty())
    return {key + ": a masolatban " + ShownRecords(name, utkozes._sajat, !utkozes._alap.empty()) +
            ", a fajlban most " + ShownRecords(name, utkozes._masik, !utkozes._alap.empty())};
  std::vector<std::string> lines;
  const Rekord& sajat = utkozes._sajat.at(0);
  const Rekord& masik = utkozes._masik.at(0);
  for (size_t field : utkozes._mezok) {
    std::string line = key + ": " + FieldName(name, sajat, field) + ": ";
    if (static_cast<int>(field) == FormatOf(name)._titkos)
      line += "a masolatban es a fajlban is megvaltozott";
    else
      line += "a masolatban " + Printable(sajat._mezok[field]) + ", a fajlban most " +
              Printable(masik._mezok[field]);
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string DescribeSum(std::string_view name, const Osszegzes& osszegzes) {
  // Appended, not added to a literal: the optimizer then sees a copy that may overlap.
  std::string move = osszegzes._mozgas > 0 ? "+" : "";
  move += std::to_string(osszegzes._mozgas);
  return ShownKey(osszegzes._kulcs) + ": a " + FormatOf(name)._mezonevek.at(osszegzes._mezo) + " " +
         std::to_string(osszegzes._eredmeny) + " lett (a masolatban " +
         std::to_string(osszegzes._sajat) + ", kozben a fajlban " + move + ")";
}
