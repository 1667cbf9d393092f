#include "dialogue_shop.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "fajl.h"
#include "fajlnevek.h"
#include "fuzz_support.h"
#include "mappa.h"

namespace {

// Passwords: vevo and Anna "titok", anna "alma", bela "korte"; cili has none and so can never
// log in, which keeps her orders out of every run's reach. The hashes come from runs of the
// program, since hashing is what makes a run slow.
constexpr std::string_view kUsers =
    "vevo;$y$j9T$wtz8pf3cMyNZ8ea991JAF1$pmiRhucZRLlq1.s51hLwbibNYdgWalumJtJbNxEAdi/;"
    "v@example.hu;Budapest;123;\n"
    "anna;$y$j9T$W9hE/wco/Oc4Bl7Fy6enZ1$xGyiRUS8yHDI7AdmpbKF/vGUy97ZUn4W9NndFjjSQA/;"
    "anna@pelda.hu;Fo utca 1;06301111111;\n"
    "bela;$y$j9T$T2GtGNr9UMUeYwtntTSOq0$jD2PmmdDQWHKxyIOcf6kwSCokE3YlCPoMkXJ/o2p7N5;"
    "bela@pelda.hu;Kis utca 2;06302222222;\n"
    "Anna;$y$j9T$IaiJHpBT2hUW0sEbqOqDD.$5K.Wm824BjJQZh1NUiCT625sTtj.VDOvSuM1nlKj1f0;"
    "anna@pelda.hu;Fo utca 1;06301234567;\n"
    "cili;;cili@pelda.hu;Hid utca 3;06303333333;\n";

// A name listed twice, stock of 0 and below 0, and a tag that makes a category without items.
constexpr std::string_view kCatalogue =
    "t;Dob;Hangszer;12000;5;\n"
    "t;Cintanyer;Hangszer;8000;3;\n"
    "t;Pergo;Hangszer;800;0;\n"
    "sz;Hangolas;Szerviz;3000;10;\n"
    "sz;Javitas;Szerviz;2000;-1;\n"
    "t;Dob;Masik;9000;2;\n"
    "T;Tej;Tejtermek;300;5;\n";

// Orders of every kind a customer meets: fulfilled, posted, empty, holding a product and a
// service the catalogue no longer sells, and orders of cili and of dora, who has no account
// (yet).
constexpr std::string_view kOrders =
    "1;anna;2;h;\nDob;1;\nHangolas;1;dobhoz;\n"
    "2;bela;1;p;\nCintanyer;1;\n"
    "3;anna;1;t;\nPergo;1;\n"
    "4;dora;2;h;\nDob;1;\nKarbantartas;1;evente;\n"
    "5;cili;1;h;\nHangolas;2;cilinek;\n"
    "6;anna;2;p;\nRegi;2;\nJavitas;1;gyorsan;\n"
    "8;vevo;0;h;\n"
    "9;Anna;1;h;\nDob;1;\n";

void WriteFile(const char* name, std::string_view content) {
  std::ofstream file(name, std::ios::binary | std::ios::trunc);
  file.write(content.data(), static_cast<std::streamsize>(content.size()));
  Require(file.good(), "the shop's files can be written");
}

std::string ReadShopFile(const char* name) {
  std::optional<std::string> content = ReadFile(name);
  Require(content.has_value(), "every data file is still there after a run");
  return std::move(*content);
}

// Every replacement renames its temporary file over the data file or removes it.
void RequireOnlyDataFiles() {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    names.insert(entry.path().filename().string());
  names.erase(kZarFile);  // the shop's lock file, made by the first lock, stays
  Require(names == std::set<std::string>{kUsersFile, kCatalogueFile, kOrdersFile},
          "no temporary file is left beside the data files");
}

// The users file keeps every account as it was, and gains at most the customer's own.
void CheckUsers(std::string_view users, const std::string& customer) {
  Require(users.starts_with(kUsers), "every account is written back as it was");
  std::vector<std::string_view> added = Lines(users.substr(kUsers.size()));
  Require(added.size() <= 1, "a run adds at most one account");
  if (added.empty()) return;
  std::vector<std::string_view> fields = Fields(added[0]);
  Require(IsWrittenLine(added[0], 5) && fields[0] == customer && fields[1].starts_with("$y$"),
          "a registered account is the customer's, with a hashed password");
}

// The catalogue's products and services in file order, without their stock.
std::vector<std::string> Offer(std::string_view catalogue) {
  std::vector<std::string> offer;
  for (std::string_view line : Lines(catalogue)) {
    std::vector<std::string_view> fields = Fields(line);
    if (fields.size() == 5 && (fields[0] == "t" || fields[0] == "sz"))
      offer.push_back(std::string(line.substr(0, line.size() - fields[4].size() - 1)));
  }
  return offer;
}

// One order of a written orders file: its order line's fields and its item lines.
struct OrderBlock {
  std::string_view id, user, mode;
  std::vector<std::string_view> items;
  std::string text;
};

std::vector<OrderBlock> Orders(std::string_view orders) {
  std::vector<OrderBlock> blocks;
  std::vector<std::string_view> lines = Lines(orders);
  for (size_t i = 0; i < lines.size();) {
    Require(IsWrittenLine(lines[i], 4), "the orders file is made of order lines");
    std::vector<std::string_view> fields = Fields(lines[i]);
    OrderBlock& block = blocks.emplace_back();
    block.id = fields[0];
    block.user = fields[1];
    block.mode = fields[3];
    block.text = std::string(lines[i]) + "\n";
    long long count = WrittenNumber(fields[2], -1);
    Require(count >= 0 && static_cast<size_t>(count) < lines.size() - i,
            "an order line announces the item lines that follow it");
    for (++i; count > 0; --count, ++i) {
      block.items.push_back(lines[i]);
      block.text += std::string(lines[i]) + "\n";
    }
  }
  return blocks;
}

bool Sells(const std::vector<std::string>& offer, std::string_view name) {
  for (const std::string& entry : offer)
    if (Fields(entry)[1] == name) return true;
  return false;
}

// New orders come last, are the customer's, hold only what the shop sells and get rising
// numbers above every stored one. Each was submitted with a "4" of its own (one left when
// input ended is dropped); a single-character answer can leave a "4" glued to it, so only the
// digits are counted.
void CheckNewOrders(const std::vector<OrderBlock>& added, const std::string& customer,
                    long long last_id, const std::vector<std::string>& offer,
                    std::string_view input) {
  Require(added.size() <= static_cast<size_t>(std::count(input.begin(), input.end(), '4')),
          "every new order kept was submitted");
  for (const OrderBlock& order : added) {
    Require(order.user == customer, "a new order is the customer's");
    long long id = WrittenNumber(order.id, 0);
    Require(id > last_id, "a new order's number is above every earlier one");
    last_id = id;
    Require(order.mode == "h" || order.mode == "p", "a new order is picked up or posted");
    for (std::string_view item : order.items)
      Require(Sells(offer, Fields(item)[0]), "a new order holds only what the shop sells");
  }
}

// Orders stay in file order; only the customer's own orders that are not yet fulfilled may be
// changed or dropped, and new ones follow them.
void CheckOrders(std::string_view orders, const std::string& customer,
                 const std::vector<std::string>& offer, std::string_view input) {
  std::vector<OrderBlock> before = Orders(kOrders);
  std::vector<OrderBlock> after = Orders(orders);
  size_t next = 0;
  long long last_id = 0;
  for (const OrderBlock& order : before) {
    last_id = std::max(last_id, WrittenNumber(order.id, 0));
    if (next < after.size() && after[next].text == order.text) {
      ++next;
      continue;
    }
    Require(order.user == customer && order.mode != "t",
            "an order the customer cannot change is written back as it was");
    if (next < after.size() && after[next].id == order.id && after[next].user == order.user) {
      Require(after[next].mode == "h" || after[next].mode == "p",
              "a changed order is picked up or posted");
      ++next;
    }
  }
  CheckNewOrders(std::vector<OrderBlock>(after.begin() + static_cast<long>(next), after.end()),
                 customer, last_id, offer, input);
}

using Holdings = std::map<std::string, long long, std::less<>>;

// For each name the shop sells: the stock of its entries plus the quantities in all orders.
Holdings HeldOf(std::string_view catalogue, std::string_view orders) {
  Holdings held;
  for (const std::string& entry : Offer(kCatalogue)) held[std::string(Fields(entry)[1])] = 0;
  for (std::string_view line : Lines(catalogue)) {
    std::vector<std::string_view> fields = Fields(line);
    if (fields.size() == 5 && (fields[0] == "t" || fields[0] == "sz"))
      held[std::string(fields[1])] += WrittenNumber(fields[4], 0);
  }
  for (const OrderBlock& order : Orders(orders)) {
    for (std::string_view item : order.items) {
      std::vector<std::string_view> fields = Fields(item);
      auto sold = held.find(fields[0]);
      if (sold != held.end()) sold->second += WrittenNumber(fields[1], 0);
    }
  }
  return held;
}

void RequireHashesHidden(std::string_view users, std::string_view output) {
  for (std::string_view line : Lines(users)) {
    std::vector<std::string_view> fields = Fields(line);
    if (fields.size() > 1 && fields[1].starts_with("$y$"))
      Require(output.find(fields[1]) == std::string_view::npos, "no password hash is printed");
  }
}

}  // namespace

void WriteShop() {
  WriteFile(kUsersFile, kUsers);
  WriteFile(kCatalogueFile, kCatalogue);
  WriteFile(kOrdersFile, kOrders);
}

void CheckShopAfterRun(std::string_view input, const std::string& customer,
                       std::string_view output) {
  RequireOnlyDataFiles();
  std::string users = ReadShopFile(kUsersFile);
  std::string catalogue = ReadShopFile(kCatalogueFile);
  std::string orders = ReadShopFile(kOrdersFile);
  RequireHashesHidden(users, output);
  if (customer.empty()) {
    RequireEqual(kUsers, users, "a run that ends in the dialogue leaves the users file");
    RequireEqual(kCatalogue, catalogue, "a run that ends in the dialogue leaves the catalogue");
    RequireEqual(kOrders, orders, "a run that ends in the dialogue leaves the orders");
    return;
  }
  CheckUsers(users, customer);
  std::vector<std::string> offer = Offer(kCatalogue);
  Require(Offer(catalogue) == offer, "the catalogue keeps its entries; only stock changes");
  CheckOrders(orders, customer, offer, input);
  Require(HeldOf(catalogue, orders) == HeldOf(kCatalogue, kOrders),
          "stock moves between catalogue and orders, none appears or vanishes");
}
