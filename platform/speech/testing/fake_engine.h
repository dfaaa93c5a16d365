// A scripted speech engine for the unit tests of the engine's callers.
//
// Usage:
//   auto engine = std::make_shared<speech::testing::FakeEngine>();
//   engine->script().probability = [](std::span<const float> f) { return f[0]; };
//   engine->script().texts = {"hello there"};
//   engine->fail_load("/models/missing.gguf", speech::Status::FileUnreadable);
//   SttDeps deps{.engine = engine};  // whatever the caller takes
//
// Every path loads unless told to fail; a path whose file name contains "vad" loads as a
// voice-activity model, any other as a speech model with `script().languages`. Voice activity:
// each fed frame gets `script().probability(frame)` when set, else the next value of
// `script().probabilities` (0 when they run out). Recognition: each run gets
// `script().run(samples)` when set, else the next of `script().texts` (empty when they run
// out). Thread-safe: the script is read under a lock, and hooks run outside it. Counters let
// tests check that everything made was released.
#pragma once

#include <atomic>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/speech/engine.h"

namespace speech::testing {

struct FakeScript {
  std::vector<std::string> languages = {"en", "de"};
  std::string model_name = "fake-model";
  std::string device_name = "fake-device";
  std::function<float(std::span<const float>)> probability;
  std::deque<float> probabilities;
  std::function<std::expected<std::string, EngineError>(std::span<const float>)> run;
  std::deque<std::string> texts;
  bool fail_session_init = false;
  bool fail_vad_stream = false;
  bool fail_vad_feed = false;
  // Runs at the start of every load, outside the lock (a test may block here).
  std::function<void(const std::filesystem::path&)> on_load;
};

class FakeEngine final : public Engine, public std::enable_shared_from_this<FakeEngine> {
 public:
  FakeEngine() = default;

  // The script; change it only while no engine call runs, or under `lock()`.
  FakeScript& script() { return script_; }
  [[nodiscard]] std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }

  void fail_load(const std::filesystem::path& path, Status status);

  std::expected<std::shared_ptr<Model>, EngineError> load_model(const std::filesystem::path& path,
                                                                Device device) override;

  // What happened so far.
  [[nodiscard]] std::vector<std::filesystem::path> loaded_paths();
  [[nodiscard]] std::vector<Device> load_devices();
  [[nodiscard]] std::vector<std::size_t> run_sizes();  // samples of every run, in order
  [[nodiscard]] std::vector<RunOptions> run_options();
  [[nodiscard]] std::size_t frames_fed() const { return frames_fed_; }
  [[nodiscard]] int live_models() const { return live_models_; }
  [[nodiscard]] int live_streams() const { return live_streams_; }
  [[nodiscard]] int live_sessions() const { return live_sessions_; }
  [[nodiscard]] int streams_made() const { return streams_made_; }

 private:
  friend class FakeModel;
  friend class FakeStream;
  friend class FakeSession;

  std::mutex mutex_;
  FakeScript script_;
  std::map<std::filesystem::path, Status> failures_;
  std::vector<std::filesystem::path> loaded_;
  std::vector<Device> devices_;
  std::vector<std::size_t> runs_;
  std::vector<RunOptions> options_;
  std::atomic<std::size_t> frames_fed_ = 0;
  std::atomic<int> live_models_ = 0;
  std::atomic<int> live_streams_ = 0;
  std::atomic<int> live_sessions_ = 0;
  std::atomic<int> streams_made_ = 0;
};

}  // namespace speech::testing
