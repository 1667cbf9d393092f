#ifndef DRUMBELEK_RENDELES_H_
#define DRUMBELEK_RENDELES_H_

// One order of one customer, and its editor on the console.

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <string_view>

#include "felhasznalo.h"
#include "lista.h"
#include "sor.h"
#include "szoveg.h"
#include "tetel.h"

// The category names of the catalogue, distinct, in byte order (searchable by string_view).
using Kategoriak = std::set<std::string, std::less<>>;

// The item lines of an order's cart as the orders file holds them, kept unread until the cart
// is needed, so that an order nobody looks at costs no cart entries. When they are already
// what the orders-file writer would write for that cart, the writer copies them, and the
// order's own line with them when that is in the writer's form too.
struct TaroltKosar {
  std::shared_ptr<const Szoveg> _fajl;  // the text that _sorok lies in
  std::string_view _sorok;              // whole lines, each with its line end
  int _db = 0;                          // the number of lines
  // The length of the order's line, which ends right before _sorok, when it is exactly what
  // the writer writes for the order as read; else 0.
  uint32_t _fejlec = 0;
};

// The exact total of a cart. A cart holds up to INT_MAX entries, each a product of two ints
// (at most 2^62 in size), so the sum needs up to 94 bits: it is kept in 128. Compares with
// plain integers and prints in decimal.
class Osszeg {
 public:
  Osszeg(long long value = 0) : _value(value) {}  // implicit: a small total is a number

  Osszeg& operator+=(Osszeg other) {
    _value += other._value;
    return *this;
  }
  friend bool operator==(Osszeg, Osszeg) = default;
  friend std::ostream& operator<<(std::ostream& os, Osszeg total);

 private:
  __extension__ using Egesz = __int128;

  Egesz _value;
};

// The catalogue entry of an item name, or null.
using TetelKereso = std::function<const Tetel*(std::string_view name)>;

// An order: identifier, a copy of the customer's record, the cart it owns, the delivery mode
// ('h' pick-up, 'p' post, 't' fulfilled by the shop) and whether the customer dropped it.
// The catalogue and the category set are borrowed from the main menu.
class Rendeles {
 public:
  // With `l` false the editor runs at once and the constructor returns when the order is
  // submitted or dropped; with `l` true nothing is shown.
  Rendeles(int id, const Felhasznalo& f, Lista<Tetel*>* tetelek, bool l, Kategoriak* kategoriak);
  ~Rendeles();
  Rendeles(const Rendeles&) = delete;
  Rendeles& operator=(const Rendeles&) = delete;

  int GetID() const { return _id; }
  // A new order takes another identifier when its own was taken by another run meanwhile.
  void SetID(int id) {
    _id = id;
    _tarolt._fejlec = 0;  // the stored order line says otherwise now
  }
  Felhasznalo& GetFelhasznalo() { return _felhasznalo; }
  Lista<Tetel*>* GetKosar() {
    ReadTaroltKosar();
    return &_kosar;
  }
  // Appends `t` to the cart as it is; the order owns it from now on.
  void AddTetel(Tetel* t) {
    ReadTaroltKosar();
    _kosar.InsertLast(t);
  }
  // Gives an order with an empty cart its cart as stored lines, read when first needed.
  void SetTaroltKosar(TaroltKosar kosar) { _tarolt = std::move(kosar); }
  // Whether the cart is still its stored lines, not read yet.
  bool HasTaroltKosar() const { return _tarolt._fajl != nullptr; }
  // The stored lines of a cart that has not been read yet; empty once it has.
  std::string_view GetTaroltSorok() const { return _tarolt._sorok; }
  // The order's line as the file holds it while it says what the order is; empty otherwise.
  std::string_view GetTaroltFejlec() const {
    return {_tarolt._sorok.data() - _tarolt._fejlec, _tarolt._fejlec};
  }
  // Turns stored lines into cart entries, each bound to the entry that `find` gives.
  void ReadTaroltKosar(const TetelKereso& find);
  // The number of cart entries, stored lines counted without reading them.
  int GetKosarSize() const { return HasTaroltKosar() ? _tarolt._db : _kosar.Size(); }
  char GetPostazas() const { return _postazas; }
  void SetPostazas(char postazas) {
    _postazas = postazas;
    _tarolt._fejlec = 0;  // the stored order line says otherwise now
  }
  // The total of the cart, exact however large the figures.
  Osszeg GetValue();
  bool GetTorol() const { return _torol; }

  // The editor: shows the order and carries out choices until it is submitted or dropped.
  // It also returns when input ends; the order is then neither submitted nor dropped.
  void Edit(bool l);
  // Carries out one choice of the editor: 2 keeps the editor open, 0 ends it.
  int SelectFunction(std::string f);

  // Gives the whole quantity of every cart entry back to the catalogue.
  void ReturnStock();

  // The order as the editor shows it above its menu: the cart, the delivery mode, the total.
  void WriteContent(std::ostream& out);

 private:
  // Turns stored lines into cart entries, bound to the catalogue as it is now.
  void ReadTaroltKosar();
  Osszeg Total() const;
  void WriteScreen() const;
  void WriteCart(std::ostream& out) const;
  // The steps of adding an item; each returns nothing when there is nothing to choose or
  // input has ended.
  void AddItem();
  const std::string* ChooseCategory() const;
  Tetel* ChooseItem(const std::string& category) const;
  void AddProduct(Tetel& entry, int quantity);
  void AddService(Tetel& entry, int quantity);
  void DeleteItem();
  void ChooseDelivery();
  // The first catalogue entry named `name`, or null.
  Tetel* FindCatalogueEntry(std::string_view name) const;
  // Gives the quantity of `cart_entry` back to `catalogue_entry`, the first of its name.
  void GiveBack(const Tetel& cart_entry, Tetel* catalogue_entry);

  int _id;
  Felhasznalo _felhasznalo;
  Lista<Tetel*>* _tetelek;
  Lista<Tetel*> _kosar;
  Kategoriak* _kategoriak;
  char _postazas;
  bool _torol;
  TaroltKosar _tarolt;
};

// Adds to the cart of `rendeles` one entry for each of the next `count` item lines of
// `lines`, or for as many as are left: a copy of the catalogue entry of the line's name with
// the line's quantity and, for a service, its comment. A field missing from a line keeps its
// value from the line before (the lines are one order's), so a line without ';' takes all three
// from the line before. An item the catalogue lacks is a service only if its own line has a
// comment that is not empty.
void ReadKosar(SorOlvaso& lines, int count, const TetelKereso& find, Rendeles& rendeles);

#endif  // DRUMBELEK_RENDELES_H_
