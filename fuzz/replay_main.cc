// Runs a fuzz target over saved inputs without the fuzzing engine, so that the ordinary test
// builds try every seed and every input that once broke the program again. Arguments are
// files or directories of files; a directory that does not exist holds no inputs.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// The input being replayed, so that a program that ends the process midway is caught.
std::string current_input;

void FailOnExitDuringInput() {
  if (current_input.empty()) return;
  std::fprintf(stderr, "The input %s ended the process.\n", current_input.c_str());
  _exit(1);
}

std::vector<std::filesystem::path> InputsIn(const std::filesystem::path& place) {
  std::vector<std::filesystem::path> inputs;
  if (std::filesystem::is_directory(place)) {
    for (const auto& entry : std::filesystem::directory_iterator(place))
      if (entry.is_regular_file()) inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
  } else if (std::filesystem::exists(place)) {
    inputs.push_back(place);
  }
  return inputs;
}

void Replay(const std::filesystem::path& input) {
  std::ifstream file(input, std::ios::binary);
  std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  current_input = input.string();
  std::fprintf(stderr, "%s\n", current_input.c_str());
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  current_input.clear();
}

}  // namespace

int main(int argc, char** argv) {
  std::atexit(FailOnExitDuringInput);
  std::vector<std::filesystem::path> inputs;
  for (int i = 1; i < argc; ++i) {
    // Absolute, since a target may change the working directory.
    for (const auto& input : InputsIn(argv[i])) inputs.push_back(std::filesystem::absolute(input));
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "No inputs to replay.\n");
    return 1;
  }
  for (const auto& input : inputs) Replay(input);
  std::fprintf(stderr, "Replayed %zu inputs.\n", inputs.size());
  return 0;
}
