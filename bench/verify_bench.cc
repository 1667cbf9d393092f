// verify_bench: the in-process cost of one yescrypt verification, the floor under every login.
//
//   verify_bench [benchmark flags] --users FILE --password P
//   verify_bench --once --users FILE --password P
//
// Takes the password hash of the last account in the users file and times crypt_rn of the
// password against it, as the login does. With --once it verifies once and ends, timing
// nothing: a process of its own that does no more than a login must, to be timed from outside.

#include <benchmark/benchmark.h>
#include <crypt.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

namespace {

// The hash to verify against and the password that matches it.
struct Credentials {
  std::string hash;
  std::string password;
};

[[noreturn]] void Fail(const std::string& message) {
  std::cerr << "verify_bench: " << message << '\n';
  std::exit(2);
}

// The second field of the file's last non-empty line.
std::string LastHashIn(const std::string& usersPath) {
  std::ifstream in(usersPath);
  if (!in) Fail("cannot read " + usersPath);
  std::string line;
  std::string last;
  while (std::getline(in, line))
    if (!line.empty()) last = line;
  std::size_t first = last.find(';');
  std::size_t second = first == std::string::npos ? first : last.find(';', first + 1);
  if (second == std::string::npos) Fail("no password field in " + usersPath);
  return last.substr(first + 1, second - first - 1);
}

Credentials ParseCredentials(int argc, char** argv) {
  std::string usersPath;
  Credentials credentials;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--users") == 0) {
      usersPath = argv[i + 1];
    } else if (std::strcmp(argv[i], "--password") == 0) {
      credentials.password = argv[i + 1];
    } else {
      Fail(std::string("unknown option ") + argv[i]);
    }
  }
  if (usersPath.empty() || credentials.password.empty()) Fail("--users and --password needed");
  credentials.hash = LastHashIn(usersPath);
  return credentials;
}

bool Matches(const Credentials& credentials, crypt_data& data) {
  const char* result =
      crypt_rn(credentials.password.c_str(), credentials.hash.c_str(), &data, sizeof data);
  return result != nullptr && credentials.hash == result;
}

void VerifyOnce(benchmark::State& state, const Credentials& credentials) {
  auto data = std::make_unique<crypt_data>();
  for (auto _ : state) {
    bool matches = Matches(credentials, *data);
    if (!matches) {
      state.SkipWithError("the password does not match the hash");
      break;
    }
    benchmark::DoNotOptimize(matches);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--once") == 0) {
    Credentials credentials = ParseCredentials(argc - 1, argv + 1);
    auto data = std::make_unique<crypt_data>();
    return Matches(credentials, *data) ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  Credentials credentials = ParseCredentials(argc, argv);
  benchmark::RegisterBenchmark("yescrypt_verify", VerifyOnce, credentials)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
