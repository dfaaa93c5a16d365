// Turning members' attributes and the room's disconnect reasons into engine events.
// Pure; any thread.
#pragma once

#include <string>
#include <vector>

#include "core/call/engine_event.h"
#include "platform/livekit/types.h"

namespace orvix_core::call {

// At most one event per attribute key, in the order recording, transcribing, can-transcribe,
// away. With `changed` only the keys in it count (an empty value included); without it the
// non-empty values of `all`.
[[nodiscard]] std::vector<EngineEvent> member_attribute_events(const std::string& identity,
                                                               const livekit::AttributeMap* changed,
                                                               const livekit::AttributeMap& all);

// Whether joining again after this disconnect reason makes sense.
[[nodiscard]] bool rejoin_after(livekit::DisconnectReason reason);

}  // namespace orvix_core::call
