#ifndef DRUMBELEK_TESTS_KONZOL_CSERE_H_
#define DRUMBELEK_TESTS_KONZOL_CSERE_H_

// Test helper: standard input and output swapped for strings, for a dialogue run in-process.

#include <iostream>
#include <sstream>
#include <string>

// While it lives, standard input reads `input` and what goes to standard output is kept.
class Console {
 public:
  explicit Console(const std::string& input = "") : _in(input) {
    _old_out = std::cout.rdbuf(_out.rdbuf());
    _old_in = std::cin.rdbuf(_in.rdbuf());
    std::cin.clear();
  }
  ~Console() {
    std::cout.rdbuf(_old_out);
    std::cin.rdbuf(_old_in);
    std::cin.clear();
    std::cout.clear();
  }
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  std::string Printed() const { return _out.str(); }

 private:
  std::ostringstream _out;
  std::istringstream _in;
  std::streambuf* _old_out;
  std::streambuf* _old_in;
};

#endif  // DRUMBELEK_TESTS_KONZOL_CSERE_H_
