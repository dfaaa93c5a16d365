// What the call task makes of one room event: the engine's bookkeeping of remote tracks
// (`track_room_event`) and the desktop's view of the event (`room_event_to_engine_event`).
//
//   track_room_event(state, generation, room_event);        // takes the state lock itself
//   if (auto e = room_event_to_engine_event(room_event)) events.send(std::move(*e));
//
// The track key of the maps and events is the remote track's sid. Runs on the call task, one
// event at a time, so the events of one connection reach the desktop in the room's order.
#pragma once

#include <cstdint>
#include <optional>

#include "core/call/engine_event.h"
#include "core/call/engine_state.h"
#include "platform/livekit/room_event.h"

namespace orvix_core::call {

// Under the state lock, and only while `generation` is the current call: records subscribed
// remote video publications and microphone tracks, forgets unsubscribed ones (a microphone's
// voice task goes with its track), and empties every map at a disconnection.
void track_room_event(EngineStateCell& state, std::uint64_t generation,
                      const livekit::RoomEvent& room_event);

// At most one event for the desktop; none for the kinds it has no use for (data packets,
// attribute changes, local tracks, reconnection steps and the rest). Takes no engine lock.
[[nodiscard]] std::optional<EngineEvent> room_event_to_engine_event(
    const livekit::RoomEvent& room_event);

// Exactly the four tracked attribute keys, each with the participant's value or "".
[[nodiscard]] livekit::AttributeMap attribute_snapshot(const livekit::AttributeMap& attributes);

}  // namespace orvix_core::call
