// Leaving a call: the leave task that does the slow work after `Engine::leave_call` has taken
// the call's parts out of the state, the final traffic sample, and the teardown that ends an
// engine on the thread "orvix-close".
//
// Deadlines, all fixed: 2 s for the final transcript delivery, 200 ms for the last traffic
// sample, 3 s for the leave tasks when an engine ends, and a last bounded wait for the engine's
// tasks to go, so that the teardown never keeps the process alive.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "core/call/completion.h"
#include "core/call/engine_context.h"
#include "core/runtime/runtime.h"

namespace orvix_core::call {

inline constexpr std::chrono::seconds kFinalDeliveryDeadline{2};
inline constexpr std::chrono::milliseconds kTrafficSampleDeadline{200};
inline constexpr std::chrono::seconds kLeaveDeadline{3};
inline constexpr std::chrono::seconds kTaskEndDeadline{2};

// What `Engine::leave_call` takes out of the state for the leave task.
struct TakenCall {
  std::shared_ptr<livekit::Room> room;
  std::shared_ptr<livekit::PlatformAudio> audio;
  std::unique_ptr<RunningScreenShare> screen_share;
  std::unique_ptr<RunningCamera> camera;
  std::unique_ptr<RunningRecording> recording;
  std::unique_ptr<RunningTranscriber> transcriber;
  std::vector<Completion> deliveries;
};

// The leave task: unpublishes the screen share, delivers the last transcript lines (at most
// 2 s), waits for the final traffic sample, closes the room, finishes the recording quietly,
// logs "left the room", then stops the camera.
runtime::Awaitable<void> close_call(Context context, TakenCall taken,
                                    std::optional<Completion> traffic);

// The last data-usage sample of a call that was left, counted while `generation` (the one the
// leave moved the state to) is still current; waits at most 200 ms for the room's figures.
runtime::Awaitable<void> send_final_traffic(Context context, std::shared_ptr<livekit::Room> room,
                                            std::uint64_t generation);

// Waits for `leave_tasks` at most 3 s ("leaving the room timed out"), closes the task set and
// waits a bounded time for it to empty. Never fails. True when the set emptied.
runtime::Awaitable<bool> leave_room_with_timeout(runtime::Awaitable<void> leave_tasks,
                                                 runtime::TaskSet tasks,
                                                 runtime::SteadyClock& clock);

}  // namespace orvix_core::call
