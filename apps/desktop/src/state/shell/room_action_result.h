// Applying the outcome of one room-access action (refresh, create, keep, a guest link, an
// invitation by e-mail, revoke, remove, close) to the room-access window's state, the Shell's
// cached rooms and the home windows.
//
// The room-access view keeps a `RoomAccessState` and runs `show_room_action_result` inside its
// own update when its request task has finished; the steps it needs of the view around the
// state (its text fields, its call, its detail reload) come in `RoomAccessView`. Main thread.
#pragma once

#include "apps/desktop/src/state/shell/session.h"
#include "apps/desktop/src/state/shell/shell.h"
#include "core/store/service_records.h"
#include "platform/kit/app/entity.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace kit {
class App;
}

namespace orvix_desktop::shell {

enum class RoomAccessAction : std::uint8_t {
  Refresh = 0,
  Create = 1,
  Keep = 2,
  GuestLink = 3,
  InviteMember = 4,
  Revoke = 5,
  RemoveMember = 6,
  Close = 7,
};

struct RoomAction {
  RoomAccessAction kind = RoomAccessAction::Refresh;
  std::string revoked_hash;  // Revoke: the invitation it revoked
};

// An invitation the window created: a one-time link, or an invitation by e-mail.
struct CreatedInvitation {
  std::optional<std::string> url;
  std::optional<std::string> hash;
  std::optional<std::string> email;  // only for an invitation by e-mail
  bool emailed = false;              // the service sent the e-mail
  bool operator==(const CreatedInvitation&) const = default;
};

struct RoomActionError {
  std::string text;                     // shown to the user
  std::optional<std::uint16_t> status;  // set when the service answered outside 2xx
};

struct RoomActionSuccess {
  std::optional<orvix_core::store::Detail> detail;
  std::optional<CreatedInvitation> invitation;
  std::optional<std::string> warning;  // a partial failure
};

struct RoomActionOutcome {
  std::expected<RoomActionSuccess, RoomActionError> result;
  RoomAction action;
  std::optional<std::string> token;  // the token the request was sent with
};

// The room-access window's state that outcomes change.
struct RoomAccessState {
  Session session;  // the Shell's, when the window was built
  bool busy = false;
  bool session_rejected = false;
  bool closed = false;
  std::optional<orvix_core::store::Detail> detail;
  std::optional<std::string> room_id;
  orvix_core::store::RoomKind room_kind = orvix_core::store::RoomKind::Private;
  std::optional<std::string> error_text;
  std::optional<std::string> toast;
  std::map<std::string, std::string> links;  // invitation hash -> link
  std::optional<CreatedInvitation> last_invitation;
  std::optional<std::string> copied_text;
  std::uint64_t revision = 0;
  // The in-call reload of the details: the call it follows and its attempts.
  std::optional<kit::EntityId> tracked_call;
  std::uint32_t reload_attempts = 0;
  bool loading = false;
  bool loaded_for_call = false;
};

// What the update asks of the view around the state.
struct RoomAccessView {
  std::function<void(const std::string&)> set_room_name;  // the "Room name" field's text
  std::function<void()> clear_email;                      // the "Their email" field
  // The window's call, and whether it is in the call now; none without one.
  std::function<std::optional<std::pair<kit::EntityId, bool>>()> call;
  // Starts a reload of the details when the window's call needs one.
  std::function<void()> load_room_details;
};

// The confirmation a successful action shows; none for the link and the invitation.
[[nodiscard]] std::optional<std::string> room_action_toast(RoomAccessAction action);

// Applies `outcome` to `state`; see the source for the order of the steps. Changes of the
// Shell run as their own updates; home windows follow after the current update.
void show_room_action_result(kit::App& app, RoomAccessState& state, const RoomAccessView& view,
                             RoomActionOutcome outcome);

}  // namespace orvix_desktop::shell
