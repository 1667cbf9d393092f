#ifndef DRUMBELEK_RENDELES_H_
#define DRUMBELEK_RENDELES_H_

// One order of one customer, and its editor on the console.

#include <set>
#include <string>

#include "felhasznalo.h"
#include "lista.h"
#include "tetel.h"

// The category names of the catalogue, distinct, in byte order (searchable by string_view).
using Kategoriak = std::set<std::string, std::less<>>;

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
  Felhasznalo& GetFelhasznalo() { return _felhasznalo; }
  Lista<Tetel*>* GetKosar() { return &_kosar; }
  // Appends `t` to the cart as it is; the order owns it from now on.
  void AddTetel(Tetel* t) { _kosar.InsertLast(t); }
  char GetPostazas() const { return _postazas; }
  void SetPostazas(char postazas) { _postazas = postazas; }
  // The total of the cart, exact however large the figures.
  long long GetValue() const;
  bool GetTorol() const { return _torol; }

  // The editor: shows the order and carries out choices until it is submitted or dropped.
  // It also returns when input ends; the order is then neither submitted nor dropped.
  void Edit(bool l);
  // Carries out one choice of the editor: 2 keeps the editor open, 0 ends it.
  int SelectFunction(std::string f);

  // Gives the whole quantity of every cart entry back to the catalogue.
  void ReturnStock();

 private:
  void WriteScreen() const;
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
  Tetel* FindCatalogueEntry(const std::string& name) const;
  void GiveBack(const Tetel& cart_entry);

  int _id;
  Felhasznalo _felhasznalo;
  Lista<Tetel*>* _tetelek;
  Lista<Tetel*> _kosar;
  Kategoriak* _kategoriak;
  char _postazas;
  bool _torol;
};

#endif  // DRUMBELEK_RENDELES_H_
