// FakeCallEngine: a CallEngine that records the commands it is given and lets a test send
// engine events.
//
//   auto engine = std::make_unique<FakeCallEngine>();
//   FakeCallEngine* fake = engine.get();            // stays valid while the Call lives
//   fake->send(orvix_core::call::event::MicChanged{true});
//   EXPECT_EQ(fake->log, (std::vector<std::string>{"set_mic on"}));
//
// Main thread, like the real one. `send` may be called before or after the Call took the
// event stream.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "apps/desktop/src/state/call/call_engine.h"

namespace orvix_desktop::call::testing {

// Stands in for the engine on both sides of a Call. Commands come in through the overrides, which
// mostly append a line to `log` and keep their arguments in a list beside it; events go out
// through `send`, over the channel that take_events opens. Queries such as room_reconnecting leave
// no line and answer from public fields, which a test sets beforehand. Events sent while there is
// no channel wait in `early_` and are delivered in order once the stream is taken.
class FakeCallEngine : public CallEngine {
 public:
  // What the fake was told, one line per command, in order.
  std::vector<std::string> log;
  // The whole argument of each join_room; the log line has only its identity.
  std::vector<orvix_core::store::JoinInfo> joins;
  // Pairs of the identity written to and the message, in the order sent.
  std::vector<std::pair<std::string, orvix_core::call::TranscriptMessage>> messages;
  std::vector<TranscriptStart> transcript_starts;
  std::vector<RecordingStart> recording_starts;
  std::vector<std::shared_ptr<video::VideoSink>> camera_sinks;
  std::vector<std::shared_ptr<video::VideoSink>> screen_sinks;
  // Sinks given to watch_remote_video, with whether their watch is still held.
  struct Watched {
    std::shared_ptr<livekit::RemoteTrack> track;
    std::shared_ptr<video::VideoSink> sink;
    // Shared with the Watch handed to the caller: true from the start, false once that Watch is
    // destroyed.
    std::shared_ptr<bool> watching;
  };
  std::vector<Watched> watched;
  // The identities that is_known_identity accepts; with an empty list it knows none.
  std::vector<std::string> own_identities;
  std::vector<orvix_core::store::Traffic> traffic;  // what snapshot_list gives
  // What leave_in_progress answers. leave_call doesn't set it, so a test that needs a leave under
  // way sets it itself.
  bool leaving = false;
  bool reconnecting = false;  // what room_reconnecting answers
  // Empty until set_start_muted is called, which tells "never told" from "told false". That
  // command writes no log line.
  std::optional<bool> start_muted;

  void send(EngineEvent event) {
    if (sender_) {
      sender_->send(std::move(event));
    } else {
      // Also taken after close_events, since the sender is gone then too: the event is kept, not
      // sent.
      early_.push_back(std::move(event));
    }
  }
  // Ends the event stream, as when the engine goes.
  void close_events() { sender_.reset(); }

  // Opens a new channel on the caller's executor and keeps the sending end. A second call replaces
  // the sender, so later events reach only the newest receiver.
  kit::Receiver<EngineEvent> take_events(kit::Executor& executor) override {
    auto [sender, receiver] = kit::make_channel<EngineEvent>(executor);
    sender_.emplace(std::move(sender));
    // Early events go out before the function returns, ahead of anything sent later, so the order
    // of the `send` calls is kept.
    for (auto& event : early_) sender_->send(std::move(event));
    early_.clear();
    return std::move(receiver);
  }

  void init_state() override { log.push_back("init_state"); }
  void join_room(orvix_core::store::JoinInfo info) override {
    // Logged before the move on the next line, which may empty the identity. The other commands
    // that move their arguments keep the same order.
    log.push_back("join_room " + info.identity);
    joins.push_back(std::move(info));
  }
  void leave_call() override { log.push_back("leave_call"); }
  bool leave_in_progress() const override { return leaving; }
  void wait_for_leave(std::chrono::nanoseconds) override { log.push_back("wait_for_leave"); }
  kit::Task<void> collect_tasks() override {
    // Written when the coroutine's body runs. Nothing is awaited, so the task finishes in that
    // same run.
    log.push_back("collect_tasks");
    co_return;
  }
  bool room_reconnecting() const override { return reconnecting; }
  bool is_known_identity(std::string_view identity) const override {
    for (const auto& own : own_identities) {
      if (own == identity) return true;
    }
    return false;
  }
  std::vector<orvix_core::store::Traffic> snapshot_list() const override { return traffic; }
  void set_start_muted(bool muted) override { start_muted = muted; }

  void set_mic(bool on) override { log.push_back(on ? "set_mic on" : "set_mic off"); }
  void start_camera(std::shared_ptr<video::VideoSink> sink) override {
    log.push_back("start_camera " + sink->label());
    camera_sinks.push_back(std::move(sink));
  }
  void stop_camera() override { log.push_back("stop_camera"); }
  void switch_camera(std::optional<std::string> camera) override {
    // No camera given is logged as "switch_camera default".
    log.push_back("switch_camera " + camera.value_or("default"));
  }
  void share_screen(std::uint32_t a, std::uint32_t b, std::uint32_t fps, std::uint8_t kind,
                    std::shared_ptr<video::VideoSink> preview) override {
    // The numbers are logged in parameter order, then the preview's label: 1, 2, 30 and 0 with a
    // sink labelled "p" give "share_screen 1 2 30 0 p".
    log.push_back(fmt::format("share_screen {} {} {} {} {}", a, b, fps, kind, preview->label()));
    screen_sinks.push_back(std::move(preview));
  }
  void stop_screen_share() override { log.push_back("stop_screen_share"); }
  std::unique_ptr<VideoWatch> watch_remote_video(std::shared_ptr<livekit::RemoteTrack> track,
                                                 std::shared_ptr<video::VideoSink> sink) override {
    log.push_back("watch_remote_video " + sink->label());
    auto watching = std::make_shared<bool>(true);
    // `watching` is copied into the list here and moved into the Watch below, so both hold the
    // same flag.
    watched.push_back({std::move(track), std::move(sink), watching});
    return std::make_unique<Watch>(std::move(watching));
  }
  void set_member_track_option(std::string identity, std::string track,
                               std::uint8_t level) override {
    log.push_back(fmt::format("set_member_track_option {} {} {}", identity, track, level));
  }
  void start_recording(RecordingStart start) override {
    // Gives "start_recording screen each-voice" with both options on and "start_recording audio"
    // with both off.
    log.push_back(fmt::format("start_recording {}{}", start.screen ? "screen" : "audio",
                              start.each_voice ? " each-voice" : ""));
    recording_starts.push_back(std::move(start));
  }
  void set_recording() override { log.push_back("set_recording"); }
  void start_transcript(TranscriptStart start) override {
    // A start without a model is allowed and logged as "none".
    log.push_back("start_transcript " + (start.model ? start.model->id : std::string("none")));
    transcript_starts.push_back(std::move(start));
  }
  void stop_transcript() override { log.push_back("stop_transcript"); }
  void add_asked_member(std::string identity, bool take_over) override {
    log.push_back(fmt::format("add_asked_member {} {}", identity, take_over));
  }
  void send_transcript_message(std::string identity,
                               orvix_core::call::TranscriptMessage message) override {
    log.push_back("send_transcript_message " + identity);
    messages.emplace_back(std::move(identity), std::move(message));
  }
  void set_can_transcribe(const orvix_core::models::SpeechModel* model) override {
    // A null model is logged as "none"; step_away passes null, so a hold shows up as
    // "set_can_transcribe none".
    log.push_back("set_can_transcribe " + (model ? model->id : std::string("none")));
  }
  void set_away(bool away) override { log.push_back(away ? "set_away on" : "set_away off"); }

 private:
  // The caller owns this through the VideoWatch pointer. It shares only the flag, not the engine,
  // so it may be destroyed after the engine.
  struct Watch : VideoWatch {
    explicit Watch(std::shared_ptr<bool> w) : watching(std::move(w)) {}
    ~Watch() override { *watching = false; }
    std::shared_ptr<bool> watching;
  };
  // Empty before take_events and after close_events; `send` chooses between channel and queue by
  // it.
  std::optional<kit::Sender<EngineEvent>> sender_;
  std::vector<EngineEvent> early_;
};

}  // namespace orvix_desktop::call::testing
