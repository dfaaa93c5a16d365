// The room-access window: where a signed-in user creates a room ("New room"), and where the
// owner of a room keeps it, invites people by e-mail or by one-time link, revokes invitations,
// removes people and closes the room. Anyone with access sees the room's address and, during a
// call in the room, who of its people is not in the call.
//
// Usage:
//   rooms::open_room_access_window(app, room_id);       // a room's window
//   rooms::open_room_access_window(app, std::nullopt);  // "New room"
//
// The view is the root of its own window and lives until the window closes; closing drops its
// inputs, its observation of the Shell and of the call, and with them any answer still on its
// way. It acts for the account it was opened with: once the Shell's bearer token differs from
// the one it copied, it sends nothing more. Requests run as main-thread tasks holding a weak
// handle of the view; at most one action and one people read run at a time. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/state/shell/room_action_result.h"
#include "apps/desktop/src/state/shell/shell.h"
#include "apps/desktop/src/ui/text_input/text_input.h"
#include "platform/kit/app/context.h"
#include "platform/kit/elements/element.h"
#include "platform/kit/foundation/error.h"
#include "platform/kit/app/subscription.h"
#include "platform/kit/app/window_handle.h"

namespace orvix_desktop::rooms {

inline constexpr std::size_t kEmailMaxChars = 254;
inline constexpr const char* kAccountChangedText =
    "Your account changed. Close and reopen this window.";

// The confirmation the window waits for: a second click on the same control acts.
struct PendingConfirmation {
  enum class Kind : std::uint8_t { None, CloseRoom, RemoveMember };
  Kind kind = Kind::None;
  std::string member_id;  // RemoveMember
  bool operator==(const PendingConfirmation&) const = default;
};

struct RoomAccess {
  // The outcome-driven state: the session copy, busy, account changed (`session_rejected`),
  // closed, the loaded detail, room id and kind, the error and notice lines, invitation links,
  // the last invitation, the copied text, the detail revision and the people-read bookkeeping.
  shell::RoomAccessState state;
  kit::Entity<text_input::TextInput> room_name_input;
  kit::Entity<text_input::TextInput> email_input;
  PendingConfirmation confirm;
  // The current call while it is in this window's room, and its observation.
  std::optional<kit::Entity<call::Call>> call;
  kit::Subscription call_subscription;
  std::uint64_t people_request = 0;  // number of the latest people read
  // The two input subscriptions and the Shell observation.
  std::vector<kit::Subscription> subscriptions;
  kit::WindowId window = 0;

  // Runs one action unless busy, the account changed or the room was closed; checks rights and
  // the inputs first. `target` is the invitation's hash (Revoke) or the member's id
  // (RemoveMember).
  void run_room_access_action(shell::RoomAccessAction action, kit::Context<RoomAccess>& cx,
                              std::string target = {});
  // The Shell's account is the room's owner (and a person's own account).
  [[nodiscard]] bool owns_room(const shell::Shell& shell) const;
  // Puts `text` on the clipboard and marks it copied (not after the account changed).
  void copy_room_link(const std::string& text, kit::Context<RoomAccess>& cx);
  // Keeps the room's people fresh while the user is in a connected call in this room: up to
  // three reads per call, one at a time, until one succeeds.
  void load_room_details(kit::Context<RoomAccess>& cx);
  // Follows the Shell's current call while it is in this window's room.
  void link_room_access_call(kit::Context<RoomAccess>& cx);
  // After every notification of the Shell: a changed bearer token ends the window's work.
  void watch_room_access_account(kit::Context<RoomAccess>& cx);
  // A people read's result; dropped unless it is for the current call and the latest read,
  // and not used when a newer detail was applied since it started.
  void apply_room_people(std::optional<std::vector<orvix_core::store::Person>> people,
                         kit::EntityId call_key, std::uint64_t request, std::uint64_t revision,
                         kit::Context<RoomAccess>& cx);
  // Applies an action's outcome (the Shell's step) with the view's fields around the state.
  void apply_action_outcome(shell::RoomActionOutcome outcome, kit::Context<RoomAccess>& cx);

  // Button handlers.
  void choose_kind(orvix_core::store::RoomKind kind, kit::Context<RoomAccess>& cx);
  void cancel_confirm(kit::Context<RoomAccess>& cx);
  void press_remove_member(const std::string& member_id, bool confirming,
                           kit::Context<RoomAccess>& cx);
  void press_close_room(bool confirming, kit::Context<RoomAccess>& cx);

  kit::Element render(kit::Window& window, kit::Context<RoomAccess>& cx);
};

// Whether the Shell's account may create rooms: signed in, and a person's own account (or the
// account is still loading).
[[nodiscard]] bool can_create_room(const shell::Shell& shell);

// Brings the open window of that room (or the open "New room" window) forward and refreshes it;
// else opens a new window after the current update. Callable from inside any update.
void open_room_access_window(kit::App& app, std::optional<std::string> room_id);

// Opens the window and builds its view; the warning "open room access: ..." when it cannot.
std::expected<kit::AnyWindowHandle, kit::Error> build_room_access_window(
    kit::App& app, std::optional<std::string> room_id);

// The window's element tree (room_access_render.cpp).
[[nodiscard]] kit::Element render_room_access(RoomAccess& view, kit::Window& window,
                                              kit::Context<RoomAccess>& cx);

}  // namespace orvix_desktop::rooms
