// The call's timeline, its timed notice, its problem line and the hint line the call window and
// the widget show, plus small readers of the call's Members and Screens.
//
// Main thread, inside an update (or a read) of the Call.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/desktop/src/state/call/call.h"
#include "platform/kit/app/context.h"

namespace orvix_desktop::call {

// How long a timed notice shows.
inline constexpr Duration kNoticeLifetime = std::chrono::seconds(6);
// How long after speech while muted the muted reminder shows.
inline constexpr Duration kMutedHintLifetime = std::chrono::milliseconds(2800);

// The "Beep when I talk while muted" chime sounds at most this often.
inline constexpr Duration kMutedBeepGap = std::chrono::minutes(5);

// Whole seconds from the first connection to `now`; 0 before it or when the clock went back.
[[nodiscard]] std::uint64_t seconds_since_start(const Call& call, Instant now);

// Appends an event about `who` to the timeline and to the transcript's timeline.
void push_call_event(Call& call, std::string_view who, orvix_core::store::CallEventKind what,
                     kit::Context<Call>& cx);

// Shows `notice` for 6 s, replacing an earlier one (whose timer then finds nothing to do).
void show_call_notice(Call& call, Notice notice, kit::Context<Call>& cx);

// The hint line for the call now, or none; changes nothing.
[[nodiscard]] std::optional<Notice> mute_hint_text(const Call& call, bool hold_to_talk,
                                                   Instant now);

// The engine heard the user speak with the microphone off: in a connected call, the muted
// reminder shows from now on for kMutedHintLifetime (drawn again when it ends), and with the
// setting on, the chime sounds unless it did within kMutedBeepGap.
void note_muted_speech(Call& call, kit::Context<Call>& cx);

// Stores the problem line (logged at warn) and notifies.
void set_call_failure(Call& call, std::string text, NoticeAction action, kit::Context<Call>& cx);

// The first Member of `members` with exactly this identity.
[[nodiscard]] std::optional<kit::Entity<Member>> find_member_by_identity(
    const std::vector<kit::Entity<Member>>& members, std::string_view identity, kit::App& app);

}  // namespace orvix_desktop::call
