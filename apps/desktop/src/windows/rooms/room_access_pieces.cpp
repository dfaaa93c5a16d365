/*
 * Builds the window's text field frame and the card for a fresh invitation, and works out which of
 * a room's people are missing from a call. The card is stateless: the caller passes the text
 * copied last and the click handler, and the card picks its wording, icon and button style from
 * them and from the invitation. The comparison touches no interface state, so its result depends
 * on its three arguments alone; the renderer turns that result into rows with poke buttons.
 */
#include "apps/desktop/src/windows/rooms/room_access_pieces.h"
#include "apps/desktop/src/ui/field_frame.h"

#include <fmt/format.h>
#include <algorithm>

#include "apps/desktop/src/state/call/member.h"
#include "apps/desktop/src/ui/blocks.h"
#include "apps/desktop/src/ui/buttons.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/presets.h"
#include "apps/desktop/src/ui/sizes.h"

namespace orvix_desktop::rooms {
namespace {

namespace palette = ui::palette;
namespace sizes = ui::sizes;

constexpr float kInputHeight = 36;
constexpr float kInputPaddingX = 11;

}  // namespace

// A minimum width of 0 lets the box shrink below the width of its content, so a long text doesn't
// push the button beside it out of the row.
kit::Element framed_input(const kit::Entity<text_input::TextInput>& field, kit::Window& window,
                          kit::App& app) {
  return ui::field_frame(kInputHeight, kInputPaddingX, sizes::kRadiusMd)
      .flex_1()
      .min_w(0)
      .child(text_input::text_input_element(field, window, app));
}

kit::Element invitation_ready_panel(const shell::CreatedInvitation& invitation,
                                    const std::optional<std::string>& copied,
                                    kit::MouseListener<kit::ClickEvent> on_copy) {
  const std::string link = invitation.url.value_or("");
  // With nothing copied yet this is false, and the button reads "Copy link".
  const bool is_copied = copied && *copied == link;
  std::string title;
  std::string body;
  // The missing address is tested first because both branches below dereference `email`. The three
  // cases are a one-time link, an invitation that was emailed, and one whose email didn't go out.
  if (!invitation.email) {
    title = "One-time link ready";
    body =
        "It lets in the first person who opens it. They sign in or make an account, then "
        "they're in until you remove them.";
  } else if (invitation.emailed) {
    title = fmt::format("Invitation sent to {}", *invitation.email);
    body =
        "If it doesn't arrive, copy the link and send it another way. It works once, and only "
        "for that email.";
  } else {
    title = fmt::format("Invitation ready for {}", *invitation.email);
    body =
        "The email didn't go out. Copy the link and send it yourself; it works once, and only "
        "for that email.";
  }
  kit::Element head = kit::div().flex().flex_row().items_center().gap(sizes::kSpaceXs);
  if (invitation.emailed) head.child(ui::icon(ui::Icon::Check, sizes::kIconSm, palette::kGreen));
  head.child(ui::access_section(std::move(title)));

  kit::Element card = kit::div()
                          .flex()
                          .flex_col()
                          .gap(sizes::kSpaceSm)
                          .p(sizes::kSpaceLg)
                          .rounded(sizes::kRadiusLg)
                          .bg(palette::kField)
                          .child(std::move(head))
                          .child(ui::access_paragraph(std::move(body)));
  // The link is written out only for a one-time link. The invitations bound to an address offer it
  // through the copy button alone.
  if (!invitation.email) {
    card.child(ui::style_text_preset(kit::div()
                                         .text_size(sizes::kTextXs)
                                         .text_color(palette::kTextMuted)
                                         .child(kit::text(link))));
  }
  // Once the email has gone out, copying is just a fallback, so the button is small and secondary.
  // In the other two cases the user has to pass the link on, and the button is primary.
  const bool compact = invitation.emailed;
  return std::move(card).child(kit::div().flex().flex_row().child(
      ui::button("copy-invitation", is_copied ? "Copied" : "Copy link",
                 is_copied ? ui::Icon::Check : ui::Icon::Copy,
                 compact ? ui::ButtonStyle::Secondary : ui::ButtonStyle::Primary, compact)
          .on_click(std::move(on_copy))));
}

// Compares every person with every call member and keeps the order of `people`. Someone without an
// entry in `poked` gets an empty `poke`.
std::vector<PokeCandidate> people_not_in_call(const std::vector<orvix_core::store::Person>& people,
                                              const std::vector<CallPresence>& members,
                                              const std::map<std::string, call::PokeState>& poked) {
  std::vector<PokeCandidate> out;
  for (const auto& person : people) {
    // One person can be in the call through several members, so both flags are gathered before
    // deciding. With "u1:a" away and "u1:b" not away, u1 counts as present and is left out; with
    // "u1:a" alone, u1 is listed with `away_in_call` set.
    bool present = false;
    bool away = false;
    for (const auto& member : members) {
      if (call::principal_of(member.identity) != person.id) continue;
      (member.away ? away : present) = true;
    }
    if (present) continue;
    PokeCandidate candidate{.id = person.id, .name = person.name, .away_in_call = away};
    if (const auto it = poked.find(person.id); it != poked.end()) candidate.poke = it->second;
    out.push_back(std::move(candidate));
  }
  return out;
}

}  // namespace orvix_desktop::rooms
