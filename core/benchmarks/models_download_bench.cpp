// Throughput of a model download from a loopback server, hashing and verifying included.

#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "core/models/model_download.h"
#include "core/models/model_download_thread.h"
#include "core/models/testing/range_server.h"

namespace orvix_core::models {
namespace {

void BM_DownloadFromLoopback(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0)) << 20;
  std::string content(size, '\0');
  std::mt19937_64 random(7);
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    const std::uint64_t word = random();
    std::memcpy(content.data() + i, &word, 8);
  }
  testing::RangeServer server(content);
  Sha256 hasher;
  hasher.update(content);

  SpeechModel model;
  model.id = "bench";
  model.file = "bench.gguf";
  model.url = server.url();
  model.sha256 = hasher.finish_hex();
  model.size = size;
  const auto dir = std::filesystem::temp_directory_path() /
                   ("orvix-download-bench-" + std::to_string(::getpid()));
  DownloadRegistry registry;
  DownloadThreadDeps deps;
  deps.registry = &registry;

  for (auto _ : state) {
    std::filesystem::remove_all(dir);
    DownloadChannel events;
    std::atomic<bool> cancel{false};
    run_model_download_thread(model, dir, events, cancel, deps);
    DownloadEvent last;
    while (auto event = events.try_receive()) last = *event;
    if (!std::holds_alternative<DownloadDone>(last)) state.SkipWithError("download failed");
  }
  std::filesystem::remove_all(dir);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_DownloadFromLoopback)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace orvix_core::models
