#ifndef DRUMBELEK_TESTS_IDEIGLENES_MAPPA_H_
#define DRUMBELEK_TESTS_IDEIGLENES_MAPPA_H_

// Test helper: a scratch directory that is the current directory while it lives, as the shop
// directory always is, with its files read and written whole.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include "mappa.h"

// The shop directory of one test, made afresh and removed with everything in it.
class IdeiglenesMappa {
 public:
  IdeiglenesMappa() {
    std::string pattern =
        (std::filesystem::path(::testing::TempDir()) / "drumbelek_unit.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    _dir = pattern;
    _previous = std::filesystem::current_path();
    std::filesystem::current_path(_dir);
  }
  ~IdeiglenesMappa() {
    std::filesystem::current_path(_previous);
    std::error_code ignored;
    std::filesystem::remove_all(_dir, ignored);
  }
  IdeiglenesMappa(const IdeiglenesMappa&) = delete;
  IdeiglenesMappa& operator=(const IdeiglenesMappa&) = delete;

  // Writes `name` as another program would: a new file renamed over the old one.
  static void Replace(const std::string& name, std::string_view content) {
    std::string temp = name + ".masik";
    std::ofstream(temp, std::ios::binary) << content;
    std::filesystem::rename(temp, name);
  }
  static std::string Read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Every entry of the directory with its content.
  // Every file but the lock file, which the first lock makes and which stays.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(_dir))
      if (entry.path().filename() != kZarFile)
        files[entry.path().filename().string()] = Read(entry.path().string());
    return files;
  }
  static ino_t Inode(const std::string& name) {
    struct stat info;
    return stat(name.c_str(), &info) == 0 ? info.st_ino : 0;
  }

 private:
  std::filesystem::path _dir;
  std::filesystem::path _previous;
};

#endif  // DRUMBELEK_TESTS_IDEIGLENES_MAPPA_H_
