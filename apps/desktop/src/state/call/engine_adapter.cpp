/*
 * Puts the core's call engine behind the desktop's CallEngine interface. Commands go straight
 * through, with the desktop's types turned into the core's on the way: sinks become frame
 * callbacks, small numbers become flags or qualities, and models become ids and file names. Events
 * take the other direction, through a coroutine on the engine's executor that feeds a channel read
 * on the main thread. start_engine_for_call fills in a speech engine if none was given, starts the
 * core engine and hands it to the adapter, which owns it from then on.
 */
#include "apps/desktop/src/state/call/engine_adapter.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "apps/desktop/src/services/logging/logger.h"
#include "core/models/models_folder.h"
#include "core/runtime/asio.h"
#include "core/runtime/task.h"
#include "core/runtime/work.h"
#include "core/speech_session/stt_transcriber.h"
#include "platform/kit/async/await_on.h"
#include "platform/livekit/track.h"
#include "platform/speech/local_engine.h"

namespace orvix_desktop::call {
namespace {

namespace asio = orvix_core::runtime::asio;

// Moves the engine's events into the main thread's stream, in order. Ends when the engine's
// channel closes, the main thread's stream is gone, or the runtime shuts down.
asio::awaitable<void> pump_events(orvix_core::call::EventReceiver events,
                                  kit::Sender<EngineEvent> out) {
  while (auto event = co_await events.receive()) {
    if (!out.send(std::move(*event))) co_return;
  }
}

// The engine's feeding of one remote track into a sink; aborted when the watch goes.
// A model's file as the engine opens it: an installed model's own path, else its name in the
// models folder.
std::string model_file(const orvix_core::models::SpeechModel& model) {
  return orvix_core::models::final_path(model, {}).string();
}

// Keeps one remote track's feed running for as long as the object lives; destroying it aborts the
// feed through the handle it holds.
class PumpWatch final : public VideoWatch {
 public:
  explicit PumpWatch(orvix_core::runtime::AbortHandle pump) : pump_(std::move(pump)) {}

 private:
  orvix_core::runtime::AbortOnDrop pump_;
};

class EngineAdapter final : public CallEngine {
 public:
  explicit EngineAdapter(std::unique_ptr<orvix_core::call::Engine> engine)
      : engine_(std::move(engine)) {}

  kit::Receiver<EngineEvent> take_events(kit::Executor& executor) override {
    auto [sender, receiver] = kit::make_channel<EngineEvent>(executor);
    // If the engine has no events to give, no pump starts and the sender goes away on return, so
    // the caller gets a receiver on which no event arrives.
    if (auto events = engine_->take_events()) {
      // The pump takes both ends by value and uses nothing else of the adapter, which is what lets
      // it run detached.
      asio::co_spawn(engine_->executor(), pump_events(std::move(*events), std::move(sender)),
                     asio::detached);
    }
    // A structured binding is not moved implicitly on return, so the move has to be spelled out.
    return std::move(receiver);
  }

  void init_state() override { engine_->init_state(); }
  void join_room(orvix_core::store::JoinInfo info) override { engine_->join_room(std::move(info)); }
  void leave_call() override { engine_->leave_call(); }
  // The leave counts as running until its final data-usage report is made.
  bool leave_in_progress() const override {
    // Without a pending report no leave is running, and the answer is false.
    auto report = engine_->pending_traffic_report();
    return report && !report->finished();
  }
  // Blocks the calling thread and returns the same way whether the leave finished or time ran out;
  // a caller that cares must ask leave_in_progress again.
  void wait_for_leave(std::chrono::nanoseconds limit) override {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The limit is tested only between sleeps of at least 5 ms: a limit of 12 ms can last about
    // 15, and a limit of zero returns without sleeping.
    while (leave_in_progress() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // Runs the collection on the engine's executor and awaits it on the caller's kit executor, so
  // the coroutine needs a current kit executor when it starts. The result is dropped on purpose: a
  // caller learns that the collection ended, not how.
  kit::Task<void> collect_tasks() override {
    // Resumes however the collection ended. A named awaiter, awaited on its own: g++ 12
    // mishandles temporaries across a suspension.
    auto collecting = kit::await_on(
        *kit::current_executor(),
        orvix_core::runtime::work_on(engine_->executor(), engine_->collect_tasks()));
    (void)co_await collecting;
  }
  bool room_reconnecting() const override { return engine_->room_reconnecting(); }
  bool is_known_identity(std::string_view identity) const override {
    return engine_->is_known_identity(identity);
  }
  std::vector<orvix_core::store::Traffic> snapshot_list() const override {
    return engine_->traffic_snapshot();
  }

  void set_start_muted(bool muted) override { engine_->set_start_muted(muted); }
  void set_mic(bool on) override { engine_->set_mic(on); }
  void start_camera(std::shared_ptr<video::VideoSink> sink) override {
    engine_->camera_on(core_sink(std::move(sink)));
  }
  void stop_camera() override { engine_->camera_off(); }
  void switch_camera(std::optional<std::string> camera) override {
    engine_->switch_camera(std::move(camera));
  }
  void share_screen(std::uint32_t a, std::uint32_t b, std::uint32_t fps, std::uint8_t kind,
                    std::shared_ptr<video::VideoSink> preview) override {
    // The kind narrows to a flag here: 0 passes false, any other value true. A missing preview
    // goes through as no sink.
    engine_->share_screen(a, b, fps, kind != 0, core_sink(std::move(preview)));
  }
  void stop_screen_share() override { engine_->stop_screen_share(); }
  void set_member_track_option(std::string identity, std::string track,
                               std::uint8_t level) override {
    // Level 0 is low and 1 is medium; everything above is high, so 2 and 200 ask for the same
    // quality.
    const auto quality = level == 0   ? livekit::VideoQuality::Low
                         : level == 1 ? livekit::VideoQuality::Medium
                                      : livekit::VideoQuality::High;
    engine_->set_video_quality(identity, track, quality);
  }
  void start_recording(RecordingStart start) override {
    engine_->start_recording({.folder = std::move(start.folder),
                              .title = std::move(start.title),
                              .each_voice = start.each_voice,
                              .screen = start.screen,
                              .frame_rate = start.frame_rate,
                              .motion = start.motion});
  }
  // Ends the recording that start_recording began; it takes no argument and starts nothing.
  void set_recording() override { engine_->end_recording(); }

  // The caller must keep the returned watch for as long as it wants frames, since dropping it
  // stops them. A missing track gives a null watch.
  std::unique_ptr<VideoWatch> watch_remote_video(std::shared_ptr<livekit::RemoteTrack> track,
                                                 std::shared_ptr<video::VideoSink> sink) override {
    if (!track) return nullptr;
    // The desktop's sinks convert the decoder's own buffer: no copy of each frame on the way.
    return std::make_unique<PumpWatch>(engine_->watch_remote_video(
        std::move(track), core_sink(std::move(sink)), livekit::VideoFrameForm::Shared));
  }

  // The model is required, and without one the call returns with no request made and no error
  // reported. Voice activity and handover are optional, and their request fields are filled only
  // when the start carries them.
  void start_transcript(TranscriptStart start) override {
    if (!start.model) return;
    orvix_core::call::TranscriptStartRequest request{.models_folder = std::move(start.models_dir),
                                                     .language = std::move(start.language),
                                                     .model_id = start.model->id,
                                                     .model_file = model_file(*start.model),
                                                     .keep_claim = start.restart};
    if (start.voice_activity) request.voice_activity_file = model_file(*start.voice_activity);
    // The claim travels only together with the member it is taken over from; without
    // handover_from, handover_claim is ignored.
    if (start.handover_from) {
      request.handover = orvix_core::call::TranscriptHandover{std::move(*start.handover_from),
                                                              start.handover_claim};
    }
    engine_->start_transcript(std::move(request));
  }
  void stop_transcript() override { engine_->stop_transcript(); }
  // Only the model's id reaches the engine; null sends an empty value, meaning this computer
  // cannot transcribe.
  void set_can_transcribe(const orvix_core::models::SpeechModel* model) override {
    engine_->set_can_transcribe(model ? std::optional(model->id) : std::nullopt);
  }
  void add_asked_member(std::string identity, bool take_over) override {
    engine_->add_asked_member(std::move(identity), take_over);
  }
  void send_transcript_message(std::string identity,
                               orvix_core::call::TranscriptMessage message) override {
    engine_->ask_member(std::move(identity), std::move(message));
  }
  void set_away(bool away) override { engine_->set_away(away); }

 private:
  // The engine's frame callback in front of one of the desktop's sinks (none for none).
  static orvix_core::video::SharedVideoSink core_sink(std::shared_ptr<video::VideoSink> sink) {
    // An empty sink must stay empty: wrapped in a callback it would look usable to the engine and
    // be dereferenced as null on the first frame.
    if (!sink) return nullptr;
    // The callback holds its own share of the sink, so the sink outlives its other owners until
    // the engine lets go of the callback.
    return std::make_shared<const orvix_core::video::VideoSink>(
        [sink = std::move(sink)](const livekit::VideoFrame& frame) {
          sink->paint_video_frames(frame);
        });
  }

  std::unique_ptr<orvix_core::call::Engine> engine_;
};

}  // namespace

std::expected<std::unique_ptr<CallEngine>, std::string> start_engine_for_call(
    orvix_core::call::EngineDeps deps) {
  // Transcripts run on this computer's speech engine unless the caller chose another.
  if (!deps.open_transcriber) {
    deps.open_transcriber = orvix_core::speech_session::stt_transcriber_opener(
        std::shared_ptr<speech::Engine>(speech::make_local_engine()));
  }
  auto engine = orvix_core::call::Engine::start(std::move(deps));
  // A failed start passes the core's error on unchanged, and no adapter is made, so an
  // EngineAdapter built here holds a started engine.
  if (!engine) return std::unexpected(engine.error());
  return std::make_unique<EngineAdapter>(std::move(*engine));
}

}  // namespace orvix_desktop::call
