// The engine's commands for the local microphone, camera and screen share and for remote
// video (declared in engine.h).
#include "core/call/call_audio.h"
#include "core/call/call_log.h"
#include "core/call/engine.h"
#include "core/call/engine_camera.h"
#include "core/call/engine_screen.h"
#include "core/call/shielded.h"
#include "core/camera/camera_start.h"
#include "core/runtime/runtime.h"
#include "core/screen/screen_share.h"
#include "core/video/pump_video_frames.h"

namespace orvix_core::call {
namespace {

// The camera arrives already moved out of the state, so this task alone owns it. With a room it is
// unpublished, without one it is merely stopped, and with no camera both branches are skipped.
// CameraChanged{false} goes out after any of these, so turning off a camera that was not running
// is answered too.
runtime::Awaitable<void> camera_off_task(Context context, std::unique_ptr<RunningCamera> camera,
                                         std::shared_ptr<livekit::Room> room) {
  if (camera && room) {
    auto unpublishing =
        camera::unpublish_camera_track(engine_camera(context), std::move(camera), room);
    co_await std::move(unpublishing);
  } else if (camera) {
    // The job's copy of the pointer keeps the camera alive until stop_blocking has returned, and
    // the blocking pool takes the wait off the runtime.
    std::shared_ptr<RunningCamera> stopping(std::move(camera));
    (void)co_await runtime::run_blocking(context->blocking,
                                         [stopping] { stopping->stop_blocking(); });
  }
  context->events.send(event::CameraChanged{false});
}

}  // namespace

// A plain function, not a coroutine: it hands back start_screen_share's awaitable, so
// engine_screen and the request are built during the call itself.
runtime::Awaitable<void> share_main_display(Context context, std::uint64_t number,
                                            ScreenShareRequest request) {
  // The two carried numbers take no part in the share; the preview gets its frames.
  return screen::start_screen_share(engine_screen(context), number,
                                    screen::ShareRequest{.frame_rate = request.frame_rate,
                                                         .motion = request.motion,
                                                         .preview = std::move(request.sink)});
}

void Engine::set_mic(bool enabled) {
  ORVIX_DCHECK_RUN_ON(owner_);
  call_log()->info("set mic enabled={}", enabled);
  auto lock = context_->state->lock();
  EngineState& state = context_->state->state();
  // Applies to switching on only; switching off takes the ordinary path below even when the
  // microphone is unavailable.
  if (enabled && state.mic_unavailable) {
    // Nothing could be recorded: it stays off, and the person is told again why.
    const std::string sentence(state.mic_unavailable_sentence);
    // The sentence was copied while the lock was held, because the state must not be read after
    // this.
    lock.unlock();
    context_->events.send(event::MicChanged{false});
    context_->events.send(event::MediaProblem{sentence});
    return;
  }
  if (!state.mic_track || !state.room) {
    // Not published yet: the microphone task reads the wish when it publishes.
    state.mic_off = !enabled;
    // No MicChanged is sent on this path, since nothing has been switched yet.
    return;
  }
  (void)state.room->local_participant().set_track_muted(state.mic_track->sid, !enabled);
  state.mic_track->track->set_enabled(enabled);
  // Still under the lock, as this helper requires. Off, the call's tap leaves the microphone path
  // and the muted-speech watch starts listening; on, they swap back.
  switch_microphone_listeners(state, enabled);
  context_->events.send(event::MicChanged{enabled});
}

void Engine::use_audio_devices(const std::optional<std::string>& microphone,
                               const std::optional<std::string>& speaker) {
  livekit::choose_audio_device(livekit::AudioDirection::Microphone, microphone);
  livekit::choose_audio_device(livekit::AudioDirection::Speaker, speaker);
}

// Stores the wish without touching a published track. drop_call_state sets mic_off back to false,
// so a call made before that reset is lost; it has to come after the reset and before the
// microphone is published.
void Engine::set_start_muted(bool muted) {
  ORVIX_DCHECK_RUN_ON(owner_);
  auto lock = context_->state->lock();
  context_->state->state().mic_off = muted;
}

// Keeps to one camera and one start in flight. A running camera makes the call a no-op, a start in
// flight is reused, and otherwise a numbered start is recorded under the lock and spawned.
void Engine::camera_on(video::SharedVideoSink preview) {
  ORVIX_DCHECK_RUN_ON(owner_);
  std::uint64_t number = 0;
  {
    auto lock = context_->state->lock();
    EngineState& state = context_->state->state();
    if (state.camera) {
      call_log()->debug("camera on: one runs already");
      return;  // the new view goes
    }
    // Done before the check for a start in flight, so on, off, on during one start withdraws the
    // stop and stores the newest preview without spawning a second task.
    state.camera_preview = std::move(preview);
    state.camera_stop_pending = false;
    if (state.camera_start) {
      call_log()->debug("camera on: start {} in flight carries on", *state.camera_start);
      return;
    }
    // With camera_requests at 4 this start becomes 5 and camera_start holds 5. drop_call_state
    // leaves the counter alone, so a number is not handed out again in a later call.
    number = ++state.camera_requests;
    state.camera_start = number;
  }
  // The inner block has released the state's lock by now; the task set's lock must not be taken
  // under it.
  call_log()->debug("camera on: start {}", number);
  (void)context_->tasks.spawn(camera::start_camera(engine_camera(context_), number));
}

void Engine::camera_off() {
  ORVIX_DCHECK_RUN_ON(owner_);
  std::unique_ptr<RunningCamera> camera;
  std::shared_ptr<livekit::Room> room;
  {
    auto lock = context_->state->lock();
    EngineState& state = context_->state->state();
    // A start in flight has no camera to take yet, so it is marked to stop instead. camera_start
    // stays set, which lets a following camera_on find that start and clear the mark.
    if (state.camera_start) state.camera_stop_pending = true;
    room = state.room;
    // Leaves null in the state: a second camera_off finds nothing to stop, and a new camera_on
    // need not wait for this one to be unpublished.
    camera = std::move(state.camera);
  }
  (void)context_->tasks.spawn(camera_off_task(context_, std::move(camera), std::move(room)));
}

// The choice is stored before move_camera is spawned, so it is in place however soon that task
// runs.
void Engine::switch_camera(std::optional<std::string> camera) {
  ORVIX_DCHECK_RUN_ON(owner_);
  context_->camera_choice->choose(std::move(camera));
  (void)context_->tasks.spawn(camera::move_camera(engine_camera(context_)));
}

void Engine::share_screen(std::uint32_t first, std::uint32_t second, std::uint32_t frame_rate,
                          bool motion, video::SharedVideoSink preview) {
  ORVIX_DCHECK_RUN_ON(owner_);
  std::uint64_t number = 0;
  {
    auto lock = context_->state->lock();
    // Starts and stops draw on the same counter, and engine_screen shows it to their tasks. After
    // start 3 and stop 4, the start can tell that 3 is no longer the newest request.
    number = ++context_->state->state().screen_requests;
  }
  (void)context_->tasks.spawn(context_->start_screen_share(
      context_, number, ScreenShareRequest{first, second, frame_rate, motion, std::move(preview)}));
}

// Spawned whether or not a share is running, because a start may still be on its way; taking a new
// number outdates it.
void Engine::stop_screen_share() {
  ORVIX_DCHECK_RUN_ON(owner_);
  std::uint64_t number = 0;
  {
    auto lock = context_->state->lock();
    number = ++context_->state->state().screen_requests;
  }
  (void)context_->tasks.spawn(
      screen::screen_share_off_task(engine_screen(context_), number, std::nullopt));
}

runtime::AbortHandle Engine::watch_remote_video(std::shared_ptr<livekit::RemoteTrack> track,
                                                video::SharedVideoSink sink,
                                                livekit::VideoFrameForm form) {
  ORVIX_DCHECK_RUN_ON(owner_);
  // With either pointer null no stream is opened and no task is spawned; the caller gets an empty
  // handle. Otherwise the handle aborts the pumping task, which owns the stream and the sink.
  if (!track || !sink) return {};
  auto stream = track->open_video(runtime_->executor(), 1, form);
  return context_->tasks.spawn(video::pump_video_frames(std::move(stream), std::move(sink)))
      .abort_handle();
}

void Engine::set_video_quality(const std::string& identity, const std::string& track_key,
                               livekit::VideoQuality quality) {
  ORVIX_DCHECK_RUN_ON(owner_);
  auto lock = context_->state->lock();
  const EngineState& state = context_->state->state();
  auto it = state.remote_video.find(MemberTrack{identity, track_key});
  // Unknown tracks, tracks without simulcast and calls without a room are ignored silently. The
  // map is keyed by identity and track key, while the room is asked by the publication's sid.
  if (it == state.remote_video.end() || !it->second.simulcast || !state.room) return;
  (void)state.room->set_video_quality(it->second.sid, quality);
}

}  // namespace orvix_core::call
