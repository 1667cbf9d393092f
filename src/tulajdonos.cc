#include "tulajdonos.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <span>
#include <sstream>

#include "boltadat.h"
#include "ellenorzes.h"
#include "folyamat.h"
#include "jelszo.h"
#include "kiiras.h"
#include "konzol.h"
#include "parancssor.h"
#include "szerkesztes.h"
#include "tablazat.h"

namespace {

constexpr const char* kProgram = "drumbelek-bolt";

// Declared ahead because Futtato takes a Parancs, while Parancs itself holds a Futtato.
struct Parancs;
using Futtato = int (*)(const Argumentumok&, const Parancs&);

// One command of the program.
struct Parancs {
  const char* _nev;
  const char* _hasznalat;  // what follows the command's name in a usage line
  const char* _leiras;     // what it does, for --help; lines end with a line end
  // In kParancsok the first inner list holds the options asked for with Has, the second those read
  // with Value.
  OpcioLeiras _opciok;
  // RunParancs enforces both limits before the call, and the commands index _szavak without
  // testing its size, so lowering a minimum means changing the function too. SIZE_MAX stands for
  // no upper limit.
  size_t _legalabb;    // words besides the options, at least
  size_t _legfeljebb;  // and at most
  Futtato _futtat;
};

// Returns the status as well as printing, so a command can end with `return WrongUse(...)`. `why`
// comes without a line end.
int WrongUse(const Parancs& parancs, const std::string& why) {
  std::cerr << why << "\nHasznalat: " << kProgram << ' ' << parancs._nev << ' '
            << parancs._hasznalat << '\n';
  return kHibasHasznalat;
}

// Goes through the stream operator so that a sum in a table cell reads the same as one printed
// straight to std::cout.
std::string Text(Osszeg osszeg) {
  std::ostringstream text;
  text << osszeg;
  return std::move(text).str();
}

// An order's identifier, or any int the command line gives.
std::optional<int> ParseInt32(const std::string& word, long long least = INT_MIN) {
  // No number reads as one below every bound: testing an empty optional's value before its
  // flag, as the compiler may, is harmless but makes memcheck report a jump on it.
  long long value = ParseWholeNumber(word).value_or(LLONG_MIN);
  if (value < least || value > INT_MAX) return std::nullopt;
  return static_cast<int>(value);
}

std::optional<int> ParseNonNegative(const std::string& word) {
  // Any sign is refused, even where the value would fit: "+5" and "-0" give nothing.
  // ParseStockChange relies on a sign meaning a move and not an amount.
  if (word.starts_with('+') || word.starts_with('-')) return std::nullopt;
  return ParseInt32(word, 0);
}

// Not the opposite of fulfilled: a letter other than h, p and t is neither, and Sales tests for
// 't' separately for that reason.
bool IsOpen(char postazas) { return postazas == 'h' || postazas == 'p'; }

Tetel* FindTetel(Lista<Tetel*>& tetelek, const std::string& name) {
  for (Iterator<Tetel*> it = tetelek.Begin(); it != tetelek.End(); ++it)
    if ((*it)->GetName() == name) return *it;
  return nullptr;
}

// The orders of one identifier among `rendelesek`, in their order.
std::vector<Rendeles*> OrdersWithId(const std::vector<Rendeles*>& rendelesek, int id) {
  std::vector<Rendeles*> found;
  for (Rendeles* rendeles : rendelesek)
    if (rendeles->GetID() == id) found.push_back(rendeles);
  return found;
}

// Adds the line end itself, so `why` comes without one, unlike the texts of WhyNotFulfillable.
// Callers return this before altering anything or calling Changed.
Valasz Refused(std::string why) { return {kElutasitva, "", std::move(why) + "\n"}; }

// --- rendelesek ---

// One order's row of the listing, with its identifier and total.
struct RendelesSor {
  int _id;
  Osszeg _total;
  std::vector<std::string> _cells;
};

RendelesSor OrderRow(BoltAdat& bolt, Rendeles& rendeles) {
  bolt.Kosar(rendeles);
  Osszeg total = rendeles.GetValue();
  return {rendeles.GetID(),
          total,
          {std::to_string(rendeles.GetID()), rendeles.GetFelhasznalo().GetName(),
           std::string(1, rendeles.GetPostazas()), std::to_string(rendeles.GetKosarSize()),
           Text(total)}};
}

// The orders are walked twice, one object at a time, so that a large file's listing is never
// held whole: once to measure the columns and to see whether the identifiers come in order,
// once to write the rows. Only a listing out of order is held, to be sorted. A customer is
// someone with an account, or with orders of an account since removed: the first walk tells.
int ListOrders(const Argumentumok& args, const Parancs&) {
  const std::string* vevo = args.Value("--vevo");
  BoltAdat bolt;
  if (int status = ReadShop(kRendelesAdat | (vevo != nullptr ? kFelhasznaloAdat : 0u), bolt))
    return status;
  auto listed = [&args, vevo](Rendeles& rendeles) {
    return (args.Has("--mind") || IsOpen(rendeles.GetPostazas())) &&
           (vevo == nullptr || rendeles.GetFelhasznalo().GetName() == *vevo);
  };
  Tablazat table({"Azonosito", "Vevo", "Atvetel", "Tetelek", "Osszeg"},
                 {true, false, false, true, true});
  size_t count = 0;
  Osszeg sum;
  bool in_order = true;
  int last_id = 0;
  bool vevo_named = false;  // by an order, of any mode
  bolt.ForEachRendeles([&](Rendeles& rendeles) {
    vevo_named = vevo_named || (vevo != nullptr && rendeles.GetFelhasznalo().GetName() == *vevo);
    if (!listed(rendeles)) return true;
    RendelesSor row = OrderRow(bolt, rendeles);
    in_order = in_order && (count == 0 || row._id >= last_id);
    last_id = row._id;
    ++count;
    sum += row._total;
    table.Measure(row._cells);
    return true;
  });
  if (vevo != nullptr && !vevo_named && FindFelhasznalo(bolt.GetFelhasznalok(), *vevo) == nullptr) {
    std::cerr << "Nincs ilyen vevo: " << *vevo << '\n';
    return kElutasitva;
  }
  bool tsv = args.Has("--tsv");
  table.WriteHeader(std::cout, tsv);
  std::vector<RendelesSor> held;
  bolt.ForEachRendeles([&](Rendeles& rendeles) {
    if (!listed(rendeles)) return true;
    RendelesSor row = OrderRow(bolt, rendeles);
    if (in_order)
      table.WriteRow(std::cout, row._cells, tsv);
    else
      held.push_back(std::move(row));
    return true;
  });
  std::stable_sort(held.begin(), held.end(),
                   [](const RendelesSor& a, const RendelesSor& b) { return a._id < b._id; });
  for (const RendelesSor& row : held) table.WriteRow(std::cout, row._cells, tsv);
  if (!tsv) std::cout << "Osszesen: " << count << " rendeles, " << sum << '\n';
  return kKesz;
}

// --- rendeles ---

void WriteCustomer(const Lista<Felhasznalo*>& felhasznalok, const std::string& name) {
  const Felhasznalo* vevo = FindFelhasznalo(felhasznalok, name);
  if (vevo == nullptr) {
    std::cout << "A vevonek nincs fiokja.\n";
    return;
  }
  std::cout << "Email: " << ForTerminal(vevo->GetEmail())
            << "\nCim: " << ForTerminal(vevo->GetAddress())
            << "\nTelefonszam: " << ForTerminal(vevo->GetPhone()) << '\n';
}

int ShowOrder(const Argumentumok& args, const Parancs& parancs) {
  std::optional<int> id = ParseInt32(args._szavak[0]);
  if (!id) return WrongUse(parancs, "Nem azonosito: " + args._szavak[0]);
  BoltAdat bolt;
  if (int status = ReadShop(kFelhasznaloAdat | kRendelesAdat, bolt)) return status;
  // Identifiers are unique unless the file was edited so; then every order of it is shown.
  size_t shown = 0;
  bolt.ForEachRendeles([&](Rendeles& rendeles) {
    if (rendeles.GetID() != *id) return true;
    bolt.Kosar(rendeles);
    std::cout << (shown++ > 0 ? "\n" : "") << "Azonosito: " << *id
              << "\nVevo: " << ForTerminal(rendeles.GetFelhasznalo().GetName()) << '\n';
    std::ostringstream content;  // as the desk shows it, but for names and comments
    rendeles.WriteContent(content);
    std::cout << LinesForTerminal(std::move(content).str());
    WriteCustomer(bolt.GetFelhasznalok(), rendeles.GetFelhasznalo().GetName());
    return true;
  });
  if (shown == 0) {
    std::cerr << "Nincs ilyen rendeles: " << *id << '\n';
    return kElutasitva;
  }
  return kKesz;
}

// --- teljesit ---

// Why the order `id` cannot be marked fulfilled; empty when it can.
std::string WhyNotFulfillable(const std::vector<Rendeles*>& found, int id) {
  // The tests go in this order because the last one reads found[0], which needs a list that is not
  // empty. Each text ends its own line, since Fulfil strings several together.
  if (found.empty()) return "Nincs ilyen rendeles: " + std::to_string(id) + "\n";
  if (found.size() > 1)
    return "Tobb rendelesnek is ez az azonositoja: " + std::to_string(id) +
           " (a szerkeszt paranccsal javithato)\n";
  if (found[0]->GetPostazas() == 't')
    return "Mar teljesitett rendeles: " + std::to_string(id) + "\n";
  return "";
}

int Fulfil(const Argumentumok& args, const Parancs& parancs) {
  std::vector<int> ids;
  for (const std::string& word : args._szavak) {
    std::optional<int> id = ParseInt32(word);
    if (!id) return WrongUse(parancs, "Nem azonosito: " + word);
    if (std::find(ids.begin(), ids.end(), *id) == ids.end()) ids.push_back(*id);
  }
  return ChangeShop(kRendelesAdat, [&ids](BoltTartalom& adat) {
    Valasz valasz;
    std::vector<Rendeles*> marked;
    const std::vector<Rendeles*> of_ids = adat.RendelesekOf(ids);
    for (int id : ids) {
      std::vector<Rendeles*> found = OrdersWithId(of_ids, id);
      valasz._hiba += WhyNotFulfillable(found, id);
      if (!found.empty()) marked.push_back(found[0]);
    }
    if (!valasz._hiba.empty()) {
      valasz._status = kElutasitva;
      return valasz;
    }
    for (Rendeles* rendeles : marked) {
      rendeles->SetPostazas('t');
      valasz._kimenet += "Teljesitve: " + std::to_string(rendeles->GetID()) + "\n";
    }
    adat.Changed(kRendelesAdat);
    return valasz;
  });
}

// --- keszlet, ar, uj-tetel ---

Tablazat CatalogueTable() {
  // AddCatalogueRow fills its cells in this column order, so the two must change together. The
  // last two columns, price and stock, are aligned to the right.
  return Tablazat({"Fajta", "Nev", "Kategoria", "Egysegar", "Keszlet"},
                  {false, false, false, true, true});
}

void AddCatalogueRow(Tablazat& table, const Tetel& tetel) {
  table.AddRow({tetel.GetT(), tetel.GetName(), tetel.GetCategory(),
                std::to_string(tetel.GetValue()), std::to_string(tetel.GetQuantity())});
}

int ListCatalogue(const Argumentumok& args) {
  BoltAdat bolt;
  if (int status = ReadShop(kTetelAdat, bolt)) return status;
  Tablazat table = CatalogueTable();
  Lista<Tetel*>& tetelek = bolt.GetTetelek();
  if (args._szavak.empty()) {
    for (Iterator<Tetel*> it = tetelek.Begin(); it != tetelek.End(); ++it)
      AddCatalogueRow(table, **it);
  } else if (const Tetel* tetel = FindTetel(tetelek, args._szavak[0])) {
    AddCatalogueRow(table, *tetel);
  } else {
    std::cerr << "Nincs ilyen tetel: " << args._szavak[0] << '\n';
    return kElutasitva;
  }
  table.Write(std::cout, args.Has("--tsv"));
  return kKesz;
}

// A stock change as the command line writes it: +N or -N moves the stock, N sets it.
struct KeszletValtozas {
  // Whether _value is added to the stock or replaces it.
  bool _move;
  int _value;
};

std::optional<KeszletValtozas> ParseStockChange(const std::string& word) {
  // The sign decides the meaning: "+5" gives {true, 5}, "-3" gives {true, -3} and "12" gives
  // {false, 12}. A negative stock therefore cannot be set directly, as "-3" is a move.
  bool move = word.starts_with('+') || word.starts_with('-');
  std::optional<int> value = move ? ParseInt32(word) : ParseNonNegative(word);
  if (!value) return std::nullopt;
  return KeszletValtozas{move, *value};
}

int Stock(const Argumentumok& args, const Parancs& parancs) {
  if (args._szavak.size() < 2) return ListCatalogue(args);
  if (args.Has("--tsv")) return WrongUse(parancs, "A --tsv csak a listahoz valo.");
  const std::string& name = args._szavak[0];
  std::optional<KeszletValtozas> change = ParseStockChange(args._szavak[1]);
  if (!change) return WrongUse(parancs, "Nem keszletvaltozas: " + args._szavak[1]);
  return ChangeShop(kTetelAdat, [&name, &change](BoltTartalom& adat) {
    Tetel* tetel = FindTetel(adat.Tetelek(), name);
    if (tetel == nullptr) return Refused("Nincs ilyen tetel: " + name);
    int before = tetel->GetQuantity();
    tetel->SetQuantity(change->_move ? AddSaturated(before, change->_value) : change->_value);
    adat.Changed(kTetelAdat);
    return Valasz{kKesz,
                  name + " keszlete: " + std::to_string(before) + " -> " +
                      std::to_string(tetel->GetQuantity()) + "\n",
                  ""};
  });
}

// A new catalogue entry of the kind `t` ("t" or "sz"), stock 0 when not given.
Tetel* NewTetel(const std::string& t, const std::string& name, const std::string& category,
                int price, int stock) {
  // Any tag but "sz" makes a product, so the caller must have settled the tag: AddTetel checks the
  // word, and SetPrice passes on that of an existing entry. The caller owns the result until a
  // list takes it.
  if (t == "sz") return new Szolgaltatas(name, category, price, stock, "");
  return new Termek(name, category, price, stock);
}

int SetPrice(const Argumentumok& args, const Parancs& parancs) {
  const std::string& name = args._szavak[0];
  std::optional<int> price = ParseNonNegative(args._szavak[1]);
  if (!price) return WrongUse(parancs, "Nem ar: " + args._szavak[1]);
  return ChangeShop(kTetelAdat, [&name, &price](BoltTartalom& adat) {
    for (Iterator<Tetel*> it = adat.Tetelek().Begin(); it != adat.Tetelek().End(); ++it) {
      Tetel* before = *it;
      if (before->GetName() != name) continue;
      *it = NewTetel(before->GetT(), name, before->GetCategory(), *price, before->GetQuantity());
      std::string said = name + " egysegara: " + std::to_string(before->GetValue()) + " -> " +
                         std::to_string(*price) + "\n";
      delete before;
      adat.Changed(kTetelAdat);
      return Valasz{kKesz, said, ""};
    }
    return Refused("Nincs ilyen tetel: " + name);
  });
}

// Why `text` cannot be the field `what` of a new entry; empty when it can.
std::string WhyNotStorable(const std::string& what, const std::string& text) {
  if (text.empty()) return "Ures " + what + ".\n";
  // A text of exactly kMaxFieldLength bytes is not what the message complains of; it speaks of
  // longer ones.
  if (!FitsDataField(text))
    return "A " + what + " nem tarolhato: ';', vezerlo karakter vagy " +
           std::to_string(kMaxFieldLength) + " bajtnal hosszabb.\n";
  return "";
}

int AddTetel(const Argumentumok& args, const Parancs& parancs) {
  const std::vector<std::string>& w = args._szavak;
  if (w[0] != "t" && w[0] != "sz") return WrongUse(parancs, "A fajta t vagy sz lehet: " + w[0]);
  std::optional<int> price = ParseNonNegative(w[3]);
  if (!price) return WrongUse(parancs, "Nem ar: " + w[3]);
  std::optional<int> stock = ParseNonNegative(w[4]);
  if (!stock) return WrongUse(parancs, "Nem keszlet: " + w[4]);
  std::string refused = WhyNotStorable("nev", w[1]) + WhyNotStorable("kategoria", w[2]);
  if (!refused.empty()) {
    std::cerr << refused;
    return kElutasitva;
  }
  return ChangeShop(kTetelAdat, [&w, &price, &stock](BoltTartalom& adat) {
    // A second entry of a name would never be found by it.
    if (FindTetel(adat.Tetelek(), w[1]) != nullptr)
      return Refused("Mar van ilyen nevu tetel: " + w[1]);
    adat.Tetelek().InsertLast(NewTetel(w[0], w[1], w[2], *price, *stock));
    adat.Changed(kTetelAdat);
    return Valasz{kKesz, "Uj tetel: " + w[1] + "\n", ""};
  });
}

// --- jelszo ---

// Why `password` cannot be stored; empty when it can. The desk reads a password as one word.
std::string WhyNotPassword(const std::string& password) {
  // The cast matters: isspace is undefined for a negative char, which bytes above 127 can be.
  if (password.empty() || std::any_of(password.begin(), password.end(), [](char c) {
        return std::isspace(static_cast<unsigned char>(c)) != 0;
      }))
    return "A jelszo nem lehet ures, es szokoz sem lehet benne.";
  // These texts have no line end, unlike those of WhyNotStorable; AskNewPassword adds it.
  if (!IsHashablePassword(password)) return "A jelszoban nem lehet NUL bajt.";
  return "";
}

// The new password: at a terminal asked twice, not echoed; otherwise one line of input, of which
// as much is kept as the desk keeps of a word.
// Nothing, after a message, when none came or the two differ.
std::optional<std::string> AskNewPassword() {
  std::optional<std::string> password;
  if (isatty(STDIN_FILENO)) {
    std::cerr << "Uj jelszo: ";
    password = ReadSecretWord(std::cin, std::cerr);
    std::optional<std::string> again;
    if (password) {
      // What was typed ahead, the rest of the first line included, must not answer the second
      // prompt: it is there for the owner to type the password once more.
      DiscardTypeAhead(std::cin);
      std::cerr << "Uj jelszo meg egyszer: ";
      again = ReadSecretWord(std::cin, std::cerr);
    }
    if (password && again && *password != *again) {
      std::cerr << "A ket jelszo nem egyezik.\n";
      return std::nullopt;
    }
    if (!again) password.reset();
  } else {
    password = ReadLine(std::cin);  // as much of it as the desk keeps of a word
  }
  if (!password) {
    std::cerr << "Nem kaptunk jelszot.\n";
    return std::nullopt;
  }
  if (std::string why = WhyNotPassword(*password); !why.empty()) {
    std::cerr << why << '\n';
    return std::nullopt;
  }
  return password;
}

int SetPassword(const Argumentumok& args, const Parancs&) {
  const std::string& name = args._szavak[0];
  {
    BoltAdat bolt;
    if (int status = ReadShop(kFelhasznaloAdat, bolt)) return status;
    if (FindFelhasznalo(bolt.GetFelhasznalok(), name) == nullptr) {
      std::cerr << "Nincs ilyen felhasznalo: " << name << '\n';
      return kElutasitva;
    }
  }
  std::optional<std::string> password = AskNewPassword();
  if (!password) return kElutasitva;
  // Hashed before the lock: hashing takes long on purpose.
  std::string hash = HashPassword(*password);
  return ChangeShop(kFelhasznaloAdat, [&name, &hash](BoltTartalom& adat) {
    Lista<Felhasznalo*>& felhasznalok = adat.Felhasznalok();
    for (Iterator<Felhasznalo*> it = felhasznalok.Begin(); it != felhasznalok.End(); ++it) {
      Felhasznalo* before = *it;
      if (before->GetName() != name) continue;
      *it =
          new Felhasznalo(name, hash, before->GetEmail(), before->GetAddress(), before->GetPhone());
      delete before;
      adat.Changed(kFelhasznaloAdat);
      return Valasz{kKesz, "Jelszo beallitva: " + name + "\n", ""};
    }
    return Refused("Nincs ilyen felhasznalo: " + name);  // removed meanwhile
  });
}

// --- forgalom ---

// What the orders hold of one item: quantities and values, in open and in fulfilled orders.
struct Forgalom {
  // The _db sums add up quantities, the _ertek sums quantity times unit price: 3 pieces at 200 in
  // an open order add 3 and 600 to the first two.
  Osszeg _nyitott_db, _nyitott_ertek, _teljesitett_db, _teljesitett_ertek;

  void Add(const Tetel& entry, bool open) {
    // Widened before the multiplication: 100000 pieces at 50000 make 5000000000, more than a
    // 32-bit int holds.
    long long quantity = entry.GetQuantity();
    (open ? _nyitott_db : _teljesitett_db) += quantity;
    (open ? _nyitott_ertek : _teljesitett_ertek) += quantity * entry.GetValue();
  }
  void Add(const Forgalom& other) {
    _nyitott_db += other._nyitott_db;
    _nyitott_ertek += other._nyitott_ertek;
    _teljesitett_db += other._teljesitett_db;
    _teljesitett_ertek += other._teljesitett_ertek;
  }
  // The cells follow the column order of the table in Sales, name first.
  std::vector<std::string> Row(const std::string& name) const {
    return {name, Text(_nyitott_db), Text(_nyitott_ertek), Text(_teljesitett_db),
            Text(_teljesitett_ertek)};
  }
};

int Sales(const Argumentumok& args, const Parancs&) {
  BoltAdat bolt;
  if (int status = ReadShop(kRendelesAdat, bolt)) return status;
  std::vector<std::string> names;  // every name once, where the catalogue has it first
  std::map<std::string, Forgalom, std::less<>> sales;
  Lista<Tetel*>& tetelek = bolt.GetTetelek();
  for (Iterator<Tetel*> it = tetelek.Begin(); it != tetelek.End(); ++it)
    if (sales.try_emplace((*it)->GetName()).second) names.push_back((*it)->GetName());
  bolt.ForEachRendeles([&bolt, &sales](Rendeles& rendeles) {
    char postazas = rendeles.GetPostazas();
    if (!IsOpen(postazas) && postazas != 't') return true;
    Lista<Tetel*>& kosar = bolt.Kosar(rendeles);
    for (Iterator<Tetel*> entry = kosar.Begin(); entry != kosar.End(); ++entry)
      if (auto found = sales.find((*entry)->GetName()); found != sales.end())
        found->second.Add(**entry, IsOpen(postazas));
    return true;
  });
  Tablazat table({"Nev", "Nyitott db", "Nyitott ertek", "Teljesitett db", "Teljesitett ertek"},
                 {false, true, true, true, true});
  Forgalom total;
  for (const std::string& name : names) {
    table.AddRow(sales[name].Row(name));
    total.Add(sales[name]);
  }
  bool tsv = args.Has("--tsv");
  if (!tsv) table.AddRow(total.Row("Osszesen"));
  table.Write(std::cout, tsv);
  return kKesz;
}

// --- szerkeszt, zar, uj-bolt ---

int Edit(const Argumentumok& args, const Parancs& parancs) {
  const std::string& name = args._szavak[0];
  // EditDataFile expects one of the shop's data files, so any other name stops here as wrong use.
  // Its exit status is passed on unchanged.
  if (!IsDataFileName(name)) return WrongUse(parancs, "Nem adatfajl: " + name);
  return EditDataFile(name);
}

int RunLocked(const Argumentumok& args, const Parancs&) {
  Futas futas;
  int status = WithShopLocked([&args, &futas] {
    // Its end is waited for whatever signal comes: the lock must outlast it.
    futas = RunCommand(args._szavak, {SIGINT, SIGTERM, SIGHUP});
    return futas.ShellStatus();
  });
  if (futas._exec_hiba != 0)
    std::cerr << "A parancs nem indithato: " << args._szavak[0] << " ("
              << std::strerror(futas._exec_hiba) << ")\n";
  return status;
}

int NewShop(const Argumentumok& args, const Parancs&) {
  // RunParancs has already changed directory, so "." and a relative name are both taken from the
  // directory given with -C.
  return MakeEmptyShop(args._szavak.empty() ? "." : args._szavak[0]);
}

const Parancs kParancsok[] = {
    {"rendelesek",
     "[--mind] [--vevo NEV] [--tsv]",
     "A nyitott (h vagy p) rendelesek azonosito szerint: azonosito, vevo, atvetel, a tetelek\n"
     "szama es az osszeg; a vegen a darabszamuk es az osszeguk. --mind: a teljesitettek (t)\n"
     "is; --vevo NEV: csak NEV rendelesei; --tsv: fejlec es tabulatorral elvalasztott\n"
     "mezok, osszesito sor nelkul.\n",
     {{"--mind", "--tsv"}, {"--vevo"}},
     0,
     0,
     ListOrders},
    {"rendeles",
     "ID",
     "Egy rendeles egeszben: a tetelei, ahogy a rendelo program mutatja, az atvetel, az\n"
     "osszeg, es a vevo e-mail cime, postai cime es telefonszama.\n",
     {},
     1,
     1,
     ShowOrder},
    {"teljesit",
     "ID...",
     "A rendeleseket teljesitettnek jeloli (t), mindet egy valtozasban. Ha egy azonosito\n"
     "ismeretlen vagy mar teljesitett, semmi sem valtozik.\n",
     {},
     1,
     SIZE_MAX,
     Fulfil},
    {"keszlet",
     "[NEV [+N|-N|N]] [--tsv]",
     "NEV nelkul a katalogus a keszlettel (fajta, nev, kategoria, egysegar, keszlet).\n"
     "NEV-vel az elso ilyen nevu tetel: +N noveli, -N csokkenti a keszletet, N beallitja;\n"
     "valtozas nelkul megmutatja. --tsv: fejlec es tabulatorral elvalasztott mezok.\n",
     {{"--tsv"}, {}},
     0,
     2,
     Stock},
    {"ar", "NEV AR", "Az elso NEV nevu tetel egysegarat AR-ra allitja.\n", {}, 2, 2, SetPrice},
    {"uj-tetel",
     "t|sz NEV KATEGORIA AR KESZLET",
     "Uj tetel a katalogus vegere: t termek, sz szolgaltatas. Olyan nevet, amely mar\n"
     "szerepel a katalogusban, es ';'-t, vezerlo karaktert vagy 1024 bajtnal hosszabb\n"
     "mezot nem fogad el.\n",
     {},
     5,
     5,
     AddTetel},
    {"jelszo",
     "NEV",
     "Uj jelszo NEV fiokjanak. Terminalon ketszer kerdezi, rejtve; egyebkent egy sort\n"
     "olvas a szabvanyos bemenetrol.\n",
     {},
     1,
     1,
     SetPassword},
    {"forgalom",
     "[--tsv]",
     "Minden katalogusbeli nevre, a katalogus sorrendjeben: a nyitott es a teljesitett\n"
     "rendelesekben levo darabszam es ertek, a vegen az osszesen. --tsv: fejlec es\n"
     "tabulatorral elvalasztott mezok, osszesito sor nelkul.\n",
     {{"--tsv"}, {}},
     0,
     0,
     Sales},
    {"szerkeszt",
     "FAJL",
     "Kezi szerkesztes: FAJL (felhasznalok.dat, tetelek.dat vagy rendelesek.dat) masolatan\n"
     "fut a $VISUAL, a $EDITOR vagy a vi, zar nelkul; utana soronkent ellenorzi, es a zar\n"
     "alatt telepiti. Ha a fajl kozben valtozott, a modositast rekordonkent es mezonkent\n"
     "vezeti at ra; ahol ugyanazt mas is modositotta, friss masolatot kinal. A valaszok: i\n"
     "vagy n.\n",
     {},
     1,
     1,
     Edit},
    {"zar",
     "-- PARANCS [ARG...]",
     "PARANCS futtatasa (shell nelkul) a bolt zarja alatt; a kilepesi kod a parancse.\n",
     {},
     1,
     SIZE_MAX,
     RunLocked},
    {"uj-bolt",
     "[MAPPA]",
     "Ures bolt MAPPA-ban, vagy az aktualis mappaban: a mappa, ha meg nincs, a harom ures\n"
     "adatfajl es a zarfajl (mentes.zar). Olyan mappat, amelyben mar van ezek kozul\n"
     "barmelyik, elutasit.\n",
     {},
     0,
     1,
     NewShop},
};

// Names must match in full; no abbreviation is accepted. The pointer leads into the constant table
// and stays valid for the whole run.
const Parancs* FindParancs(const std::string& name) {
  for (const Parancs& parancs : kParancsok)
    if (name == parancs._nev) return &parancs;
  return nullptr;
}

constexpr const char* kUsage = "Hasznalat: drumbelek-bolt [-C MAPPA] PARANCS [ARGUMENTUM...]";

// For errors found before a command is known; after that WrongUse shows the command's own usage
// line.
int WrongUseOfProgram(const std::string& why) {
  std::cerr << why << '\n' << kUsage << "\n(A parancsok: " << kProgram << " --help)\n";
  return kHibasHasznalat;
}

int WriteHelp() {
  std::cout << kProgram << ": a DRUMBELEK bolt tulajdonosanak programja.\n\n"
            << kUsage << "\n           " << kProgram << " PARANCS --help\n\nParancsok:\n";
  for (const Parancs& parancs : kParancsok)
    std::cout << "  " << parancs._nev << ' ' << parancs._hasznalat << '\n';
  std::cout << '\n' << kProgramKapcsolokSugo << '\n';
  std::cout << "Kilepesi kod: 0 kesz; 1 hibas hasznalat; 2 elutasitva (ismeretlen azonosito vagy\n"
               "nev, mar teljesitett rendeles, nem tarolhato mezo); 3 nincs mentve (utkozes egy\n"
               "masik futassal, sikertelen iras, a zar nem szerezheto meg); 4 hianyzik egy\n"
               "adatfajl.\n";
  return kKesz;
}

int WriteHelp(const Parancs& parancs) {
  // _leiras brings its own line ends, so nothing follows it.
  std::cout << "Hasznalat: " << kProgram << ' ' << parancs._nev << ' ' << parancs._hasznalat
            << "\n\n"
            << parancs._leiras;
  return kKesz;
}

// The directories of -C are entered before the command runs; but uj-bolt without MAPPA makes
// the last of them, as `uj-bolt MAPPA` does, since a shop directory yet to be made cannot be
// entered.
int RunParancs(const Parancs& parancs, std::span<const std::string> words,
               std::span<const std::string> dirs) {
  if (AsksForHelp(words)) return WriteHelp(parancs);
  Argumentumok args;
  std::string error;
  if (!ParseArgumentumok(words, parancs._opciok, args, error)) return WrongUse(parancs, error);
  if (args._szavak.size() < parancs._legalabb) return WrongUse(parancs, "Hianyzik egy argumentum.");
  if (args._szavak.size() > parancs._legfeljebb) return WrongUse(parancs, "Tul sok argumentum.");
  if (parancs._futtat == NewShop && args._szavak.empty() && !dirs.empty()) {
    args._szavak.push_back(dirs.back());
    dirs = dirs.first(dirs.size() - 1);
  }
  if (!EnterMappak(dirs)) return kHianyzoFajl;
  return parancs._futtat(args, parancs);
}

}  // namespace

int RunTulajdonos(const std::vector<std::string>& args) {
  ProgramKapcsolok kapcsolok;
  std::string error;
  if (!ParseProgramKapcsolok(args, kapcsolok, error)) return WrongUseOfProgram(error);
  if (kapcsolok._help) return WriteHelp();
  if (kapcsolok._version) {
    std::cout << kProgram << ' ' << kVerzio << '\n';
    return kKesz;
  }
  size_t i = kapcsolok._tobbi;
  if (i == args.size()) return WrongUseOfProgram("Hianyzik a parancs.");
  const Parancs* parancs = FindParancs(args[i]);
  if (parancs == nullptr) return WrongUseOfProgram("Ismeretlen parancs: " + args[i]);
  return RunParancs(*parancs, std::span<const std::string>(args).subspan(i + 1), kapcsolok._mappak);
}
