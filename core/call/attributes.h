// The participant attributes through which members tell each other four facts, and the one
// operation that sets one of ours.
//
//   auto status = co_await set_attribute_with_timeout(room, kAwayAttribute, away_value(true));
//   if (!status) log warning "away attribute: {}" with status.error().message
//
// A key this client stops claiming is set to the empty value, never removed by us. Values read
// from others: "yantcall.recording" non-empty means recording, "screen" with the screen;
// "orvix.away" non-empty means away; "yantcall.transcribing" is read in transcript_claim.h.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/runtime/clock.h"
#include "platform/livekit/room.h"

namespace orvix_core::call {

inline constexpr std::string_view kRecordingAttribute = "yantcall.recording";
inline constexpr std::string_view kTranscribingAttribute = "yantcall.transcribing";
inline constexpr std::string_view kCanTranscribeAttribute = "yantcall.can_transcribe";
inline constexpr std::string_view kAwayAttribute = "orvix.away";

inline constexpr std::chrono::seconds kAttributeTimeout{5};

// "screen", "audio" or "".
[[nodiscard]] std::string recording_value(bool recording, bool screen);
// "1" or "".
[[nodiscard]] std::string away_value(bool away);

// With `changed` (an attribute event): the key's value there, the empty string included, or
// nothing when the key did not change. Without it: the key's value in `all` when not empty.
[[nodiscard]] std::optional<std::string> participant_attribute(const livekit::AttributeMap* changed,
                                                               const livekit::AttributeMap& all,
                                                               std::string_view key);

// Sets one attribute of the room's local participant and waits for the server's confirmation,
// at most `timeout` from the start (the room client's own limit; our clock bounds it too, so a
// room client that never answers cannot hold the caller). Does not log and does not retry.
[[nodiscard]] runtime::Awaitable<livekit::Result<void>> set_attribute_with_timeout(
    std::shared_ptr<livekit::Room> room, std::string key, std::string value,
    runtime::SteadyClock& clock = runtime::real_steady_clock(),
    std::chrono::milliseconds timeout = kAttributeTimeout);

}  // namespace orvix_core::call
