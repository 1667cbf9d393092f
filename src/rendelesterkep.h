#ifndef DRUMBELEK_RENDELESTERKEP_H_
#define DRUMBELEK_RENDELESTERKEP_H_

// A map of the orders file's text, made in one scan of its bytes: where each order lies,
// whether its lines are exactly what the writer writes for the order read from them, the
// highest identifier, and the orders of one customer. An order in the writer's form can stay
// its bytes, and be copied when the file is written again; only the orders that a run needs
// have to become objects.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "felhasznalo.h"
#include "lista.h"
#include "rendeles.h"
#include "szeletek.h"
#include "tetel.h"

// A range of the text, of whole lines: each with its line end, but for a last line without one.
struct Szakasz {
  size_t _kezdet = 0;
  size_t _hossz = 0;
};

// Where one order lies: its order line and the item lines that belong to it.
struct RendelesHely {
  Szakasz _szakasz;
  int _id = 0;
  bool _irott = false;  // whether its lines are in the writer's form
};

// The map of one orders file's text, against one catalogue, for one customer. The lines are
// split into orders as the full reader splits them: a line without ';' where an order line is
// due holds no order; an order line takes up to as many lines as its count says, and a line of
// four fields or more is never an item line, so it ends the cart before it.
//
// An order is in the writer's form when its order line is `id;user;count;mode;` with plain
// numbers, the count that of the item lines that follow, a mode of one character, nothing after
// the last ';' and a line end; and each of its item lines is, for an item the catalogue knows,
// `name;quantity;` for a product and `name;quantity;comment;` for a service, the quantity a
// plain number, nothing after the last ';', and a line end. So a map holds for the catalogue
// it was made against: another catalogue may know other names, or other kinds.
class RendelesTerkep {
 public:
  // Scans `text`, the orders file's text, once. Item names are looked up in `tetelek` (the
  // first entry of a name counts); the orders whose user name is `user` are listed. With
  // `keresett`, the scan also tells whether any order has that identifier: whether a new
  // order's identifier has been taken on disk meanwhile. A large text is scanned in `reszek`
  // pieces at once, each on a processor of its own (0: as many as its size makes worthwhile
  // and the run may use), the map the same as that of one scan.
  RendelesTerkep(std::string_view text, const Lista<Tetel*>& tetelek, std::string_view user,
                 std::optional<int> keresett = std::nullopt, size_t reszek = 0);
  // The same scan, listing the orders of the identifiers `ids`, whoever's, in place of a
  // customer's.
  RendelesTerkep(std::string_view text, const Lista<Tetel*>& tetelek, std::vector<int> ids,
                 size_t reszek = 0);

  // The highest order identifier of all orders; 0 when none is above 0.
  int GetMaxID() const { return _maxid; }
  // Whether an order of any user has the identifier the scan was asked about.
  bool HasKeresett() const { return _van_keresett; }
  // How many orders the text holds.
  size_t GetRendelesDb() const { return _db; }
  // The customer's orders (or those of the identifiers asked for), in file order.
  const std::vector<RendelesHely>& GetSajat() const { return _sajat; }
  // The first of those with the identifier `id`, or null.
  const RendelesHely* Find(int id) const;
  // Where the text is not in the writer's form, in file order, neighbours joined: orders with
  // their item lines, and lines without ';' where an order line is due, which the writer leaves
  // out. Each range starts where an order line is due, so the full reader reads it alone as it
  // reads it within the whole text.
  const std::vector<Szakasz>& GetEltero() const { return _eltero; }
  // Whether the whole text is in the writer's form: read and written again, it stays itself.
  bool IsIrott() const { return _eltero.empty(); }

 private:
  class Olvaso;

  RendelesTerkep() = default;
  // The map of `text` made by `scan`, which maps a piece of it into an empty map, in `reszek`
  // pieces (see above) whose maps are put together.
  void ScanInPieces(std::string_view text, size_t reszek,
                    const std::function<void(std::string_view, RendelesTerkep&)>& scan);
  // Appends the map of the piece of the text that starts at `kezdet`.
  void Append(const RendelesTerkep& piece, size_t kezdet);
  void AddEltero(size_t kezdet, size_t hossz);

  int _maxid = 0;
  bool _van_keresett = false;
  size_t _db = 0;
  std::vector<RendelesHely> _sajat;
  std::vector<Szakasz> _eltero;
};

// Whether an order of `text`, the orders file's text, is of a user whose name `wanted` takes:
// it is asked of the user name of each order in file order, the lines split into orders as the
// full reader splits them, until it takes one. Only the order lines are looked at, so a large
// file is scanned about as fast as its bytes are read.
bool AnyOrderOf(std::string_view text, const std::function<bool(std::string_view)>& wanted);

// Appends to `rendelesek` the order that lies at `hely` in `text`, read as the full reader reads
// it within the whole text: bound to the first user of its name in `felhasznalok` and, when its
// cart is needed, to the catalogue `tetelek`.
void ReadRendelesAt(std::string_view text, const RendelesHely& hely,
                    const Lista<Felhasznalo*>& felhasznalok, Lista<Tetel*>* tetelek,
                    Kategoriak* kategoriak, Lista<Rendeles*>& rendelesek);

// An order of a map replaced by new text at a write: its new lines in the writer's form, or
// nothing when the order is dropped.
struct Csere {
  Szakasz _szakasz;
  std::string_view _uj;
};

// Appends to `out` (slices of `text`) what the full reader and writer make of `text`: the
// ranges in the writer's form as they are, the others read and written again. `terkep` is the
// map of `text` against `tetelek`.
void SliceRendelesData(std::string_view text, const RendelesTerkep& terkep, Lista<Tetel*>& tetelek,
                       Szeletek& out);
// The same, with each order of `cserek` (orders of the map, in file order) replaced.
void SliceRendelesData(std::string_view text, const RendelesTerkep& terkep, Lista<Tetel*>& tetelek,
                       std::span<const Csere> cserek, Szeletek& out);
// The same, with the order at `csere` (one of the map's, when not null) replaced by the text
// `uj`, which is its new lines in the writer's form, or nothing when the order is dropped.
void SliceRendelesData(std::string_view text, const RendelesTerkep& terkep, Lista<Tetel*>& tetelek,
                       const Szakasz* csere, std::string_view uj, Szeletek& out);

#endif  // DRUMBELEK_RENDELESTERKEP_H_
