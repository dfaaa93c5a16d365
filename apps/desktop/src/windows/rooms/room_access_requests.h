// The room-access window's service requests: one action (refresh, create, keep, a one-time
// link, an invitation by e-mail, revoke, remove a member, close) with the re-read of the room
// that follows it, and the people read of a room during a call in it.
//
// Usage (inside a main-thread kit task):
//   RoomActionOutcome outcome = co_await run_room_access_request(app, std::move(request));
//
// Everything a request needs is copied into it when it starts; it never reads the window.
// Requests go to the service through the process's HTTP runtime and are awaited on the main
// thread. Ids go into paths as one percent-encoded segment each.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "apps/desktop/src/state/shell/room_action_result.h"
#include "apps/desktop/src/state/shell/session.h"
#include "core/http/service_error.h"
#include "core/store/service_records.h"
#include "platform/kit/async/task.h"

namespace kit {
class App;
}

namespace orvix_desktop::rooms {

// How long a failed people read waits before it reports, so that the next attempt is not made
// at once.
inline constexpr auto kPeopleRetryPause = std::chrono::seconds(2);

inline constexpr const char* kMissingInvitationLinkText = "Missing invitation link";
inline constexpr const char* kInvitationListFailedText =
    "Invitation created, but refreshing the list failed: ";

// One action as the window hands it over.
struct RoomAccessRequest {
  shell::RoomAccessAction action = shell::RoomAccessAction::Refresh;
  std::string target;  // Revoke: the invitation's hash; RemoveMember: the member's id
  shell::Session session;  // its server and bearer token are used
  std::string name;    // trimmed "Room name" text (Create)
  std::string email;   // trimmed "Their email" text (the invitations)
  std::optional<std::string> room_id;
  orvix_core::store::RoomKind kind = orvix_core::store::RoomKind::Private;
};

// The first request of an action: its method, its path under the service API and its body.
struct ActionRequest {
  std::string method;
  std::string path;
  std::optional<orvix_core::http::Json> body;
  bool operator==(const ActionRequest&) const = default;
};

// "/rooms/" and the id as one percent-encoded path segment.
[[nodiscard]] std::string room_path(const std::string& room_id);

// The action's own request; none for Refresh, which only reads the room. Every action but
// Create needs a room id (none without one).
[[nodiscard]] std::optional<ActionRequest> action_request(const RoomAccessRequest& request);

// The invitation a GuestLink or InviteMember answer describes; the error text when the answer
// carries no link.
[[nodiscard]] std::expected<shell::CreatedInvitation, std::string> read_invitation_answer(
    const orvix_core::http::Json& answer, shell::RoomAccessAction action, const std::string& email);

// Runs the action and the re-read it calls for; at most two requests, one after the other.
[[nodiscard]] kit::Task<shell::RoomActionOutcome> run_room_access_request(
    kit::App& app, RoomAccessRequest request);

// Reads the room and keeps only its people; on any failure, or an answer without people,
// waits `kPeopleRetryPause` and gives none.
[[nodiscard]] kit::Task<std::optional<std::vector<orvix_core::store::Person>>> read_room_people(
    kit::App& app, shell::Session session, std::string room_id);

}  // namespace orvix_desktop::rooms
