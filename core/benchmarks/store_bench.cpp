// Load and save of a large local store, and the strict JSON reader on its text.

#include <filesystem>
#include <string>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "core/json/strict_reader.h"
#include "core/store/store_file.h"
#include "core/store/store_json.h"

namespace orvix_core::store {
namespace {

// 200 past calls, each with 500 transcript lines: a full history of long, transcribed calls.
Store big_store() {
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
    for (int line = 0; line < 500; ++line) {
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

}  // namespace
}  // namespace orvix_core::store
