// A verified model download from a loopback server against curl writing the same file and
// flushing it to disk (`curl -o`, then `sync` on the file), in the same run.
//
// Each iteration times our download of a 64 MiB file (transfer, write, SHA-256, fsync and the
// rename into place) and then curl's. Counters: both medians and "ratio", curl's time over
// ours (at least 1 is the goal: ours at least as fast).

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "brenthal/testing/peer_process.h"
#include "core/models/model_download.h"
#include "core/models/model_download_thread.h"
#include "core/models/testing/range_server.h"

namespace orvix_core::models {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median_ms(std::vector<double> seconds) {
  std::sort(seconds.begin(), seconds.end());
  return seconds.empty() ? 0 : seconds[seconds.size() / 2] * 1e3;
}

// Runs a program to its end; true when it exited with 0.
bool run(std::vector<std::string> argv) {
  brenthal::testing::PeerProcess process(std::move(argv));
  return process.started() && process.wait(60s) == 0;
}

std::optional<double> ours_once(const SpeechModel& model, const std::filesystem::path& dir,
                                const std::shared_ptr<DownloadRegistry>& registry) {
  std::filesystem::remove_all(dir);
  DownloadThreadDeps deps;
  deps.registry = registry;
  DownloadChannel events;
  std::atomic<bool> cancel{false};
  const auto start = Clock::now();
  run_model_download_thread(model, dir, events, cancel, deps);
  const double seconds = seconds_since(start);
  DownloadEvent last;
  while (auto event = events.try_receive()) last = *event;
  return std::holds_alternative<DownloadDone>(last) ? std::optional(seconds) : std::nullopt;
}

std::optional<double> curl_once(const std::string& url, const std::filesystem::path& dir) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string file = (dir / "bench.gguf").string();
  const auto start = Clock::now();
  const bool ok =
      run({"/usr/bin/curl", "-s", "-f", "-o", file, url}) && run({"/usr/bin/sync", file});
  const double seconds = seconds_since(start);
  return ok ? std::optional(seconds) : std::nullopt;
}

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
  const auto base = std::filesystem::temp_directory_path() /
                    ("orvix-download-bench-" + std::to_string(::getpid()));
  auto registry = std::make_shared<DownloadRegistry>();
  std::vector<double> ours;
  std::vector<double> theirs;
  for (auto _ : state) {
    auto mine = ours_once(model, base / "ours", registry);
    auto other = curl_once(model.url, base / "curl");
    if (!mine || !other) {
      state.SkipWithError(!mine ? "our download failed" : "curl failed");
      break;
    }
    state.SetIterationTime(*mine);
    ours.push_back(*mine);
    theirs.push_back(*other);
  }
  std::filesystem::remove_all(base);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  state.counters["ours_ms"] = median_ms(ours);
  state.counters["curl_ms"] = median_ms(theirs);
  state.counters["ratio"] = median_ms(ours) > 0 ? median_ms(theirs) / median_ms(ours) : 0;
}
BENCHMARK(BM_DownloadFromLoopback)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

}  // namespace
}  // namespace orvix_core::models
