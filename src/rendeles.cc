/*
 * Keeps an order's cart and the stock of the catalogue in step while the customer edits the order
 * on the console. Adding an entry takes its quantity from the catalogue; deleting it, or
 * ReturnStock for the whole cart, gives it back. A cart may start as stored lines, which
 * ReadTaroltKosar turns into entries through ReadKosar without touching the stock. Total,
 * WriteCart and the editing steps read _kosar directly, so the methods that lead to them make that
 * conversion first.
 */
#include "rendeles.h"

#include <algorithm>
#include <iostream>
#include <iterator>
#include <optional>
#include <vector>

#include "konzol.h"
#include "nevindex.h"

// Digits from the lowest up, on the magnitude, so that the most negative value prints too.
std::ostream& operator<<(std::ostream& os, Osszeg total) {
  __extension__ using Elojeltelen = unsigned __int128;
  Elojeltelen magnitude = total._value < 0 ? -static_cast<Elojeltelen>(total._value)
                                           : static_cast<Elojeltelen>(total._value);
  // The largest magnitude, 2^127, has 39 digits, which leaves one place for the sign.
  char digits[40];
  char* first = std::end(digits);
  // The body runs once even for zero, so that 0 prints as a digit and not as nothing.
  do {
    *--first = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (total._value < 0) *--first = '-';
  return os.write(first, std::end(digits) - first);
}

Rendeles::Rendeles(int id, const Felhasznalo& f, Lista<Tetel*>* tetelek, bool l,
                   Kategoriak* kategoriak)
    : _id(id),
      _felhasznalo(f),
      _tetelek(tetelek),
      _kategoriak(kategoriak),
      _postazas('h'),
      _torol(false) {
  // The editor runs inside the constructor, so each member it uses has to be initialised above.
  if (!l) Edit(false);
}

// Frees the entries but gives no stock back: where the quantities should return to the catalogue,
// ReturnStock has to run before this.
Rendeles::~Rendeles() {
  for (Iterator<Tetel*> it = _kosar.Begin(); it != _kosar.End(); ++it) delete *it;
}

Osszeg Rendeles::GetValue() {
  ReadTaroltKosar();
  return Total();
}

void Rendeles::ReadTaroltKosar() {
  // Leaving here spares the index below, which would otherwise be built on each call, even for a
  // cart already read.
  if (!HasTaroltKosar()) return;
  // One index for the whole cart: a large cart would walk the catalogue once per line.
  NevIndex<Tetel> catalogue(*_tetelek);
  ReadTaroltKosar([&catalogue](std::string_view name) { return catalogue.Find(name); });
}

void Rendeles::ReadTaroltKosar(const TetelKereso& find) {
  if (!_tarolt._fajl) return;
  // The stored lines are taken out of the order before they are read, because ReadKosar adds
  // entries through AddTetel, which calls ReadTaroltKosar again; with _fajl null that call returns
  // at once instead of starting over. The local copy also keeps the text alive that the lines lie
  // in.
  TaroltKosar tarolt = std::move(_tarolt);
  // Moving empties only the shared pointer; the view, the line count and the header length would
  // stay behind without this.
  _tarolt = {};
  SorOlvaso lines(tarolt._sorok);
  ReadKosar(lines, tarolt._db, find, *this);
}

Osszeg Rendeles::Total() const {
  Osszeg total;
  // The price is widened before the multiplication, as a product of two ints can need 62 bits and
  // would overflow int.
  for (Iterator<Tetel*> it = _kosar.Begin(); it != _kosar.End(); ++it)
    total += static_cast<long long>((*it)->GetValue()) * (*it)->GetQuantity();
  return total;
}

void Rendeles::Edit(bool) {
  ReadTaroltKosar();
  // The empty choice matches none of the branches and gives 2, so the loop starts with nothing
  // changed.
  int result = SelectFunction("");
  while (result > 1 && !InputEnded(std::cin)) {
    WriteScreen();
    std::cout << "Valasztas (1/2/3/4/0): ";
    std::optional<std::string> choice = ReadWord(std::cin);
    if (!choice) return;
    result = SelectFunction(*choice);
  }
}

// Unknown input also gives 2, which shows the screen again. Both 4 and 0 end the editor; only
// _torol tells them apart afterwards.
int Rendeles::SelectFunction(std::string f) {
  ReadTaroltKosar();
  if (f == "1") {
    AddItem();
  } else if (f == "2") {
    DeleteItem();
  } else if (f == "3") {
    ChooseDelivery();
  } else if (f == "4") {
    return 0;
  } else if (f == "0") {
    // Dropping sets only the flag: the cart keeps its entries and the catalogue stays reduced
    // until ReturnStock is called.
    _torol = true;
    return 0;
  }
  return 2;
}

// The cart keeps its entries and quantities, so a second call would give the same stock back
// again.
void Rendeles::ReturnStock() {
  ReadTaroltKosar();
  NevIndex<Tetel> catalogue(*_tetelek);
  for (Iterator<Tetel*> it = _kosar.Begin(); it != _kosar.End(); ++it)
    GiveBack(**it, catalogue.Find((*it)->GetName()));
}

void Rendeles::WriteContent(std::ostream& out) {
  ReadTaroltKosar();
  WriteCart(out);
}

void Rendeles::WriteCart(std::ostream& out) const {
  out << (_kosar.Size() == 0 ? "A kosar ures.\n" : "A kosar tartalma:\n");
  // Numbers count from 1 in cart order, and DeleteItem relies on the same numbering.
  int number = 0;
  for (Iterator<Tetel*> it = _kosar.Begin(); it != _kosar.End(); ++it) {
    const Tetel& entry = **it;
    out << ++number << " - Nev: " << entry.GetName() << "; Kategoria: " << entry.GetCategory()
        << "; Egysegar: " << entry.GetValue() << "; Darabszam: " << entry.GetQuantity() << ';';
    if (entry.IsService()) out << "\nMegjegyzes: " << entry.GetComment();
    out << '\n';
  }
  out << "Atvetel: " << _postazas << '\n' << "Teljes osszeg: " << Total() << '\n';
}

void Rendeles::WriteScreen() const {
  std::cout << "\n=== Rendeles ===\n";
  WriteCart(std::cout);
  std::cout << "================\n"
               "1. Tetel hozzaadasa\n"
               "2. Tetel torlese\n"
               "3. Atvetel kivalasztasa\n"
               "4. Rendeles leadasa\n"
               "0. Vissza a menube (Rendeles torlese)\n";
}

void Rendeles::AddItem() {
  const std::string* category = ChooseCategory();
  if (category == nullptr) return;
  Tetel* entry = ChooseItem(*category);
  if (entry == nullptr || !(entry->IsProduct() || entry->IsService())) return;
  // A negative stock admits only 0, like an empty one.
  std::optional<int> quantity =
      AskNumber(std::cin, std::cout, "Darabszam (irjon 0-t visszavonashoz): ", 0,
                std::max(0, entry->GetQuantity()));
  // Ended input and a typed 0 both cancel here, before any stock has moved.
  if (quantity.value_or(0) == 0) return;
  if (entry->IsProduct()) {
    AddProduct(*entry, *quantity);
  } else {
    AddService(*entry, *quantity);
  }
}

const std::string* Rendeles::ChooseCategory() const {
  std::cout << "================\nKategoria lista:\n";
  int categories = 0;
  for (const std::string& category : *_kategoriak)
    std::cout << ++categories << " - " << category << '\n';
  // With no category the range 1 to 0 would hold no valid answer, so nothing is asked.
  if (categories == 0) return nullptr;
  std::optional<int> chosen =
      AskNumber(std::cin, std::cout, "Valasszon kategoriat az index beirasaval: ", 1, categories);
  if (!chosen) return nullptr;
  // The set is walked in the order it was printed, so number 3 is two steps from the start. The
  // pointer leads into the set and lasts as long as that name stays there.
  return &*std::next(_kategoriak->begin(), *chosen - 1);
}

Tetel* Rendeles::ChooseItem(const std::string& category) const {
  std::cout << "================\nTetel lista:\n";
  // Numbers count only the entries of this category: if the second and fifth of the catalogue
  // match, they show as 1 and 2, and choice 2 is listed[1], the fifth.
  std::vector<Tetel*> listed;
  for (Iterator<Tetel*> it = _tetelek->Begin(); it != _tetelek->End(); ++it) {
    Tetel* entry = *it;
    if (entry->GetCategory() != category) continue;
    listed.push_back(entry);
    std::cout << listed.size() << " - Nev: " << entry->GetName()
              << "; Egysegar: " << entry->GetValue() << "; Darabszam: " << entry->GetQuantity()
              << '\n';
  }
  if (listed.empty()) return nullptr;
  std::optional<int> chosen =
      AskNumber(std::cin, std::cout, "Valasszon tetelt az index beirasaval: ", 1,
                static_cast<int>(listed.size()));
  if (!chosen) return nullptr;
  return listed[*chosen - 1];
}

// Products of the same name share one cart entry, whatever their category or price.
void Rendeles::AddProduct(Tetel& entry, int quantity) {
  // AddItem has limited the quantity to the stock, so this does not go below zero: from a stock of
  // 5, ordering 3 leaves 2 here and puts 3 in the cart.
  entry.SetQuantity(entry.GetQuantity() - quantity);
  for (Iterator<Tetel*> it = _kosar.Begin(); it != _kosar.End(); ++it) {
    if ((*it)->GetName() == entry.GetName()) {
      (*it)->SetQuantity(AddSaturated((*it)->GetQuantity(), quantity));
      return;
    }
  }
  Termek* product = new Termek(entry);
  // In the cart the quantity is the amount ordered, not the catalogue's stock, so it is set after
  // the copy.
  product->SetQuantity(quantity);
  _kosar.InsertLast(product);
}

// Every service ordered is an entry of its own, with its comment.
void Rendeles::AddService(Tetel& entry, int quantity) {
  std::optional<std::string> comment =
      AskWord(std::cin, std::cout, "Megjegyzes (pl. melyik termekekhez lesz): ", FitsDataField);
  // The comment is asked for before the stock is lowered, so that input ending here leaves both
  // cart and catalogue as they were.
  if (!comment) return;
  Szolgaltatas* service = new Szolgaltatas(entry, *comment);
  entry.SetQuantity(entry.GetQuantity() - quantity);
  service->SetQuantity(quantity);
  _kosar.InsertLast(service);
}

void Rendeles::DeleteItem() {
  if (_kosar.Size() == 0) return;
  std::optional<int> index =
      AskNumber(std::cin, std::cout,
                "Valasszon torlendo tetelt az index beirasaval (irjon 0-t visszavonashoz): ", 0,
                _kosar.Size());
  if (index.value_or(0) == 0) return;
  Iterator<Tetel*> it = _kosar.Begin();
  for (int i = 1; i < *index; ++i) ++it;
  // Remove hands the entry over to this method. Its name and quantity are still needed to return
  // the stock, so the delete comes last.
  Tetel* entry = _kosar.Remove(it);
  GiveBack(*entry, FindCatalogueEntry(entry->GetName()));
  delete entry;
}

void Rendeles::ChooseDelivery() {
  std::optional<char> mode =
      AskChar(std::cin, std::cout,
              "Helyben vagy postazva keri? (h/p): ", [](char c) { return c == 'h' || c == 'p'; });
  // SetPostazas also discards the stored order line, which would still hold the old mode.
  if (mode) SetPostazas(*mode);
}

// A walk is enough for the single entry that DeleteItem returns; ReturnStock handles a whole cart
// and builds an index instead.
Tetel* Rendeles::FindCatalogueEntry(std::string_view name) const {
  for (Iterator<Tetel*> it = _tetelek->Begin(); it != _tetelek->End(); ++it)
    if ((*it)->GetName() == name) return *it;
  return nullptr;
}

// An entry whose name the catalogue no longer has gives its stock to nothing.
void Rendeles::GiveBack(const Tetel& cart_entry, Tetel* catalogue_entry) {
  if (catalogue_entry != nullptr)
    catalogue_entry->SetQuantity(
        AddSaturated(catalogue_entry->GetQuantity(), cart_entry.GetQuantity()));
}

namespace {

// An item the catalogue lacks is a service only when `own_comment`, the third field of its own
// line, is there and not empty: a comment carried over from the line before would make its
// kind depend on the lines around it, and change once the cart is written.
Tetel* MakeKosarTetel(std::string_view name, std::string_view quantity, std::string_view comment,
                      bool own_comment, const Tetel* catalogue_entry) {
  Tetel* entry;
  if (catalogue_entry == nullptr) {
    // Without a catalogue entry there is no category or price; the price of 0 adds nothing to the
    // total.
    if (!own_comment)
      entry = new Termek(std::string(name), "", 0, 0);
    else
      entry = new Szolgaltatas(std::string(name), "", 0, 0, std::string(comment));
  } else if (catalogue_entry->IsService()) {
    // The catalogue decides the kind here, so a service takes the comment even when it was carried
    // over from an earlier line.
    entry = new Szolgaltatas(*catalogue_entry, std::string(comment));
  } else {
    entry = new Termek(*catalogue_entry);
  }
  // Replaces the stock figure of a copied entry with the ordered quantity. The catalogue entry
  // itself is not lowered.
  entry->SetQuantity(ParseInt(quantity));
  return entry;
}

}  // namespace

void ReadKosar(SorOlvaso& lines, int count, const TetelKereso& find, Rendeles& rendeles) {
  // Name, quantity and comment start empty for the order; a field that a line lacks keeps the
  // value it had after the line before.
  std::string_view item[3];
  std::string_view line;
  // The count is tested first, so no line beyond the order's own is taken from the reader.
  for (int i = 0; i < count && lines.Next(line); ++i) {
    // After `A;2;x;` the line `B;5;` leaves item as B, 5, x with own_comment false: B gets the
    // comment x if the catalogue has it as a service, and becomes a product if the catalogue lacks
    // it.
    bool own_comment = SplitFields(line, item) == 3 && !item[2].empty();
    rendeles.AddTetel(MakeKosarTetel(item[0], item[1], item[2], own_comment, find(item[0])));
  }
}
