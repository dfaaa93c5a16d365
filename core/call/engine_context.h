// What every engine task shares: the state handle, the event sender, the task set, the threads
// its tasks start, the room connector, the clock and the blocking pool. Made once by
// `Engine::start`; tasks hold it by shared pointer, so a task that outlives the `Engine` handle
// still has what it uses.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "core/call/engine_state.h"
#include "core/call/event_channel.h"
#include "core/call/screen_share_start.h"
#include "core/call/speech_transcriber.h"
#include "core/camera/camera_choice.h"
#include "core/camera/camera_device.h"
#include "core/runtime/clock.h"
#include "core/runtime/locked.h"
#include "core/runtime/task_set.h"
#include "core/runtime/thread_group.h"
#include "core/screen/screen_choice.h"
#include "platform/livekit/room.h"

namespace orvix_core::call {

struct EngineContext {
  StateHandle state;
  EventSender events;
  runtime::TaskSet tasks;
  // Threads of the engine's own (a screen share's capture): joined by the teardown before the
  // runtime goes. Never null.
  std::shared_ptr<runtime::ThreadGroup> threads;
  std::shared_ptr<livekit::RoomConnector> connector;
  livekit::RoomOptions room_options;
  runtime::SteadyClock* clock = nullptr;  // never null; outlives the engine
  runtime::asio::any_io_executor blocking;
  ScreenShareStarter start_screen_share;         // never empty
  camera::CameraOpenerFor open_camera;           // empty: the platform's cameras
  std::shared_ptr<camera::CameraChoice> camera_choice;  // never null
  OpenSpeechTranscriber open_transcriber;        // empty: this engine cannot transcribe
  runtime::SystemClock* system_clock = nullptr;  // never null; for claim numbers
  // The screen-sharing dialog's remembered choice; each new one is sent as ScreenChoiceKept.
  // Never null.
  std::shared_ptr<screen::ScreenChoice> screen_choice;
};

using Context = std::shared_ptr<const EngineContext>;

// Takes the engine's state lock and hands out the fields `pick` chooses from the state with it,
// for a media part that keeps its fields in the engine's state.
template <class Slot, class Pick>
std::function<runtime::Locked<Slot>()> locked_state(const Context& context, Pick pick) {
  return [state = context->state, pick = std::move(pick)] {
    auto lock = state->lock();
    return runtime::Locked<Slot>{std::move(lock), pick(state->state())};
  };
}

// Tells the person of a media part's problem, in `sentence`.
inline std::function<void(std::string sentence)> media_problem(const Context& context) {
  return [events = context->events](std::string sentence) {
    events.send(event::MediaProblem{std::move(sentence)});
  };
}

}  // namespace orvix_core::call
