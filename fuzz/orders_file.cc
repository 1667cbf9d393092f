// Fuzz target of the orders file reader: any text loads without a crash or a leak, every order
// and cart entry is what the file's lines say, bound to the first user and catalogue entry of
// its name, and the writer writes the same whether the carts were read or are still kept as
// their lines. What the writer makes is a fixed point: it reads back into the same orders and
// is written again byte for byte, however far the input was from the writer's form.
//
// The input is "catalogue NUL users NUL orders" when it holds two NUL bytes, so that the name
// lookups meet shops of any size; otherwise it is the orders text of a small fixed shop.
//
// A line of four fields or more is never an item line: it ends the cart before it, whatever
// count the order line gave. A field that an item line lacks keeps its value from the line
// before in the same order.
//
// The map of the orders file, made in one scan, must agree with the full reader: the same
// highest identifier and number of orders, the same orders of a customer read from the ranges
// it gives, every order it calls written exactly what the writer writes for it, and the same
// text written back when only the ranges it calls not written are read and written again.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "felhasznalo.h"
#include "fuzz_support.h"
#include "lista.h"
#include "rendeles.h"
#include "rendelesfajl.h"
#include "rendelesterkep.h"
#include "tetel.h"
#include "tetelfajl.h"

namespace {

// Names that seeds and dictionary use; "Dob" is in the catalogue twice, the first one counts.
constexpr std::string_view kUsers = "anna;;;;;\nbela;;;;;\nvevo;;;;;\nAnna;;;;;\n";
constexpr std::string_view kCatalogue =
    "t;Dob;Hangszer;12000;5;\n"
    "t;Cintanyer;Hangszer;8000;3;\n"
    "t;Pergo;Hangszer;800;2;\n"
    "sz;Hangolas;Szerviz;3000;10;\n"
    "sz;Javitas;Szerviz;2000;2;\n"
    "t;Dob;Masik;9000;1;\n";

// Takes the text up to the first NUL off the front of `input`.
std::string_view TakePart(std::string_view& input) {
  size_t end = input.find('\0');
  std::string_view part = input.substr(0, end);
  input.remove_prefix(end + 1);
  return part;
}

// The users and the catalogue that orders are read against, released at the end.
class Shop {
 public:
  // Takes the shop off the front of `input` when it holds one, leaving the orders text.
  explicit Shop(std::string_view& input) {
    std::string_view catalogue = kCatalogue;
    std::string_view users = kUsers;
    if (input.find('\0', input.find('\0') + 1) != std::string_view::npos) {
      catalogue = TakePart(input);
      users = TakePart(input);
    }
    ParseFelhasznaloData(users, _users);
    ParseTetelData(catalogue, _catalogue, _categories);
  }
  ~Shop() {
    for (Iterator<Felhasznalo*> it = _users.Begin(); it != _users.End(); ++it) delete *it;
    ClearTetelek(_catalogue);
  }
  Shop(const Shop&) = delete;
  Shop& operator=(const Shop&) = delete;

  // Reads `text` into `orders`, as the program does at start.
  void Read(std::string_view text, Lista<Rendeles*>& orders) {
    ParseRendelesData(std::string(text), _users, &_catalogue, &_categories, orders);
  }
  // The orders file's text for `orders`, as the program writes it at the end.
  std::string Write(const Lista<Rendeles*>& orders) const {
    return FormatRendelesData(orders, _catalogue);
  }
  // The map of `text` for the customer `user`.
  RendelesTerkep Map(std::string_view text, std::string_view user,
                     std::optional<int> asked = std::nullopt) const {
    return RendelesTerkep(text, _catalogue, user, asked);
  }
  // Appends the order at `hely` of `text` to `orders`, read through the map.
  void ReadAt(std::string_view text, const RendelesHely& hely, Lista<Rendeles*>& orders) {
    ReadRendelesAt(text, hely, _users, &_catalogue, &_categories, orders);
  }
  // What the map makes of `text` written back: its ranges not in the writer's form read and
  // written again, the rest copied.
  std::string Slice(std::string_view text, const RendelesTerkep& terkep) {
    Szeletek szeletek(text);
    SliceRendelesData(text, terkep, _catalogue, szeletek);
    Require(szeletek.Size() == szeletek.Text().size(), "the slices know their length");
    return szeletek.Text();
  }
  // The same, with the order at `csere` replaced by `uj`.
  std::string Slice(std::string_view text, const RendelesTerkep& terkep, const Szakasz& csere,
                    std::string_view uj) {
    Szeletek szeletek(text);
    SliceRendelesData(text, terkep, _catalogue, &csere, uj, szeletek);
    return szeletek.Text();
  }
  // The first catalogue entry named `name`, or null.
  const Tetel* FirstNamed(std::string_view name) const {
    for (Iterator<Tetel*> it = _catalogue.Begin(); it != _catalogue.End(); ++it)
      if ((*it)->GetName() == name) return *it;
    return nullptr;
  }

 private:
  Lista<Felhasznalo*> _users;
  Lista<Tetel*> _catalogue;
  Kategoriak _categories;
};

// A cart entry takes type, category and price from the first catalogue entry of its name;
// without one it is priced 0 in no category.
void RequireBoundToCatalogue(const Shop& shop, Lista<Rendeles*>& orders) {
  for (Iterator<Rendeles*> order = orders.Begin(); order != orders.End(); ++order) {
    Lista<Tetel*>& cart = *(*order)->GetKosar();
    for (Iterator<Tetel*> it = cart.Begin(); it != cart.End(); ++it) {
      const Tetel* sold = shop.FirstNamed((*it)->GetName());
      bool bound = sold == nullptr ? (*it)->GetCategory().empty() && (*it)->GetValue() == 0
                                   : (*it)->GetT() == sold->GetT() &&
                                         (*it)->GetCategory() == sold->GetCategory() &&
                                         (*it)->GetValue() == sold->GetValue();
      Require(bound, "a cart entry is bound to the first catalogue entry of its name");
    }
  }
}

// Appends `field` so that no two lists of fields give the same text.
void AppendDescribed(std::string& text, std::string_view field) {
  text.append(std::to_string(field.size())).append(":").append(field);
}

// Every field of the orders as read, those of their users and cart entries included.
std::string Describe(Lista<Rendeles*>& orders) {
  std::string text;
  for (Iterator<Rendeles*> order = orders.Begin(); order != orders.End(); ++order) {
    Felhasznalo& user = (*order)->GetFelhasznalo();
    for (const std::string& field :
         {std::to_string((*order)->GetID()), user.GetName(), user.GetEmail(), user.GetAddress(),
          user.GetPhone(), std::string(1, (*order)->GetPostazas())})
      AppendDescribed(text, field);
    Lista<Tetel*>& cart = *(*order)->GetKosar();
    for (Iterator<Tetel*> it = cart.Begin(); it != cart.End(); ++it)
      for (const std::string& field : {(*it)->GetT(), (*it)->GetName(), (*it)->GetCategory(),
                                       std::to_string((*it)->GetValue()),
                                       std::to_string((*it)->GetQuantity()), (*it)->GetComment()})
        AppendDescribed(text, field);
    text.push_back('\n');
  }
  return text;
}

// The orders read from a text, described, and the text the writer makes of them.
struct Olvasat {
  std::string orders;
  std::string written;
};

// Reads `text` and writes what was read; every order is released. Carts kept as their lines
// must be written the same before and after they are read.
Olvasat ReadAndWrite(Shop& shop, std::string_view text) {
  Lista<Rendeles*> orders;
  shop.Read(text, orders);
  std::string written = shop.Write(orders);
  RequireBoundToCatalogue(shop, orders);
  RequireEqual(written, shop.Write(orders), "reading a cart does not change its lines");
  Olvasat read{Describe(orders), std::move(written)};
  for (Iterator<Rendeles*> it = orders.Begin(); it != orders.End(); ++it) delete *it;
  return read;
}

void AppendLine(std::string& text, std::initializer_list<std::string_view> fields) {
  for (std::string_view field : fields) text.append(field).push_back(';');
  text.push_back('\n');
}

// The item lines of one order, as written, from lines[next] on; `next` moves past them. A
// field that an item line lacks keeps its value from the line before (empty on the first);
// an item the catalogue lacks is a service when its own line has a comment.
std::string ExpectedItems(const Shop& shop, const std::vector<std::string_view>& lines,
                          size_t& next, int count, int& read) {
  std::string written;
  std::string_view item[3];  // name, quantity, comment
  for (read = 0; read < count && next < lines.size(); ++read) {
    std::vector<std::string_view> fields = Fields(lines[next]);
    if (fields.size() >= 4) break;  // the next order's line
    ++next;
    std::copy(fields.begin(), fields.end(), item);
    bool own_comment = fields.size() == 3 && !fields[2].empty();
    const Tetel* sold = shop.FirstNamed(item[0]);
    std::string quantity = std::to_string(AtoiValue(item[1]));
    if (sold != nullptr ? sold->GetT() == "sz" : own_comment)
      AppendLine(written, {item[0], quantity, item[2]});
    else
      AppendLine(written, {item[0], quantity});
  }
  return written;
}

// What the writer must make of the orders read from `text`, worked out from its lines alone.
std::string ExpectedWritten(const Shop& shop, std::string_view text) {
  std::string written;
  std::vector<std::string_view> lines = Lines(text);
  for (size_t next = 0; next < lines.size();) {
    std::vector<std::string_view> order = Fields(lines[next++]);
    if (order.empty()) continue;  // a line without ';' is no order
    order.resize(std::max<size_t>(order.size(), 4));
    std::string_view mode = order[3].empty() ? "h" : order[3].substr(0, 1);
    int read = 0;
    std::string items = ExpectedItems(shop, lines, next, AtoiValue(order[2]), read);
    AppendLine(written,
               {std::to_string(AtoiValue(order[0])), order[1], std::to_string(read), mode});
    written += items;
  }
  return written;
}

void DeleteAll(Lista<Rendeles*>& orders) {
  for (Iterator<Rendeles*> it = orders.Begin(); it != orders.End(); ++it) delete *it;
  orders.Clear();
}

// The map of `text` for `user` agrees with the full reader's `orders` of the same text, and
// with the text `written` that the writer made of them.
void RequireMapAgrees(Shop& shop, std::string_view text, Lista<Rendeles*>& orders,
                      const std::string& user, const std::string& written) {
  RendelesTerkep terkep = shop.Map(text, user);
  int highest = 0;
  std::vector<Rendeles*> own;
  for (Iterator<Rendeles*> it = orders.Begin(); it != orders.End(); ++it) {
    highest = std::max(highest, (*it)->GetID());
    if ((*it)->GetFelhasznalo().GetName() == user) own.push_back(*it);
  }
  Require(terkep.GetMaxID() == highest, "the map finds the highest identifier");
  if (orders.Size() > 0) {
    int asked = AddSaturated((*orders.Begin())->GetID(), 1);
    bool taken = false;
    for (Iterator<Rendeles*> it = orders.Begin(); it != orders.End(); ++it)
      taken = taken || (*it)->GetID() == asked;
    Require(shop.Map(text, user, asked).HasKeresett() == taken,
            "the map tells whether an identifier is taken");
  }
  Require(terkep.GetRendelesDb() == static_cast<size_t>(orders.Size()),
          "the map counts the orders");
  Require(terkep.GetSajat().size() == own.size(), "the map finds every order of the customer");
  Lista<Rendeles*> read;
  for (size_t i = 0; i < own.size(); ++i) {
    const RendelesHely& hely = terkep.GetSajat()[i];
    shop.ReadAt(text, hely, read);
    Require(read.Size() == static_cast<int>(i + 1), "a range of the map holds one order");
    Rendeles& from_map = **read.RBegin();
    std::string lines = FormatRendeles(from_map);
    RequireEqual(FormatRendeles(*own[i]), lines, "an order read from its range is the same");
    Require(from_map.GetID() == hely._id &&
                from_map.GetFelhasznalo().GetEmail() == own[i]->GetFelhasznalo().GetEmail(),
            "an order read from its range has the same identifier and user");
    if (hely._irott)
      RequireEqual(lines, text.substr(hely._szakasz._kezdet, hely._szakasz._hossz),
                   "an order in the writer's form is what the writer writes for it");
    RequireEqual(written, shop.Slice(text, terkep, hely._szakasz, lines),
                 "an order replaced by its own lines writes back what the writer writes");
    Lista<Rendeles*> others;
    for (Iterator<Rendeles*> it = orders.Begin(); it != orders.End(); ++it)
      if (*it != own[i]) others.InsertLast(*it);
    RequireEqual(shop.Write(others), shop.Slice(text, terkep, hely._szakasz, ""),
                 "an order dropped from its range is left out of what the writer writes");
    size_t first = 0;
    while (terkep.GetSajat()[first]._id != hely._id) ++first;
    Require(terkep.Find(hely._id) == &terkep.GetSajat()[first],
            "the map finds the first order of an identifier");
  }
  RequireBoundToCatalogue(shop, read);
  DeleteAll(read);
  RequireEqual(written, shop.Slice(text, terkep), "the map writes back what the writer writes");
  if (terkep.IsIrott()) RequireEqual(text, written, "a text in the writer's form stays itself");
}

// The map agrees with the full reader for the customers of the first and the last order, or
// for one of the fixed shop when there is none.
void RequireMapAgrees(Shop& shop, std::string_view text, const std::string& written) {
  Lista<Rendeles*> orders;
  shop.Read(text, orders);
  std::vector<std::string> users = {"anna"};
  if (orders.Size() > 0)
    users = {(*orders.Begin())->GetFelhasznalo().GetName(),
             (*orders.RBegin())->GetFelhasznalo().GetName()};
  for (const std::string& user : users) RequireMapAgrees(shop, text, orders, user, written);
  DeleteAll(orders);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = AsText(data, size);
  Shop shop(text);
  Olvasat first = ReadAndWrite(shop, text);
  RequireEqual(ExpectedWritten(shop, text), first.written,
               "the orders are what the file's lines say");
  RequireMapAgrees(shop, text, first.written);
  Olvasat again = ReadAndWrite(shop, first.written);
  RequireEqual(first.orders, again.orders, "the written orders read back into the same orders");
  RequireEqual(first.written, again.written, "the written orders are written again the same");
  return 0;
}
