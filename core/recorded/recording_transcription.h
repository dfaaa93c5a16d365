// Transcribing a past call's recording before its summary, on a thread of its own
// ("stt-recorded"), one recording at a time among those that share their turns (the App's
// summaries share one).
//
//   auto job = spawn_recording_transcription(request, open_speech);
//   ... job.cancel->store(true);              // gives up, before its turn or between blocks
//   std::optional<RecordedEvent> e = job.events->receive();   // progress, then one result
//
// The thread waits for its turn, looking every 250 ms whether it was
// cancelled. Holding it, it opens the speech models, decodes each source file in turn and hands
// its sound to the speech layer, reporting the share done as `Progress` (0 to 1) on the way;
// then it sends `Transcribed` with every source's lines in time order, or `Failed`, and lets
// its turn go after sending. A request without sources loads the models, releases them and
// gives an empty transcript. A cancel seen while working ends the thread without a result.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/models/speech_model.h"
#include "core/runtime/blocking_queue.h"

namespace orvix_core::recorded {

// The voice-activity model every transcription loads beside the speech model.
inline constexpr std::string_view kVoiceActivityFile = "silero-vad-v6.2-F32.gguf";
inline constexpr std::chrono::milliseconds kSlotPoll{250};

struct RecordedLine {
  std::string speaker;  // may be empty
  std::string text;
  std::uint64_t at_ms = 0;
  bool operator==(const RecordedLine&) const = default;
};

// The share of the request's sound handled so far, 0 to 1.
struct Progress {
  float done = 0;
};
struct Transcribed {
  std::vector<RecordedLine> lines;
};
struct Failed {
  std::string text;  // for the user
};
using RecordedEvent = std::variant<Progress, Transcribed, Failed>;

// Unbounded; one sender (the thread), one receiver. The channel closes when the thread ends.
// `notify` (optional) runs on the sending thread after each message and after the close.
class RecordedChannel {
 public:
  explicit RecordedChannel(std::function<void()> notify = {}) : notify_(std::move(notify)) {}
  void send(RecordedEvent event);
  void close_sender();
  // The next message, or none once the thread has ended without (more) messages.
  [[nodiscard]] std::optional<RecordedEvent> receive();
  [[nodiscard]] std::optional<RecordedEvent> try_receive();
  [[nodiscard]] bool closed() const { return events_.finished(); }

 private:
  const std::function<void()> notify_;
  runtime::BlockingQueue<RecordedEvent> events_;
};

// One audio file of a recording: the whole call (no speaker) or one person's voice.
struct RecordingSource {
  std::string speaker;  // empty when the file holds the whole call
  std::filesystem::path path;
  std::int64_t start_ms = 0;  // when the file starts, from the start of the call
  bool operator==(const RecordingSource&) const = default;
};

// Whose turn it is to transcribe: a transcription holds `slot` while it works.
struct TranscriptionTurns {
  std::mutex slot;
};

struct RecordingTranscriptionRequest {
  models::SpeechModel model;
  models::SpeechModel voice_activity;  // none (no file): the usual file in the models folder
  std::filesystem::path models_dir;
  std::optional<std::string> language;
  std::vector<RecordingSource> sources;
  // Shared with the transcriptions this one takes turns with; none: it waits for nobody.
  std::shared_ptr<TranscriptionTurns> turns;
};

// A piece of speech heard in one voice: its text and where it starts in that voice's sound.
struct HeardPiece {
  std::string text;
  std::uint64_t offset_ms = 0;
  bool operator==(const HeardPiece&) const = default;
};

// The speech models opened for one request; used by the "stt-recorded" thread only.
class RecordedSpeech {
 public:
  virtual ~RecordedSpeech() = default;
  // Mono samples at `kRecordedRate` of the current voice, in order; the pieces finished by them.
  [[nodiscard]] virtual std::vector<HeardPiece> feed(std::span<const float> samples) = 0;
  // Ends the current voice: its last pieces. The next sample fed starts a new voice at 0.
  [[nodiscard]] virtual std::vector<HeardPiece> end_voice() = 0;
};

// The rate the recordings are decoded at for the speech models.
inline constexpr int kRecordedRate = 16000;

// Opens the speech model and the voice-activity model: the speech, or the error with its
// causes ("loading {}: ..."). The desktop passes one over this computer's speech layer.
using OpenRecordedSpeech =
    std::function<std::expected<std::unique_ptr<RecordedSpeech>, std::string>(
        const std::filesystem::path& model, const std::filesystem::path& voice_activity,
        const std::optional<std::string>& language)>;

struct RecordingTranscription {
  std::shared_ptr<RecordedChannel> events;
  std::shared_ptr<std::atomic<bool>> cancel;
};

// Starts the detached thread "stt-recorded"; a thread that cannot start ends the process
// ("recording transcription thread"). `notify` is the channel's (see RecordedChannel).
[[nodiscard]] RecordingTranscription spawn_recording_transcription(
    RecordingTranscriptionRequest request, OpenRecordedSpeech open_speech,
    std::function<void()> notify = {});

// The thread's body, for tests that run it on a thread of their own.
void run_recording_transcription(const RecordingTranscriptionRequest& request,
                                 RecordedChannel& events, const std::atomic<bool>& cancel,
                                 const OpenRecordedSpeech& open_speech,
                                 std::chrono::milliseconds poll = kSlotPoll);

}  // namespace orvix_core::recorded
