// Transcribing a past call's recording before its summary, on a thread of its own
// ("stt-recorded"), one recording at a time in the whole process.
//
//   auto job = spawn_recording_transcription(request, open_models);
//   ... job.cancel->store(true);              // gives up while it waits for its turn
//   std::optional<RecordedEvent> e = job.events->receive();   // one message, or none
//
// Recorded audio is not transcribed on this computer: a request that names audio files fails
// with "recordings are transcribed on a Mac"; one without files loads the speech model and the
// voice-activity model, releases them and gives an empty transcript. The thread waits for the
// process-wide transcription slot, looking every 250 ms whether it was cancelled; once it holds
// the slot it sends exactly one message and lets the slot go after sending.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/models/speech_model.h"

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

struct Transcribed {
  std::vector<RecordedLine> lines;
};
struct Failed {
  std::string text;  // for the user
};
using RecordedEvent = std::variant<Transcribed, Failed>;

// Unbounded; one sender (the thread), one receiver. The channel closes when the thread ends.
class RecordedChannel {
 public:
  void send(RecordedEvent event);
  void close_sender();
  // The next message, or none once the thread has ended without (more) messages.
  [[nodiscard]] std::optional<RecordedEvent> receive();
  [[nodiscard]] std::optional<RecordedEvent> try_receive();
  [[nodiscard]] bool closed() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<RecordedEvent> events_;  // guarded by mutex_
  bool closed_ = false;               // guarded by mutex_
};

struct RecordingTranscriptionRequest {
  models::SpeechModel model;
  std::filesystem::path models_dir;
  std::optional<std::string> language;
  std::vector<std::filesystem::path> files;
};

// Opens a speech session on the two model files and closes it again: nothing, or the
// session's error with its causes ("loading {}: ..."). The desktop passes the speech
// sessions' own opener.
using OpenModels = std::function<std::expected<void, std::string>(
    const std::filesystem::path& model, const std::filesystem::path& voice_activity,
    const std::optional<std::string>& language)>;

struct RecordingTranscription {
  std::shared_ptr<RecordedChannel> events;
  std::shared_ptr<std::atomic<bool>> cancel;
};

// Starts the detached thread "stt-recorded"; a thread that cannot start ends the process
// ("recording transcription thread").
[[nodiscard]] RecordingTranscription spawn_recording_transcription(
    RecordingTranscriptionRequest request, OpenModels open_models);

// The thread's body, for tests that run it on a thread of their own.
void run_recording_transcription(const RecordingTranscriptionRequest& request,
                                 RecordedChannel& events, const std::atomic<bool>& cancel,
                                 const OpenModels& open_models,
                                 std::chrono::milliseconds poll = kSlotPoll);

}  // namespace orvix_core::recorded
