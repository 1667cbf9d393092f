#ifndef DRUMBELEK_TETEL_H_
#define DRUMBELEK_TETEL_H_

// The items of the shop's offer. The same classes are catalogue entries, whose quantity is
// the stock, and cart entries, whose quantity is the quantity ordered.

#include <string>
#include <string_view>

// Any item. The type tag, "t" or "sz", is what tells products and services apart.
class Tetel {
 public:
  Tetel() = default;
  Tetel(const Tetel&) = default;
  Tetel& operator=(const Tetel&) = default;
  virtual ~Tetel() = default;

  const std::string& GetName() const { return _name; }
  const std::string& GetCategory() const { return _category; }
  int GetValue() const { return _value; }
  int GetQuantity() const { return _quantity; }
  std::string GetT() const { return _t; }
  bool IsProduct() const { return _t == std::string_view("t"); }
  bool IsService() const { return _t == std::string_view("sz"); }
  void SetQuantity(int quantity) { _quantity = quantity; }
  virtual std::string GetComment() const { return ""; }

 protected:
  Tetel(std::string t, std::string name, std::string category, int value, int quantity);

  std::string _t;
  std::string _name;
  std::string _category;
  int _value = 0;
  int _quantity = 0;
};

// A product.
class Termek : public Tetel {
 public:
  Termek(std::string name, std::string category, int value, int quantity);
  // Copies every field of `rhs`, its type tag included.
  explicit Termek(const Tetel& rhs);
};

// A service; in a cart it carries the customer's one-word comment.
class Szolgaltatas : public Tetel {
 public:
  Szolgaltatas(std::string name, std::string category, int value, int quantity,
               std::string comment);
  // Copies every field of `rhs`, its type tag included, and takes `comment`.
  Szolgaltatas(const Tetel& rhs, std::string comment);

  std::string GetComment() const override { return _comment; }
  void SetComment(std::string comment) { _comment = std::move(comment); }

 private:
  std::string _comment;
};

// a + b, held at the int range's limit instead of overflowing.
int AddSaturated(int a, int b);

#endif  // DRUMBELEK_TETEL_H_
