// The seam between the call engine and the speech sessions that turn the call's voices into
// lines. The engine does not link the speech layer: whoever starts the engine gives it an
// opener (`EngineDeps::open_transcriber`), the desktop one over its speech sessions, tests one
// over the same sessions or a fake.
//
//   auto opened = open(request, [](HeardSpeech line) { ... });   // blocking: loads models
//   (*opened)->feed("alice", samples_48k);                      // never blocks
//   (*opened)->close();   // blocks until the last final lines have reached the sink
//
// A transcriber is used from one thread at a time (the feed thread); the sink is called on the
// session's own thread, in order.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvix_core::call {

// The name of the voice-activity model file in the models folder.
inline constexpr std::string_view kVoiceActivityFile = "silero-vad-v6.2-F32.gguf";

struct TranscriberRequest {
  std::filesystem::path model_path;     // the chosen speech model's file
  std::filesystem::path vad_path;       // the voice-activity model's file
  std::optional<std::string> language;  // none: detect automatically
};

// One line of a voice as the session hears it, interim or final.
struct HeardSpeech {
  std::string speaker;
  std::string text;
  std::uint64_t id = 0;
  std::uint64_t at = 0;  // utterance start, 100-nanosecond units since 1601-01-01 UTC
  bool done = false;
};

using HeardSink = std::function<void(HeardSpeech)>;

class SpeechTranscriber {
 public:
  virtual ~SpeechTranscriber() = default;
  // Mono 48 kHz samples of the voice `speaker`; a chunk the session cannot take is dropped.
  virtual void feed(std::string_view speaker, std::span<const float> samples) = 0;
  // Ends the input and waits until every voice is flushed and its last lines delivered.
  virtual void close() = 0;
};

// Opens the models and starts a session whose lines go to the sink. Blocking (seconds); its
// error is a short sentence ("loading {path}: ...").
using OpenSpeechTranscriber =
    std::function<std::expected<std::unique_ptr<SpeechTranscriber>, std::string>(
        const TranscriberRequest&, HeardSink)>;

}  // namespace orvix_core::call
