// Ending this computer's recording (declared in engine.h).
#include "core/call/announcements.h"
#include "core/call/engine.h"

namespace orvix_core::call {
namespace {

runtime::Awaitable<void> recording_end_task(Context context,
                                            std::shared_ptr<RunningRecording> recording,
                                            std::shared_ptr<livekit::Room> room) {
  auto saving = finish_recording(context, std::move(recording));
  auto outcome = co_await std::move(saving);
  // With the recording gone this clears "yantcall.recording" for the others.
  if (room) {
    auto announcing = publish_recording_attribute(context, room);
    co_await std::move(announcing);
  }
  context->events.send(std::move(outcome));
}

}  // namespace

void Engine::end_recording() {
  std::unique_ptr<RunningRecording> recording;
  std::shared_ptr<livekit::Room> room;
  {
    auto lock = context_->state->lock();
    EngineState& state = context_->state->state();
    ++state.recording_requests;
    room = state.room;
    recording = std::move(state.recording);
  }
  if (!recording) return;
  recording->raise_stop();
  (void)context_->tasks.spawn(recording_end_task(
      context_, std::shared_ptr<RunningRecording>(std::move(recording)), std::move(room)));
}

}  // namespace orvix_core::call
