#ifndef DRUMBELEK_ELLENORZES_H_
#define DRUMBELEK_ELLENORZES_H_

// The check of a data file's text that the owner has edited by hand: every line that the
// programs would read otherwise than it says, or could not write back as it is, is a problem,
// found before the file is installed.

#include <string>
#include <string_view>
#include <vector>

// One problem: the line it is on, counted from 1, and what is wrong there.
struct Problema {
  int _sor;
  std::string _leiras;

  bool operator==(const Problema&) const = default;
};

// Whether `name` is the name of one of the three data files, the ones that can be checked.
bool IsDataFileName(std::string_view name);

// The problems of `text` as the data file `name`, in the order of their lines.
std::vector<Problema> CheckDataFile(std::string_view name, std::string_view text);

// The names of the accounts that the users file's text `before` has and `after` no longer has,
// and that an order of the orders file's text `orders` still names, each once, in the order of
// `before`. The desk takes such a name for one in use, so no new account takes over the orders;
// but they are left without an address to send them to.
std::vector<std::string> RemovedAccountsWithOrders(std::string_view before, std::string_view after,
                                                   std::string_view orders);

#endif  // DRUMBELEK_ELLENORZES_H_
