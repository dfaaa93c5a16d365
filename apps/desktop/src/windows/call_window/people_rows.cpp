/*
 * Lays out one person's row from left to right: face, name, one state icon, then the buttons that
 * apply. What shows is decided by the Member's flags, the two permissions passed in and the poke
 * state the Call holds for the member's principal. The buttons change nothing in the row
 * themselves: a click goes through a weak handle into an update of the Call, and a later render
 * shows the result.
 */
#include "apps/desktop/src/windows/call_window/people_rows.h"

#include <fmt/format.h>

#include "apps/desktop/src/state/call/call_commands.h"
#include "apps/desktop/src/ui/avatar.h"
#include "apps/desktop/src/ui/buttons.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/sizes.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::call_window {

using call::Call;
using call::Member;
using call::PokeState;
namespace {

namespace palette = ui::palette;
namespace sizes = ui::sizes;

constexpr float kAvatarSide = 28;
constexpr float kStateIconSize = 15;
constexpr float kAwayOpacity = 0.4f;

// The order of the tests is the priority: away hides muted, and muted hides speaking. A member who
// is both away and muted shows the moon, not the red microphone.
kit::Element state_icon(const Member& member) {
  if (member.away) return ui::icon(ui::Icon::Moon, kStateIconSize, palette::kTextMuted);
  if (member.muted) return ui::icon(ui::Icon::MicOff, kStateIconSize, palette::kRed);
  if (member.speaking) return ui::icon(ui::Icon::Mic, kStateIconSize, palette::kGreen);
  return ui::icon(ui::Icon::Mic, kStateIconSize, palette::kTextMuted);
}

// The user's own row reads "(you)" even while away, because that test comes first.
std::string name_line(const Member& member) {
  if (member.is_self) return fmt::format("{} (you)", member.name);
  if (member.away) return fmt::format("{} \u00b7 away", member.name);
  return member.name;
}

}  // namespace

const char* poke_label(std::optional<PokeState> state) {
  if (!state) return "Poke";
  switch (*state) {
    case PokeState::Requested:
      return "Poking\u2026";
    case PokeState::Reached:
      return "Poked";
    case PokeState::NotInCall:
      return "Not in a call";
  }
  // Reached only by a value outside the listed states, which then reads like no poke at all.
  return "Poke";
}

kit::Element render_member_rows(kit::App& app, const kit::Entity<Call>& call,
                                const kit::Entity<Member>& member, std::size_t row, bool may_ask,
                                bool may_hand_over) {
  const Member& m = app.read(member);
  const Call& c = app.read(call);
  // Click handlers run after this render, so they take a weak handle, which doesn't keep the call
  // alive, and their own copies of the identity and name instead of references into the Member.
  auto weak = call.downgrade();
  auto face = ui::avatar(m.name, kAvatarSide);
  if (m.away) face = std::move(face).opacity(kAwayOpacity);
  auto line = kit::div()
                  .flex()
                  .items_center()
                  .gap(sizes::kSpaceMd)
                  .py(sizes::kSpaceXs)
                  .child(std::move(face))
                  .child(kit::div().flex_1().min_w(0).truncate().child(kit::text(name_line(m))))
                  .child(state_icon(m));
  // Needs another member with transcribe_model set and at least one permission. When both
  // permissions are given, "Hand over" wins the label; the click runs the same command either way.
  if (!m.is_self && m.transcribe_model && (may_ask || may_hand_over)) {
    line.child(ui::button_with_id({"ask-transcribe", row},
                                  may_hand_over ? "Hand over" : "Ask to transcribe",
                                  ui::Icon::Captions, ui::ButtonStyle::Secondary)
                   .on_click([weak, identity = m.identity](const kit::ClickEvent&, kit::Window&,
                                                           kit::App& a) {
                     a.update_weak(weak, [&](Call& cc, kit::Context<Call>& cx) {
                       ask_member_to_transcribe(cc, identity, cx);
                     });
                   }));
  }
  if (m.away) {
    // Pokes are looked up by principal, not by full identity, so members whose identities share a
    // principal show the same state. No entry gives an empty state and the label "Poke".
    const std::string principal(call::principal_of(m.identity));
    const auto poked = c.poked.find(principal);
    const auto state =
        poked == c.poked.end() ? std::nullopt : std::optional<PokeState>(poked->second);
    line.child(ui::button_with_id({"poke", row}, poke_label(state), ui::Icon::BellRing,
                                  ui::ButtonStyle::Secondary)
                   .on_click([weak, identity = m.identity, name = m.name](
                                 const kit::ClickEvent&, kit::Window&, kit::App& a) {
                     a.update_weak(weak, [&](Call& cc, kit::Context<Call>& cx) {
                       poke_member(cc, identity, name, cx);
                     });
                   }));
  }
  return line;
}

}  // namespace orvix_desktop::call_window
