// Pieces of the room-access window: the framed box around its text fields, the card of an
// invitation just made, and who of a room's people is not in the running call.
//
// Builders make kit elements (main thread); `people_not_in_call` is pure.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "apps/desktop/src/state/call/call_records.h"
#include "apps/desktop/src/state/shell/room_action_result.h"
#include "apps/desktop/src/ui/text_input/text_input.h"
#include "core/store/service_records.h"
#include "platform/kit/elements/element.h"

namespace orvix_desktop::rooms {

// The field's view in a 36 px box with a thin border, taking the free width of its row.
[[nodiscard]] kit::Element framed_input(const kit::Entity<text_input::TextInput>& field,
                                        kit::Window& window, kit::App& app);

// The card shown after the window made an invitation or a one-time link, with its "Copy link"
// button ("copy-invitation"), which reads "Copied" while `copied` is the link. The caller adds
// nothing: `on_copy` is the button's click.
[[nodiscard]] kit::Element invitation_ready_panel(const shell::CreatedInvitation& invitation,
                                                  const std::optional<std::string>& copied,
                                                  kit::MouseListener<kit::ClickEvent> on_copy);

// A member of the call, as the "Not in the call" list compares it.
struct CallPresence {
  std::string identity;  // a person's id, possibly followed by ":" and more
  bool away = false;     // stepped away into another call
};

// One person of the room who is not present in the call.
struct PokeCandidate {
  std::string id;
  std::string name;
  bool away_in_call = false;  // a member with this id is in the call but stepped away
  std::optional<call::PokeState> poke;
  bool operator==(const PokeCandidate&) const = default;
};

// The room's people, in their order, for whom no member of the call is present: a member
// matches a person by its identity up to the first ":", and one who stepped away does not
// count as present.
[[nodiscard]] std::vector<PokeCandidate> people_not_in_call(
    const std::vector<orvix_core::store::Person>& people, const std::vector<CallPresence>& members,
    const std::map<std::string, call::PokeState>& poked);

}  // namespace orvix_desktop::rooms
