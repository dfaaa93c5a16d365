// Sending transcript messages to other members over the room's reliable data channel.
//
//   co_await send_transcript_ask(room, TranscriptMessage{TranscriptMessage::Stop{}}, "bob");
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/call/transcript_message.h"
#include "core/runtime/asio.h"
#include "platform/livekit/room.h"

namespace orvix_core::call {

// Publishes serialised message bytes on "yantcall.transcript" to one member, or to every member
// when `to` is absent.
[[nodiscard]] runtime::Awaitable<livekit::Result<void>> send_transcript_message(
    std::shared_ptr<livekit::Room> room, std::string bytes, std::optional<std::string> to);

// Serialises `message` and sends it as above.
[[nodiscard]] runtime::Awaitable<livekit::Result<void>> send_transcript_ask(
    std::shared_ptr<livekit::Room> room, TranscriptMessage message, std::optional<std::string> to);

}  // namespace orvix_core::call
