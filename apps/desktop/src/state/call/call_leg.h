// The end of one call leg: ending it, and writing its record once the leave has settled (or at
// once, when asked to); which window the call shows in, and publishing whether this computer
// can transcribe.
//
// Main thread, inside an update of the Call.
#pragma once

#include <optional>

#include "apps/desktop/src/state/call/call.h"
#include "platform/kit/app/context.h"

namespace orvix_desktop::call {

// How long the leg timer waits after the leave before it writes the record anyway.
inline constexpr Duration kLegRecordDeadline = std::chrono::seconds(10);
// How long the main thread may wait for the engine's leave when it writes a record at once.
inline constexpr Duration kLeaveWaitLimit = std::chrono::milliseconds(300);

// Ends the leg: the engine leaves the room, and a connection still lost takes the others with
// it. Without `wait` the record is written now (after at most kLeaveWaitLimit of the leave);
// with it, once the leave and this computer's transcript have settled.
void end_call_leg(Call& call, bool wait, kit::Context<Call>& cx);
// The Leave of the call window and of the widget: ends the leg without blocking; the record is
// written once the engine's leave is done (the last transcript lines and traffic figures in it).
void leave_call_clicked(Call& call, kit::Context<Call>& cx);
void set_call_option_and_notify(Call& call, bool regular_window, kit::Context<Call>& cx);
void publish_can_transcribe(Call& call, kit::App& app);
// Now minus `since`; zero when now is earlier; none without an instant.
[[nodiscard]] std::optional<Duration> elapsed_since(std::optional<Instant> since, Instant now);

}  // namespace orvix_desktop::call
