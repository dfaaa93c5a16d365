// The on-device speech engine: the seam between speech sessions and the models that run
// speech recognition and voice activity on this computer.
//
// Usage:
//   std::unique_ptr<speech::Engine> engine = speech::make_local_engine();
//   auto vad = engine->load_model(vad_path, speech::Device::CpuOnly);
//   auto stream = (*vad)->make_vad_stream();           // one per voice
//   auto probabilities = (*stream)->feed(frame_of_512); // 16 kHz samples
//   auto asr = engine->load_model(model_path, speech::Device::Automatic);
//   auto session = (*asr)->make_session();             // one per transcribing thread
//   auto result = (*session)->run(samples_16k, {.language = "en"});
//
// Ownership and threads: an `Engine` may be used from any thread. A `Model` is immutable once
// loaded and shared by reference counting between threads; the sessions and streams made from
// it keep it alive. A `DecodingSession` or a `VadStream` belongs to one thread at a time;
// destroying a stream frees it. The real engine is `make_local_engine()` (local_engine.h); unit
// tests use `speech::testing::FakeEngine` (testing/fake_engine.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/speech/engine_error.h"

namespace speech {

// Samples per voice-activity frame: 32 ms at 16 kHz.
inline constexpr std::size_t kVadFrameSamples = 512;
inline constexpr int kSampleRate = 16000;

enum class Device { Automatic, CpuOnly };

struct RunOptions {
  // A language code the model lists; none means automatic detection.
  std::optional<std::string> language;
};

struct RunResult {
  std::string text;
};

// One decoding session of a speech model; used by one thread at a time.
class DecodingSession {
 public:
  virtual ~DecodingSession() = default;
  // Recognises mono f32 samples at 16 kHz. Errors carry the step "run".
  [[nodiscard]] virtual std::expected<RunResult, EngineError> run(std::span<const float> samples,
                                                                  const RunOptions& options) = 0;
  // Recognises an utterance that grows while it is heard: each call gives all of `utterance`
  // so far (its samples begin with those of the previous call for the same utterance) and
  // returns the hypothesis so far; `last` ends the utterance with its final result. A backend
  // that decodes as audio arrives takes only the new samples, so an utterance costs time in
  // proportion to its length; another utterance, or fewer samples than before, starts over.
  // This default decodes everything again. Errors carry the step "run".
  [[nodiscard]] virtual std::expected<RunResult, EngineError> run_growing(
      std::uint64_t /*utterance*/, std::span<const float> samples, bool /*last*/,
      const RunOptions& options) {
    return run(samples, options);
  }
};

// One voice's stream of the voice-activity model; keeps that voice's state between frames.
class VadStream {
 public:
  virtual ~VadStream() = default;
  // Takes exactly `kVadFrameSamples` samples at 16 kHz and returns zero or more speech
  // probabilities between 0 and 1. Errors carry the step "vad stream feed".
  [[nodiscard]] virtual std::expected<std::vector<float>, EngineError> feed(
      std::span<const float> frame) = 0;
};

// A loaded model file: a speech model or a voice-activity model.
class Model {
 public:
  virtual ~Model() = default;
  [[nodiscard]] virtual std::string name() const = 0;
  [[nodiscard]] virtual std::string device_name() const = 0;
  // Language codes the model can be told to use; empty for a voice-activity model.
  [[nodiscard]] virtual std::vector<std::string> languages() const = 0;
  // Errors carry the step "session init".
  [[nodiscard]] virtual std::expected<std::unique_ptr<DecodingSession>, EngineError>
  make_session() = 0;
  // Errors carry the step "vad session init".
  [[nodiscard]] virtual std::expected<std::unique_ptr<VadStream>, EngineError>
  make_vad_stream() = 0;
};

class Engine {
 public:
  virtual ~Engine() = default;
  // Loads a GGUF model file. Errors carry the step "load {path}".
  [[nodiscard]] virtual std::expected<std::shared_ptr<Model>, EngineError> load_model(
      const std::filesystem::path& path, Device device) = 0;
};

}  // namespace speech
