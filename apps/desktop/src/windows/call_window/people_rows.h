// One row of the people list beside the call: the member's face, name and microphone state, and
// the actions a row offers (asking to transcribe or handing the transcript over, poking a member
// who stepped away into another call).
//
// Main thread, inside a render. Rows keep no state: they are rebuilt from the Call and the
// Member on every render.
#pragma once

#include <cstddef>

#include "apps/desktop/src/state/call/call.h"
#include "platform/kit/elements/element.h"

namespace orvix_desktop::call_window {

// The label of the poke button for the principal's poke state (none: not poked yet).
[[nodiscard]] const char* poke_label(std::optional<call::PokeState> state);

// The row of `member` in the people list of `call`; `row` numbers the rows from 0 (the user's
// own) and goes into the actions' element ids. `may_ask`: nobody transcribes and no start of
// our own is pending; `may_hand_over`: this computer transcribes.
[[nodiscard]] kit::Element render_member_rows(kit::App& app, const kit::Entity<call::Call>& call,
                                              const kit::Entity<call::Member>& member,
                                              std::size_t row, bool may_ask, bool may_hand_over);

}  // namespace orvix_desktop::call_window
