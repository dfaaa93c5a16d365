// CallEngine: the commands a Call gives its call engine, and the stream of what the engine
// reports back.
//
//   std::unique_ptr<CallEngine> engine = start_call_engine_runtime(app);   // engine_adapter.h
//   kit::Receiver<EngineEvent> events = engine->take_events(app.executor());
//   engine->set_mic(true);             // the outcome arrives later as MicChanged
//
// The real one (engine_adapter.h) drives `orvix_core::call::Engine`; tests use
// testing/fake_call_engine.h. Every command is called on the main thread inside an update of
// the Call, returns at once and never fails: refusals and outcomes come back as EngineEvents.
// Dropping the engine leaves the room on a thread of its own; the drop never waits.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/desktop/src/state/call/video_view.h"
#include "core/call/engine_event.h"
#include "core/call/transcript_message.h"
#include "core/models/speech_model.h"
#include "core/store/history.h"
#include "core/store/service_records.h"
#include "platform/kit/async/channel.h"

namespace orvix_desktop::call {

using orvix_core::call::EngineEvent;

// What starting the transcript needs.
struct TranscriptStart {
  std::optional<std::uint64_t> handover_claim;  // an accepted take-over: its claim and
  std::optional<std::string> handover_from;     // the previous transcriber
  const orvix_core::models::SpeechModel* model = nullptr;
  const orvix_core::models::SpeechModel* voice_activity = nullptr;  // none: the usual file
  std::filesystem::path models_dir;
  std::optional<std::string> language;
  bool restart = false;  // an automatic restart after a rejoin
};

// A recording to start on this computer.
struct RecordingStart {
  std::filesystem::path folder;
  std::string title;  // the call's name, the start of the file's name
  bool each_voice = false;
  bool screen = false;
  // With the screen: the share's frame rate and content kind, which give its limits.
  std::uint32_t frame_rate = 15;
  bool motion = false;
  friend bool operator==(const RecordingStart&, const RecordingStart&) = default;
};

class CallEngine {
 public:
  virtual ~CallEngine() = default;

  // The engine's events, delivered on the main thread in the order the engine sent them. Called
  // once; the stream closes when the engine is gone.
  [[nodiscard]] virtual kit::Receiver<EngineEvent> take_events(kit::Executor& executor) = 0;

  virtual void init_state() = 0;
  virtual void join_room(orvix_core::store::JoinInfo info) = 0;
  virtual void leave_call() = 0;
  // True while the leave that the last leave_call started has not finished.
  [[nodiscard]] virtual bool leave_in_progress() const = 0;
  // Blocks the main thread until that leave has finished, at most `limit`. Only where the
  // traffic figures must be final before a record is written.
  virtual void wait_for_leave(std::chrono::nanoseconds limit) = 0;
  // Completes when the engine's work of leaving (every leave pending now) has ended.
  [[nodiscard]] virtual kit::Task<void> collect_tasks() = 0;
  [[nodiscard]] virtual bool is_known_identity(std::string_view identity) const = 0;
  // Whether the current room's connection is being re-established; false without a room.
  [[nodiscard]] virtual bool room_reconnecting() const = 0;
  // The current call's data usage, one entry per connection.
  [[nodiscard]] virtual std::vector<orvix_core::store::Traffic> snapshot_list() const = 0;
  // The next connection starts with the microphone off (true) or on.
  virtual void set_start_muted(bool muted) = 0;

  virtual void set_mic(bool on) = 0;
  // Starts the camera into `sink` unless one runs (then the sink is dropped).
  virtual void start_camera(std::shared_ptr<video::VideoSink> sink) = 0;
  virtual void stop_camera() = 0;
  // The camera chosen now (none: the system's first) for the next camera-on; a running camera
  // moves to it, keeping its published track.
  virtual void switch_camera(std::optional<std::string> camera) = 0;
  // `a` and `b` are handed on unchanged (the Call passes zeros).
  virtual void share_screen(std::uint32_t a, std::uint32_t b, std::uint32_t fps, std::uint8_t kind,
                            std::shared_ptr<video::VideoSink> preview) = 0;
  virtual void stop_screen_share() = 0;
  // Starts feeding a remote video track into `sink`; the returned watch stops it when dropped.
  [[nodiscard]] virtual std::unique_ptr<VideoWatch> watch_remote_video(
      std::shared_ptr<livekit::RemoteTrack> track, std::shared_ptr<video::VideoSink> sink) = 0;
  // Asks the media server for a quality (0 low, 1 medium, 2 high) of a member's video.
  virtual void set_member_track_option(std::string identity, std::string track,
                                       std::uint8_t level) = 0;
  // Starts recording the call on this computer; the engine answers with RecordingStarted or
  // RecordingFailed.
  virtual void start_recording(RecordingStart start) = 0;
  // Stops this computer's recording, if one runs or starts.
  virtual void set_recording() = 0;

  virtual void start_transcript(TranscriptStart start) = 0;
  virtual void stop_transcript() = 0;
  virtual void add_asked_member(std::string identity, bool take_over) = 0;
  virtual void send_transcript_message(std::string identity,
                                       orvix_core::call::TranscriptMessage message) = 0;
  // Publishes whether (and with which model) this computer can transcribe; null: it cannot.
  virtual void set_can_transcribe(const orvix_core::models::SpeechModel* model) = 0;
  virtual void set_away(bool away) = 0;
};

}  // namespace orvix_desktop::call
