/*
 * Builds the shop's items, where each kind's constructor fixes the type tag that the base class
 * stores, and adds ints without overflow.
 */
#include "tetel.h"

#include <climits>

Tetel::Tetel(std::string t, std::string name, std::string category, int value, int quantity)
    : _t(std::move(t)),
      _name(std::move(name)),
      _category(std::move(category)),
      _value(value),
      _quantity(quantity) {}

Termek::Termek(std::string name, std::string category, int value, int quantity)
    : Tetel("t", std::move(name), std::move(category), value, quantity) {}

Termek::Termek(const Tetel& rhs) : Tetel(rhs) {}

Szolgaltatas::Szolgaltatas(std::string name, std::string category, int value, int quantity,
                           std::string comment)
    : Tetel("sz", std::move(name), std::move(category), value, quantity),
      _comment(std::move(comment)) {}

Szolgaltatas::Szolgaltatas(const Tetel& rhs, std::string comment)
    : Tetel(rhs), _comment(std::move(comment)) {}

int AddSaturated(int a, int b) {
  int sum;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  // An overflow needs two operands of the same sign, so the sign of b alone tells which limit was
  // passed: INT_MAX + 1 gives INT_MAX, INT_MIN + -1 gives INT_MIN.
  return b > 0 ? INT_MAX : INT_MIN;
}
