// The data packets the engine understands: pokes from the service and transcript messages from
// other members. Each packet is checked against its sender before anything comes of it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/call/engine_context.h"
#include "core/call/engine_event.h"
#include "platform/livekit/room_event.h"

namespace orvix_core::call {

// Lines from a member whose "yantcall.transcribing" was cleared are still taken this long.
inline constexpr std::chrono::seconds kLinesAfterClearing{15};

// A poke packet (no sending participant, topic "orvix.poke") for a call with `poke_key`: the
// event to send, or nothing when the call has no key, the payload does not read, or its key is
// not exactly the call's.
[[nodiscard]] std::optional<EngineEvent> handle_poke_data(
    std::span<const std::uint8_t> payload, const std::optional<std::string>& poke_key);

// Handles one data packet of the call `generation` on `room`: sends the events it gives and
// starts the tasks it asks for. Packets on other topics, or from the wrong kind of sender, are
// ignored.
void handle_data_packet(const Context& context, const std::shared_ptr<livekit::Room>& room,
                        std::uint64_t generation, const livekit::DataReceived& packet);

}  // namespace orvix_core::call
