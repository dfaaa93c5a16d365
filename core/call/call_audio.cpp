#include "core/call/call_audio.h"

#include <boost/asio/post.hpp>

#include "core/call/call_log.h"
#include "core/call/engine_state.h"

namespace orvix_core::call {
namespace {

// Each direction says at most a few things before the call connects.
constexpr std::size_t kMaxEarlyAudioNotices = 8;

// The room client's device with the watches that belong to it: both go when the call lets the
// device go.
class WatchedAudio final : public livekit::PlatformAudio {
 public:
  WatchedAudio(std::shared_ptr<livekit::PlatformAudio> device,
               std::unique_ptr<livekit::AudioDeviceWatch> notices,
               std::unique_ptr<livekit::AudioDeviceWatch> lists)
      : device_(std::move(device)), notices_(std::move(notices)), lists_(std::move(lists)) {}
  ~WatchedAudio() override {
    // The watches first: no notice of this call arrives once its device is being let go.
    lists_.reset();
    notices_.reset();
  }
  livekit::Result<void> configure_processing(livekit::AudioProcessing processing) override {
    return device_->configure_processing(processing);
  }

 private:
  std::shared_ptr<livekit::PlatformAudio> device_;
  std::unique_ptr<livekit::AudioDeviceWatch> notices_;
  std::unique_ptr<livekit::AudioDeviceWatch> lists_;
};

const char* direction_name(livekit::AudioDirection direction) {
  return direction == livekit::AudioDirection::Microphone ? "microphone" : "speaker";
}

}  // namespace

CallAudio open_call_audio(const Context& context) {
  auto opened = context->connector->open_platform_audio();
  if (!opened) return {nullptr, opened.error().message};
  auto configured = (*opened)->configure_processing({});
  if (!configured) return {nullptr, configured.error().message};
  std::weak_ptr<const EngineContext> weak = context;
  auto executor = context->tasks.executor();
  // Handled on the engine runtime: the bridge calls this under its own lock, on its threads.
  auto notices = livekit::watch_audio_device_notices(
      [weak, executor](const livekit::AudioDeviceNotice& notice) {
        boost::asio::post(executor, [weak, notice] {
          if (auto context = weak.lock()) apply_audio_notice(context, notice);
        });
      });
  // Only watched so that the bridge hears of devices that come back; the lists go unused.
  auto lists = livekit::watch_audio_devices([](const std::optional<livekit::AudioDeviceLists>&) {});
  return {std::make_shared<WatchedAudio>(std::move(*opened), std::move(notices), std::move(lists)),
          {}};
}

void report_microphone_unavailable(const Context& context, std::string_view sentence) {
  {
    auto lock = context->state->lock();
    EngineState& state = context->state->state();
    state.mic_unavailable = true;
    state.mic_unavailable_sentence = sentence;
    state.mic_off = true;
    if (state.mic_track && state.room) {
      (void)state.room->local_participant().set_track_muted(state.mic_track->sid, true);
      state.mic_track->track->set_enabled(false);
      switch_microphone_listeners(state, false);
    }
  }
  context->events.send(event::MicChanged{false});
  context->events.send(event::MediaProblem{std::string(sentence)});
}

void apply_audio_notice(const Context& context, const livekit::AudioDeviceNotice& notice) {
  using Kind = livekit::AudioDeviceNotice::Kind;
  const bool microphone = notice.direction == livekit::AudioDirection::Microphone;
  {
    auto lock = context->state->lock();
    EngineState& state = context->state->state();
    // One that comes before the connection is kept for it (run_call_session applies them).
    if (!state.room) {
      if (state.early_audio_notices.size() < kMaxEarlyAudioNotices)
        state.early_audio_notices.push_back(notice);
      return;
    }
    if (!state.audio) return;
    if (notice.kind == Kind::Opened && microphone && state.mic_unavailable) {
      // It works again; it stays off until the person turns it on.
      state.mic_unavailable = false;
      call_log()->info("microphone opened again");
      return;
    }
  }
  switch (notice.kind) {
    case Kind::Opened:
      return;
    case Kind::MovedToDefault:
      call_log()->warn("{} gone or refused, the system default is used", direction_name(notice.direction));
      context->events.send(event::MediaProblem{
          std::string(microphone ? kMicrophoneMovedToDefault : kSpeakerMovedToDefault)});
      return;
    case Kind::CannotOpen:
      call_log()->warn("{}: no device could be opened", direction_name(notice.direction));
      if (microphone) {
        report_microphone_unavailable(context, kMicrophoneUnavailable);
      } else {
        context->events.send(event::MediaProblem{std::string(kSpeakerUnavailable)});
      }
      return;
  }
}

}  // namespace orvix_core::call
