#include "felhasznalo.h"
#include "lista.h"
#include "menu.h"

int main() {
  Bejelentkezes b;
  Felhasznalo* felhasznalo = b.CurrentFelhasznalo();
  if (felhasznalo == nullptr) return 0;  // input ended before anyone logged in
  b.SaveFelhasznaloData();
  Lista<Felhasznalo*> felhasznalok(b.Felhasznalok());
  Menu* m = new Menu(felhasznalo, felhasznalok);
  delete m;
  return 0;
}
