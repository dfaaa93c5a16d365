// Load and save of a large local store, and the strict JSON reader on its text; and what a save
// costs the thread that owns the store, before and after the writer thread took the writing:
// BM_SaveOnOwnerThread is the whole save the main thread used to make, BM_HandOverSnapshot the
// part it makes now (the snapshot and the hand-over), both with a store of about 130 MB.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "core/json/strict_reader.h"
#include "core/store/store_file.h"
#include "core/store/store_json.h"
#include "core/store/store_writer.h"

namespace orvix_core::store {
namespace {

// 200 past calls, each with `lines` transcript lines: a full history of long, transcribed calls.
// 500 lines a call write about 19 MB, 3400 about 130 MB.
Store big_store(int lines = 500) {
  Store store;
  for (int call = 0; call < 200; ++call) {
    HistoryItem item;
    item.room_id = "room-" + std::to_string(call % 7);
    item.room_name = "Weekly sync ✓";
    item.started = 1700000000 + call * 3600;
    item.ended_ms = item.started * 1000 + 1800000;
    item.duration_secs = 1800;
    item.people = {"Ann", "Bo", "Chloé"};
    item.traffic = {{"RM_abc", 123456789, 987654321}};
    item.events = {{0, "Ann", CallEventKind::Joined}, {1700, "Bo", CallEventKind::Left}};
    for (int line = 0; line < lines; ++line) {
      item.transcript.push_back({line * 3500 - 200, line % 2 ? "Ann" : "Bo", line % 2 == 0,
                                 "So the plan for this week is to finish the \"store\" work, "
                                 "then review — line " +
                                     std::to_string(line)});
    }
    item.summary = Summary{"Short summary.", "Ann", "gpt-4o", "high", 1700000000};
    store.history.push_back(std::move(item));
  }
  return store;
}

const Store& fixture() {
  static const Store store = big_store();
  return store;
}

void BM_WriteStoreText(benchmark::State& state) {
  const Store& store = fixture();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = write_store(store);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteStoreText)->Unit(benchmark::kMillisecond);

void BM_ParseStrict(benchmark::State& state) {
  const std::string text = write_store(fixture());
  for (auto _ : state) {
    auto value = json::parse_strict(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseStrict)->Unit(benchmark::kMillisecond);

void BM_ReadStoreText(benchmark::State& state) {
  const std::string text = write_store(fixture());
  for (auto _ : state) {
    auto store = read_store(text);
    if (!store) state.SkipWithError("store refused");
    benchmark::DoNotOptimize(store);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadStoreText)->Unit(benchmark::kMillisecond);

std::filesystem::path bench_dir() {
  return std::filesystem::temp_directory_path() /
         ("orvix-store-bench-" + std::to_string(::getpid()));
}

// The whole save: serialise, write the temporary file, fsync, rename, fsync the folder.
void BM_SaveStore(benchmark::State& state) {
  const auto path = bench_dir() / "local.json";
  for (auto _ : state) {
    auto saved = save_store_to(fixture(), path);
    if (!saved) state.SkipWithError(saved.error().message.c_str());
  }
  std::filesystem::remove_all(bench_dir());
}
BENCHMARK(BM_SaveStore)->Unit(benchmark::kMillisecond);

// The whole load: read the file, parse strictly, read every record.
void BM_LoadStore(benchmark::State& state) {
  const auto path = bench_dir() / "local.json";
  if (!save_store_to(fixture(), path)) state.SkipWithError("cannot write the fixture");
  for (auto _ : state) {
    LoadedStore loaded = load_store_from(path, std::chrono::system_clock::now());
    if (loaded.store.history.size() != 200) state.SkipWithError("store refused");
    benchmark::DoNotOptimize(loaded);
  }
  std::filesystem::remove_all(bench_dir());
}
BENCHMARK(BM_LoadStore)->Unit(benchmark::kMillisecond);

const Store& large_fixture() {
  static const Store store = big_store(3400);
  return store;
}

// Before: the owner's thread serialised and wrote the whole store itself.
void BM_SaveOnOwnerThread(benchmark::State& state) {
  const auto path = bench_dir() / "local.json";
  for (auto _ : state) {
    auto saved = save_store_to(large_fixture(), path);
    if (!saved) state.SkipWithError(saved.error().message.c_str());
  }
  state.counters["file_mb"] = double(std::filesystem::file_size(path)) / 1e6;
  std::filesystem::remove_all(bench_dir());
}
BENCHMARK(BM_SaveOnOwnerThread)->Unit(benchmark::kMillisecond)->Iterations(3);

// Now: the owner's thread copies the store into an immutable snapshot and hands it over; the
// writer serialises and writes on its own thread meanwhile. `longest_ms` is the longest such
// block of the owner's thread over the iterations.
void BM_HandOverSnapshot(benchmark::State& state) {
  const auto path = bench_dir() / "local.json";
  double longest_ms = 0;
  {
    StoreWriter writer(path, [](StoreWriter::Outcome) {});
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      writer.save(std::make_shared<const Store>(large_fixture()));
      const std::chrono::duration<double, std::milli> took =
          std::chrono::steady_clock::now() - start;
      longest_ms = std::max(longest_ms, took.count());
    }
    writer.flush();
  }
  state.counters["longest_ms"] = longest_ms;
  std::filesystem::remove_all(bench_dir());
}
BENCHMARK(BM_HandOverSnapshot)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace orvix_core::store
