// The owner's sections of the room-access window's room page: invitations by e-mail and
// one-time links (private rooms), the room's people with their removal, the invitations not
// accepted yet, and closing the room.
#include <fmt/format.h>

#include <algorithm>

#include "apps/desktop/src/services/local_time/local_time.h"
#include "apps/desktop/src/state/call/history_texts.h"
#include "apps/desktop/src/ui/blocks.h"
#include "apps/desktop/src/ui/buttons.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/sizes.h"
#include "apps/desktop/src/windows/rooms/room_access_pieces.h"
#include "apps/desktop/src/windows/rooms/room_access_render_parts.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::rooms::render {
namespace {
namespace sizes = ui::sizes;

using orvix_core::store::RoomKind;
using ui::ButtonStyle;
using ui::Icon;

// Appends the invite form to the room page. The card for the invitation just made sits under the
// control that made it: below "Send invitation" when `last_invitation` carries an address, below
// the one-time link button when it doesn't. Since `last_invitation` holds a single value, at most
// one of the two cards is drawn.
void invitations(const Frame& f, kit::Element& column) {
  const auto& state = f.view.state;
  // The click copies the same url that the card compares with `copied_text`, so the card's button
  // turns to "Copied" once that text is marked as copied.
  auto panel = [&](const shell::CreatedInvitation& invitation) {
    return invitation_ready_panel(invitation, state.copied_text,
                                  on_view(f.weak, copy(invitation.url.value_or(""))));
  };
  column.child(ui::access_section("Invite someone"))
      .child(kit::div()
                 .flex()
                 .flex_row()
                 .gap(sizes::kSpaceSm)
                 .child(framed_input(f.view.email_input, f.window, f.cx.app()))
                 .child(f.dim(
                     ui::button("member-invite", "Send invitation", Icon::Mail,
                                ButtonStyle::Primary, false)
                         .on_click(on_view(f.weak, run(shell::RoomAccessAction::InviteMember))),
                     true)))
      .child(ui::access_paragraph(
          "Orvix emails them a link that works for that address only. Someone new makes their "
          "account with it."));
  if (state.last_invitation && state.last_invitation->email) {
    column.child(panel(*state.last_invitation));
  }
  column.child(
      kit::div()
          .flex()
          .flex_col()
          .items_start()
          .gap(sizes::kSpaceXs)
          .mt(sizes::kSpace2xs)
          .child(f.dim(ui::button("guest-link", "Create a one-time link", Icon::Link,
                                  ButtonStyle::Secondary, true)
                           .on_click(on_view(f.weak, run(shell::RoomAccessAction::GuestLink))),
                       true))
          .child(ui::access_paragraph("Or send a link yourself, in any messenger: it lets "
                                      "in the first person who opens it.")));
  if (state.last_invitation && !state.last_invitation->email) {
    column.child(panel(*state.last_invitation));
  }
}

// Lists the room's members with a removal button each. It dereferences `detail`, so it may run
// only once a room is loaded. The owner is left out, which means there is no button for removing
// them.
void people(const Frame& f, kit::Element& column) {
  const auto& detail = *f.view.state.detail;
  if (detail.members.empty()) return;
  column.child(ui::access_section("People"));
  // Counts the rows drawn rather than the members, so that the element ids stay consecutive when
  // the owner is skipped. With members owner, A, B the buttons get ids 0 for A and 1 for B.
  std::size_t index = 0;
  for (const auto& member : detail.members) {
    if (member.id == detail.room.owner) continue;
    // The kind alone isn't enough: the pending confirmation also names a member, and only that
    // member's row may turn into the confirming button.
    const bool confirming = f.view.confirm.kind == PendingConfirmation::Kind::RemoveMember &&
                            f.view.confirm.member_id == member.id;
    // A revoked member stays in the list, and "Disconnect again" takes precedence over the
    // confirmation label.
    const std::string label =
        member.revoked ? "Disconnect again" : (confirming ? "Confirm removal" : "Remove");
    std::vector<kit::Element> buttons;
    // The handler captures `confirming` as it was when the button was drawn, so a click reports
    // what the user saw on it. `press_remove_member` can then tell the first click from the
    // confirming one.
    buttons.push_back(
        f.dim(ui::button_with_id(kit::ElementId("remove-member", index), label, std::nullopt,
                                 confirming ? ButtonStyle::Danger : ButtonStyle::Secondary)
                  .on_click(on_view(
                      f.weak,
                      [id = member.id, confirming](RoomAccess& v, kit::Context<RoomAccess>& cx) {
                        v.press_remove_member(id, confirming, cx);
                      })),
              true));
    // Any kind other than "guest" is shown as "Member".
    std::string paragraph = member.kind == "guest" ? "Guest" : "Member";
    if (member.revoked) paragraph += " \u00B7 access removed";
    column.child(list_row(member.name, std::move(paragraph), std::move(buttons)));
    ++index;
  }
}

// Lists open invitations, whatever the room's kind. Each row can be revoked, but only those whose
// link this window knows offer a copy button.
void pending_invitations(const Frame& f, kit::Element& column) {
  const auto& detail = *f.view.state.detail;
  if (detail.invites.empty()) return;
  column.child(ui::access_section("Not accepted yet"));
  for (std::size_t i = 0; i < detail.invites.size(); ++i) {
    const auto& invitation = detail.invites[i];
    const std::string line = invitation.email ? *invitation.email : "One-time link";
    // A negative expiry is raised to 0 before formatting, so the day label never receives a time
    // before the epoch.
    const std::string paragraph =
        fmt::format("{} \u00B7 expires {}",
                    invitation.email ? "Invited by email" : "For whoever opens it first",
                    call::format_day_label(std::max<std::int64_t>(invitation.expires, 0),
                                           local_time::unix_now()));
    std::vector<kit::Element> buttons;
    // `links` is keyed by the invitation's hash. An invitation with no entry there has no link to
    // copy and gets just the Revoke button.
    if (const auto link = f.view.state.links.find(invitation.hash);
        link != f.view.state.links.end()) {
      // `copied_text` remembers one text for the whole window, so copying another link takes the
      // "Copied" mark off this one.
      const bool copied = f.view.state.copied_text == link->second;
      buttons.push_back(
          ui::button_with_id(kit::ElementId("copy-invite", i), copied ? "Copied" : "Copy link",
                             copied ? Icon::Check : Icon::Copy, ButtonStyle::Secondary)
              .on_click(on_view(f.weak, copy(link->second))));
    }
    // Revoke is dimmed while an action runs, unlike the copy button above, which sends no request.
    // The hash is the target that `run_room_access_action` expects for this action.
    buttons.push_back(
        f.dim(ui::button_with_id(kit::ElementId("revoke-invite", i), "Revoke", std::nullopt,
                                 ButtonStyle::Secondary)
                  .on_click(on_view(f.weak, run(shell::RoomAccessAction::Revoke, invitation.hash))),
              true));
    column.child(list_row(line, paragraph, std::move(buttons)));
  }
}

// Draws the closing button in one of two states taken from `confirm`. The first click passes false
// and the click on the red button passes true, so closing for everyone takes two clicks on a
// redrawn control.
void closing(const Frame& f, kit::Element& column) {
  const bool confirming = f.view.confirm.kind == PendingConfirmation::Kind::CloseRoom;
  column.child(
      kit::div()
          .mt(sizes::kSpaceLg)
          .pt(sizes::kSpaceXl)
          .border_widths({.top = sizes::kHairline}, ui::palette::kLine)
          .flex()
          .flex_col()
          .items_start()
          .gap(sizes::kSpaceSm)
          .child(f.dim(
              ui::button("close-room", confirming ? "Confirm: close for everyone" : "Close room",
                         Icon::Trash2, confirming ? ButtonStyle::Danger : ButtonStyle::Secondary,
                         false)
                  .on_click(on_view(f.weak,
                                    [confirming](RoomAccess& v, kit::Context<RoomAccess>& cx) {
                                      v.press_close_room(confirming, cx);
                                    })),
              true))
          .child(ui::access_paragraph("Closes the room and disconnects everyone. Local history "
                                      "stays on this computer.")));
}

}  // namespace

// Requires a loaded `detail`; `content` checks that, and that the user is the owner, before
// calling. New invitations can be made only in a private room, while the other three sections are
// for both kinds. Closing comes last, away from the everyday controls.
void owner_sections(const Frame& f, kit::Element& column) {
  if (f.view.state.detail->room.kind == RoomKind::Private) invitations(f, column);
  people(f, column);
  pending_invitations(f, column);
  closing(f, column);
}

}  // namespace orvix_desktop::rooms::render
