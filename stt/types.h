// The values that cross a speech session's boundary: what opens it, what goes in, what comes
// out, and the utterances its two threads pass between them. Plain values; any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "stt/clock.h"

namespace orvix_stt {

inline constexpr int kInputRate = 48000;
inline constexpr int kModelRate = 16000;
inline constexpr std::size_t kFrameSamples = 512;  // 32 ms at 16 kHz

// Durations in 100-nanosecond units, the resolution of the line times.
using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;

// A length in seconds computed in single precision, as a duration to the nearest nanosecond
// (512 samples at 16 kHz give 32.000002 ms).
[[nodiscard]] inline std::chrono::nanoseconds single_precision_secs(float secs) {
  return std::chrono::round<std::chrono::nanoseconds>(
      std::chrono::duration<double>(static_cast<double>(secs)));
}

struct SttConfig {
  std::filesystem::path model_path;     // the speech model's GGUF file
  std::filesystem::path vad_path;       // "silero-vad-v6.2-F32.gguf" in the models folder
  std::optional<std::string> language;  // none: automatic detection
};

struct VoiceChunk {
  std::string speaker;         // chunks with equal text belong to one voice
  std::vector<float> samples;  // mono, -1 to 1, 48 kHz
  SteadyTime at;               // when the chunk was handed in
};

// A cut piece of one voice's speech at 16 kHz.
struct Utterance {
  std::vector<float> samples;
  SteadyTime start;
  std::uint64_t id = 0;
  bool done = false;  // final, or interim
};

struct HeardLine {
  std::string speaker;
  std::string text;                  // without leading and trailing white space
  std::chrono::nanoseconds start{};  // from the session's base instant
  std::chrono::nanoseconds end{};
  std::uint64_t id = 0;
  // Wall-clock time of the utterance's start in 100-nanosecond units since 1601-01-01 UTC.
  std::uint64_t at = 0;
  bool done = false;
};

// Receives every line of a session on the "stt-transcribe" thread, in order.
using LineSink = std::function<void(HeardLine)>;

struct SttError {
  std::string message;  // a short sentence, then each cause after ": "
};

}  // namespace orvix_stt
