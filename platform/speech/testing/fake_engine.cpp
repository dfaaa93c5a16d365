/*
 * Plays a speech engine from a script instead of running real models. Loading a path makes a
 * FakeModel, which then makes sessions or streams according to its kind, and each of these objects
 * shares ownership of the engine, so the script and counters outlive them. The mutex guards the
 * script and the recorded calls, while the counters are atomics changed with or without it. Calls
 * copy a hook or take the next queued value under the lock and run the hook after letting go, so a
 * hook may block or take the lock itself.
 */
#include "platform/speech/testing/fake_engine.h"

#include <fmt/format.h>

namespace speech::testing {

class FakeStream final : public VadStream {
 public:
  explicit FakeStream(std::shared_ptr<FakeEngine> engine) : engine_(std::move(engine)) {
    ++engine_->live_streams_;
    // This one is not lowered in the destructor, so it still tells how many streams there were
    // after they are gone.
    ++engine_->streams_made_;
  }
  ~FakeStream() override { --engine_->live_streams_; }

  std::expected<std::vector<float>, EngineError> feed(std::span<const float> frame) override {
    if (frame.size() != kVadFrameSamples) {
      return std::unexpected(EngineError{"vad stream feed", Status::InvalidInput});
    }
    // A frame of the wrong length is not counted, but one that the script makes fail below is.
    ++engine_->frames_fed_;
    std::function<float(std::span<const float>)> probability;
    float next = 0;
    {
      std::lock_guard lock(engine_->mutex_);
      if (engine_->script_.fail_vad_feed) {
        return std::unexpected(EngineError{"vad stream feed", Status::BackendFailure});
      }
      probability = engine_->script_.probability;
      // A set hook leaves the queue untouched. Without one, a queue of 0.9 and 0.1 answers three
      // feeds with 0.9, 0.1 and 0.
      if (!probability && !engine_->script_.probabilities.empty()) {
        next = engine_->script_.probabilities.front();
        engine_->script_.probabilities.pop_front();
      }
    }
    return std::vector<float>{probability ? probability(frame) : next};
  }

 private:
  const std::shared_ptr<FakeEngine> engine_;
};

class FakeSession final : public DecodingSession {
 public:
  explicit FakeSession(std::shared_ptr<FakeEngine> engine) : engine_(std::move(engine)) {
    ++engine_->live_sessions_;
  }
  ~FakeSession() override { --engine_->live_sessions_; }

  std::expected<RunResult, EngineError> run(std::span<const float> samples,
                                            const RunOptions& options) override {
    std::function<std::expected<std::string, EngineError>(std::span<const float>)> hook;
    std::string text;
    {
      std::lock_guard lock(engine_->mutex_);
      // Recorded before the outcome is known, so a run whose hook returns an error is listed too.
      // Both lists grow together: the same index means the same run.
      engine_->runs_.push_back(samples.size());
      engine_->options_.push_back(options);
      hook = engine_->script_.run;
      if (!hook && !engine_->script_.texts.empty()) {
        text = engine_->script_.texts.front();
        engine_->script_.texts.pop_front();
      }
    }
    if (hook) {
      auto result = hook(samples);
      if (!result) return std::unexpected(result.error());
      text = std::move(*result);
    }
    return RunResult{std::move(text)};
  }

 private:
  const std::shared_ptr<FakeEngine> engine_;
};

class FakeModel final : public Model {
 public:
  FakeModel(std::shared_ptr<FakeEngine> engine, bool vad) : engine_(std::move(engine)), vad_(vad) {
    ++engine_->live_models_;
  }
  ~FakeModel() override { --engine_->live_models_; }

  // The script is read at the time of the call, so a changed model name also shows in models
  // already loaded. A voice-activity model keeps its fixed name.
  std::string name() const override {
    std::lock_guard lock(engine_->mutex_);
    return vad_ ? "fake-vad" : engine_->script_.model_name;
  }
  std::string device_name() const override {
    std::lock_guard lock(engine_->mutex_);
    return engine_->script_.device_name;
  }
  std::vector<std::string> languages() const override {
    if (vad_) return {};
    std::lock_guard lock(engine_->mutex_);
    return engine_->script_.languages;
  }
  std::expected<std::unique_ptr<DecodingSession>, EngineError> make_session() override {
    std::lock_guard lock(engine_->mutex_);
    if (vad_) return std::unexpected(EngineError{"session init", Status::WrongModelKind});
    if (engine_->script_.fail_session_init) {
      return std::unexpected(EngineError{"session init", Status::BackendFailure});
    }
    // Made while the mutex is held: the constructor must touch only the atomic counters, since
    // locking this non-recursive mutex again would deadlock. The same holds for FakeStream below.
    return std::make_unique<FakeSession>(engine_);
  }
  std::expected<std::unique_ptr<VadStream>, EngineError> make_vad_stream() override {
    std::lock_guard lock(engine_->mutex_);
    if (!vad_) return std::unexpected(EngineError{"vad session init", Status::WrongModelKind});
    if (engine_->script_.fail_vad_stream) {
      return std::unexpected(EngineError{"vad session init", Status::BackendFailure});
    }
    return std::make_unique<FakeStream>(engine_);
  }

 private:
  const std::shared_ptr<FakeEngine> engine_;
  const bool vad_;
};

void FakeEngine::fail_load(const std::filesystem::path& path, Status status) {
  std::lock_guard lock(mutex_);
  // The path is matched exactly as given. The failure stays for all later loads of it, and a
  // second call replaces the status.
  failures_[path] = status;
}

std::expected<std::shared_ptr<Model>, EngineError> FakeEngine::load_model(
    const std::filesystem::path& path, Device device) {
  std::function<void(const std::filesystem::path&)> hook;
  {
    std::lock_guard lock(mutex_);
    hook = script_.on_load;
  }
  // Runs before the failures are looked up, so a hook may call fail_load for this very path and
  // still make this load fail.
  if (hook) hook(path);
  std::lock_guard lock(mutex_);
  // Failed loads are recorded as well, with path and device at the same index of their lists.
  loaded_.push_back(path);
  devices_.push_back(device);
  if (auto it = failures_.find(path); it != failures_.end()) {
    return std::unexpected(EngineError{fmt::format("load {}", path.string()), it->second});
  }
  // Only the file name decides, in lower case: "/vad/en.gguf" loads as a speech model,
  // "/en/my-vad.gguf" as a voice-activity one.
  const bool vad = path.filename().string().find("vad") != std::string::npos;
  // shared_from_this needs the engine to be owned by a shared_ptr; on a plain local object it
  // throws.
  return std::make_shared<FakeModel>(shared_from_this(), vad);
}

// This and the getters below return copies made under the lock, so a test can look through them
// while other threads go on using the engine.
std::vector<std::filesystem::path> FakeEngine::loaded_paths() {
  std::lock_guard lock(mutex_);
  return loaded_;
}
std::vector<Device> FakeEngine::load_devices() {
  std::lock_guard lock(mutex_);
  return devices_;
}
std::vector<std::size_t> FakeEngine::run_sizes() {
  std::lock_guard lock(mutex_);
  return runs_;
}
std::vector<RunOptions> FakeEngine::run_options() {
  std::lock_guard lock(mutex_);
  return options_;
}

}  // namespace speech::testing
