#ifndef DRUMBELEK_TESTS_MINDEN_RENDELES_H_
#define DRUMBELEK_TESTS_MINDEN_RENDELES_H_

// Test helper: the orders file held with every order as an object, read whole by the full
// reader and written whole by the writer. It stands in for the desk's own holder, which keeps
// the file as its bytes, as the plain reference that holder must agree with.

#include <string>
#include <vector>

#include "fajlallapot.h"
#include "rendelestar.h"

// Every order of the file an object; a visit's change put onto the orders held, or onto the
// file read whole again when another run changed it.
class MindenRendeles : public RendelesTarolo {
 public:
  MindenRendeles() = default;
  ~MindenRendeles() override;
  MindenRendeles(const MindenRendeles&) = delete;
  MindenRendeles& operator=(const MindenRendeles&) = delete;

  int Read(const std::string& vevo, TetelFajl& katalogus, const Lista<Felhasznalo*>& felhasznalok,
           OlvasottRendelesek elore) override;
  bool Refresh() override;
  Lista<Rendeles*>& Rendelesek() override { return _rendelesek; }
  // The orders held tell it, until a new order could get no identifier of its own.
  int GetMaxID() const override { return _maxid; }
  void Restore(Rendeles* rendeles, const std::string& text) override;
  MentesEredmeny Prepare(const RendelesValtozas& change, std::vector<UjTartalom>& files,
                         MentesHiba& hiba, HibasLepes& lepes) override;
  void Keep(const RendelesValtozas& change) override;
  void Undo(const RendelesValtozas& change) override;
  MentesEredmeny Save(Lemez& lemez, MentesHiba& hiba) override;

 private:
  // The text last read, parsed into `rendelesek`.
  void Parse(Lista<Rendeles*>& rendelesek);
  // Deletes every order held but `kept`, and makes `rendelesek` the orders held.
  void Take(Lista<Rendeles*>& rendelesek, const Rendeles* kept);

  TetelFajl* _katalogus = nullptr;
  const Lista<Felhasznalo*>* _felhasznalok = nullptr;
  Lista<Rendeles*> _rendelesek;
  FajlAllapot _allapot;
  int _maxid = 0;
  // One visit's commit under way: the file as before it, the file as another run left it with
  // the change put onto it, and where a dropped order stood among the orders held.
  FajlAllapot _elotte;
  Lista<Rendeles*> _on_disk;
  bool _read_on_disk = false;
  bool _in_place = false;
  bool _dropped = false;
  Iterator<Rendeles*> _dropped_at;
};

#endif  // DRUMBELEK_TESTS_MINDEN_RENDELES_H_
