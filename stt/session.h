// Speech sessions: turn the live audio of several voices into transcript lines on this
// computer.
//
// Usage:
//   auto models = open_stt_session(config, {.engine = engine});   // seconds; never on the UI
//   auto session = start_stt_session(std::move(*models), sink);   // starts two threads
//   feed_voice_audio(*session, "alice", samples_48k);             // never blocks
//   close_stt_session(*session);  // returns after the last final line reached the sink
//
// Threads: "stt-listen" cuts each voice into utterances, "stt-transcribe" runs the speech
// model on them and calls the sink. `SttModels` and `SttSession` are owned by the caller and
// used from one thread at a time (feeding and closing happen on the same thread). Destroying a
// session closes it.
#pragma once

#include <expected>
#include <memory>
#include <string_view>
#include <thread>

#include "platform/speech/engine.h"
#include "stt/chunk_channel.h"
#include "stt/clock.h"
#include "stt/types.h"

namespace orvix_stt {

struct SttDeps {
  std::shared_ptr<speech::Engine> engine;  // required
  const SttClock* clock = nullptr;         // optional: the system's clocks
};

// The two models, opened once and moved into the session that starts on them.
struct SttModels {
  std::shared_ptr<speech::Model> vad;
  std::shared_ptr<speech::Model> speech;
  std::unique_ptr<speech::DecodingSession> session;
  speech::RunOptions options;  // the kept language, or none for automatic detection
  const SttClock* clock = nullptr;
};

class SttSession {
 public:
  SttSession() = default;
  SttSession(SttSession&&) = default;
  SttSession& operator=(SttSession&&) = delete;
  ~SttSession();

 private:
  friend std::expected<SttSession, SttError> start_stt_session(SttModels, LineSink);
  friend void feed_voice_audio(SttSession&, std::string_view, std::span<const float>);
  friend void close_stt_session(SttSession&);

  std::shared_ptr<ChunkChannel> input_;  // none once closed
  const SttClock* clock_ = nullptr;
  std::thread listen_;
  std::thread transcribe_;
};

// Loads the voice-activity model (CPU only) and the speech model (automatic device), keeps
// the language only if the model lists it, makes the decoding session and warms it up.
[[nodiscard]] std::expected<SttModels, SttError> open_stt_session(const SttConfig& config,
                                                                  const SttDeps& deps);

// Starts "stt-listen" and "stt-transcribe"; the sink gets every line on "stt-transcribe".
[[nodiscard]] std::expected<SttSession, SttError> start_stt_session(SttModels models,
                                                                    LineSink sink);

// Hands in mono 48 kHz samples of one voice. Never blocks: a chunk that finds the input full
// or the session closed is dropped without a word.
void feed_voice_audio(SttSession& session, std::string_view speaker,
                      std::span<const float> samples);

// Ends the input and waits for both threads; harmless when already closed.
void close_stt_session(SttSession& session);

}  // namespace orvix_stt
