// terkep_bench: the one scan that maps the orders file against the full reader, in-process, on
// a shop that shopgen made.
//
//   terkep_bench [benchmark flags] --shop DIR --user NAME
//
// Times, on the shop's orders file: the map made for NAME; the full reader's orders made and
// released; the full reader's orders written again (what a run does at its end); the map
// and its slices written out with one new order appended; and the look for an order of a name
// that no order has, as a registration makes under the lock. Writing goes to a sink that only
// counts the bytes, so the figures are those of the program's own work. And the file read and
// scanned whole, read into memory and mapped, its text released at the end as a run's is.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "fajl.h"
#include "felhasznalo.h"
#include "lista.h"
#include "rendeles.h"
#include "rendelesfajl.h"
#include "rendelesterkep.h"
#include "szeletek.h"
#include "szoveg.h"
#include "tetel.h"
#include "tetelfajl.h"

namespace {

[[noreturn]] void Fail(const std::string& message) {
  std::cerr << "terkep_bench: " << message << '\n';
  std::exit(2);
}

std::string ReadWhole(const std::string& path) {
  std::optional<std::string> text = ReadFile(path);
  if (!text) Fail("cannot read " + path);
  return *text;
}

// The shop's three files, read once for every benchmark.
struct Bolt {
  std::string dir;
  std::shared_ptr<const Szoveg> orders;
  std::string user;
  Lista<Felhasznalo*> users;
  Lista<Tetel*> catalogue;
  Kategoriak categories;
};

Bolt& TheShop() {
  static Bolt shop;
  return shop;
}

void LoadShop(int argc, char** argv) {
  Bolt& shop = TheShop();
  std::string& dir = shop.dir;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--shop") == 0)
      dir = argv[i + 1];
    else if (std::strcmp(argv[i], "--user") == 0)
      shop.user = argv[i + 1];
    else
      Fail(std::string("unknown option ") + argv[i]);
  }
  if (dir.empty() || shop.user.empty()) Fail("--shop and --user needed");
  ParseFelhasznaloData(ReadWhole(dir + "/felhasznalok.dat"), shop.users);
  ParseTetelData(ReadWhole(dir + "/tetelek.dat"), shop.catalogue, shop.categories);
  shop.orders = std::make_shared<const Szoveg>(ReadWhole(dir + "/rendelesek.dat"));
}

void DeleteAll(Lista<Rendeles*>& orders) {
  for (Iterator<Rendeles*> it = orders.Begin(); it != orders.End(); ++it) delete *it;
  orders.Clear();
}

// A sink that takes every piece and keeps only their length.
struct Szamlalo {
  size_t bytes = 0;
  Kimenet out{[this](std::string_view piece) {
    bytes += piece.size();
    return 0;
  }};
};

void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(TheShop().orders->Size()));
}

void Scan(benchmark::State& state) {
  Bolt& shop = TheShop();
  for (auto _ : state) {
    RendelesTerkep terkep(*shop.orders, shop.catalogue, shop.user);
    benchmark::DoNotOptimize(terkep.GetMaxID());
    if (!terkep.IsIrott()) state.SkipWithError("the generated file is not in the writer's form");
  }
  SetBytes(state);
}

void FullParse(benchmark::State& state) {
  Bolt& shop = TheShop();
  for (auto _ : state) {
    Lista<Rendeles*> orders;
    ParseRendelesData(shop.orders, shop.users, &shop.catalogue, &shop.categories, orders);
    benchmark::DoNotOptimize(orders.Size());
    DeleteAll(orders);
  }
  SetBytes(state);
}

void FullParseAndWrite(benchmark::State& state) {
  Bolt& shop = TheShop();
  for (auto _ : state) {
    Lista<Rendeles*> orders;
    ParseRendelesData(shop.orders, shop.users, &shop.catalogue, &shop.categories, orders);
    Szamlalo sink;
    WriteRendelesData(orders, shop.catalogue, sink.out);
    sink.out.Finish();
    benchmark::DoNotOptimize(sink.bytes);
    DeleteAll(orders);
  }
  SetBytes(state);
}

void ScanAndWriteSlices(benchmark::State& state) {
  Bolt& shop = TheShop();
  for (auto _ : state) {
    RendelesTerkep terkep(*shop.orders, shop.catalogue, shop.user);
    Szeletek szeletek(*shop.orders);
    SliceRendelesData(*shop.orders, terkep, shop.catalogue, szeletek);
    szeletek.Add(std::to_string(terkep.GetMaxID() + 1) + ";" + shop.user + ";0;h;\n");
    Szamlalo sink;
    szeletek.Write(sink.out);
    sink.out.Finish();
    benchmark::DoNotOptimize(sink.bytes);
  }
  SetBytes(state);
}

// The file read as `how` says and scanned, as a desk reads it at the start.
void ReadAndScan(benchmark::State& state, Olvasas how) {
  Bolt& shop = TheShop();
  const std::string path = shop.dir + "/rendelesek.dat";
  for (auto _ : state) {
    std::shared_ptr<const Szoveg> text = ReadText(path, how);
    if (text == nullptr) state.SkipWithError("the orders file cannot be read");
    if (text == nullptr) break;
    RendelesTerkep terkep(*text, shop.catalogue, shop.user);
    benchmark::DoNotOptimize(terkep.GetMaxID());
    if (!text->Intact()) state.SkipWithError("the orders file changed while it was read");
  }
  SetBytes(state);
}

void ReadCopyAndScan(benchmark::State& state) { ReadAndScan(state, Olvasas::kMasolat); }
void ReadMappedAndScan(benchmark::State& state) { ReadAndScan(state, Olvasas::kLekepezes); }

void OrderUsers(benchmark::State& state) {
  Bolt& shop = TheShop();
  const std::string nobody = shop.user + "\x01";
  for (auto _ : state) {
    bool named =
        AnyOrderOf(*shop.orders, [&nobody](std::string_view user) { return user == nobody; });
    benchmark::DoNotOptimize(named);
    if (named) state.SkipWithError("an order names nobody");
  }
  SetBytes(state);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  LoadShop(argc, argv);
  using Benchmark = void (*)(benchmark::State&);
  const std::pair<const char*, Benchmark> benchmarks[] = {
      {"scan", Scan},
      {"full_parse", FullParse},
      {"full_parse_and_write", FullParseAndWrite},
      {"scan_and_write_slices", ScanAndWriteSlices},
      {"order_users", OrderUsers},
      {"read_copy_and_scan", ReadCopyAndScan},
      {"read_mapped_and_scan", ReadMappedAndScan}};
  for (const auto& [name, function] : benchmarks)
    benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Bolt& shop = TheShop();
  for (Iterator<Felhasznalo*> it = shop.users.Begin(); it != shop.users.End(); ++it) delete *it;
  ClearTetelek(shop.catalogue);
  return 0;
}
