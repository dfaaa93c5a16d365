/*
 * Turns one room action into service requests and folds their answers into a single outcome. The
 * action's own request comes from action_request, send adds the session's server and token, and a
 * GET of the room then supplies the detail that the outcome carries. Create takes its detail from
 * its own answer, and Close ends without that GET, as do failures of the first request other than
 * a failed member removal. Later failures are weighed against what was already achieved, so a
 * success can carry a warning. The people read stands apart: a single GET that reports no reason
 * when it fails.
 */
#include "apps/desktop/src/windows/rooms/room_access_requests.h"

#include "apps/desktop/src/services/network/app_http.h"
#include "apps/desktop/src/state/shell/origin_in_use.h"
#include "apps/desktop/src/state/account/service_call.h"
#include "core/http/service_request.h"
#include "core/store/service_records_json.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::rooms {
namespace {

using orvix_core::http::Json;
using orvix_core::http::RequestError;
using orvix_core::http::ServiceError;
using orvix_core::http::ServiceResult;
using orvix_core::store::Detail;
using orvix_core::store::Person;

account::ServiceCall send(kit::App& app, const shell::Session& session, ActionRequest request) {
  return account::service_call(
      app, shell::service_request_for_server(session.server, session.token, std::move(request.path),
                                             std::move(request.body), request.method,
                                             network::service_origins(app)));
}

// A failed request as the window shows it; an answer outside 2xx keeps its status, so that a
// refused token can expire the session.
shell::RoomActionError error_of(const ServiceError& error) {
  shell::RoomActionError out{error.text(), std::nullopt};
  // Only a RequestError carries a status; other kinds of failure leave it empty and hand over just
  // their text.
  if (const auto* refused = error.as<RequestError>()) out.status = refused->status;
  return out;
}

// Only 401 counts. A 403 or a 404 is treated as a failure of the action, not of the session's
// token.
bool is_refusal(const ServiceError& error) {
  const auto* refused = error.as<RequestError>();
  return refused != nullptr && refused->status == 401;
}

Json empty_object() { return Json::object(); }

}  // namespace

// An id of "a/b" gives "/rooms/a%2Fb", so a slash in an id cannot reach a different path.
std::string room_path(const std::string& room_id) {
  return "/rooms/" + orvix_core::http::encode_path_segment(room_id);
}

std::optional<ActionRequest> action_request(const RoomAccessRequest& request) {
  // Tested before the room id, because a room being created has none yet.
  if (request.action == shell::RoomAccessAction::Create) {
    Json body = Json::object();
    body["name"] = request.name;
    body["kind"] = std::string(orvix_core::store::room_kind_name(request.kind));
    return ActionRequest{"POST", "/rooms", std::move(body)};
  }
  if (!request.room_id || request.action == shell::RoomAccessAction::Refresh) return std::nullopt;
  const std::string room = room_path(*request.room_id);
  // Holds an invitation's hash or a member's id; the actions without a target leave it unused.
  const std::string target = orvix_core::http::encode_path_segment(request.target);
  switch (request.action) {
    case shell::RoomAccessAction::Keep:
      return ActionRequest{"POST", room + "/keep", empty_object()};
    case shell::RoomAccessAction::GuestLink:
    case shell::RoomAccessAction::InviteMember: {
      Json body = Json::object();
      // Both invitations share one route and differ in this member only; the address is sent for a
      // guest link too.
      body["kind"] = request.action == shell::RoomAccessAction::GuestLink ? "guest" : "member";
      body["email"] = request.email;
      body["send"] = true;
      return ActionRequest{"POST", room + "/invites", std::move(body)};
    }
    case shell::RoomAccessAction::Revoke:
      return ActionRequest{"DELETE", room + "/invites/" + target, empty_object()};
    case shell::RoomAccessAction::RemoveMember:
      return ActionRequest{"DELETE", room + "/members/" + target, empty_object()};
    case shell::RoomAccessAction::Close:
      return ActionRequest{"DELETE", room, empty_object()};
    // Both were answered before the switch; they are named here only to complete it and lead to
    // the empty return.
    case shell::RoomAccessAction::Refresh:
    case shell::RoomAccessAction::Create:
      break;
  }
  return std::nullopt;
}

std::expected<shell::CreatedInvitation, std::string> read_invitation_answer(
    const Json& answer, shell::RoomAccessAction action, const std::string& email) {
  // The link is the one required part. The hash and the e-mail flag are taken when present with
  // the right type and otherwise keep their defaults, so an answer of just {"url": "x"} is
  // accepted.
  if (!answer.is_object()) return std::unexpected(kMissingInvitationLinkText);
  const auto url = answer.find("url");
  if (url == answer.end() || !url->is_string()) {
    return std::unexpected(kMissingInvitationLinkText);
  }
  shell::CreatedInvitation invitation;
  invitation.url = url->get<std::string>();
  if (const auto hash = answer.find("hash"); hash != answer.end() && hash->is_string()) {
    invitation.hash = hash->get<std::string>();
  }
  // The address comes from the request, not from the answer, and is left out for a guest link.
  if (action == shell::RoomAccessAction::InviteMember) invitation.email = email;
  if (const auto emailed = answer.find("emailed");
      emailed != answer.end() && emailed->is_boolean()) {
    invitation.emailed = emailed->get<bool>();
  }
  return invitation;
}

kit::Task<shell::RoomActionOutcome> run_room_access_request(kit::App& app,
                                                            RoomAccessRequest request) {
  // Starts as an empty success that the steps below fill or replace. The action and the token are
  // recorded now, so failures carry them too.
  shell::RoomActionOutcome outcome{.result = shell::RoomActionSuccess{},
                                   .action = {request.action, {}},
                                   .token = request.session.token};
  if (request.action == shell::RoomAccessAction::Revoke)
    outcome.action.revoked_hash = request.target;
  auto fail = [&](shell::RoomActionError error) {
    outcome.result = std::unexpected(std::move(error));
  };
  const std::optional<ActionRequest> first = action_request(request);

  if (request.action == shell::RoomAccessAction::Create) {
    // action_request gives Create a request whatever the room id, so `first` has a value here.
    account::ServiceCall exchange = send(app, request.session, *first);
    const ServiceResult answer = co_await exchange;
    if (!answer) {
      fail(error_of(answer.error()));
      co_return outcome;
    }
    auto room = orvix_core::store::deserialize_service_room(*answer);
    if (!room) {
      fail({room.error().text(), std::nullopt});
      co_return outcome;
    }
    // The answer is the new room itself, so no GET follows and only the room part of the detail is
    // set.
    outcome.result->detail = Detail{.room = std::move(*room)};
    co_return outcome;
  }
  if (!request.room_id) {  // the window starts no other action without a room
    fail({"This window has no room.", std::nullopt});
    co_return outcome;
  }

  // The action's own request; Refresh has none.
  std::optional<std::string> step_message;
  // At most one of these two is set by the first request: the message when it failed or brought no
  // link, the invitation when it worked.
  std::optional<shell::CreatedInvitation> invitation;
  if (first) {
    account::ServiceCall exchange = send(app, request.session, *first);
    const ServiceResult answer = co_await exchange;
    if (!answer) {
      // A refused token ends the action at once with its status; other failures are kept as text,
      // and the action decides below what they mean.
      if (is_refusal(answer.error())) {
        fail(error_of(answer.error()));
        co_return outcome;
      }
      step_message = answer.error().text();
    } else if (request.action == shell::RoomAccessAction::GuestLink ||
               request.action == shell::RoomAccessAction::InviteMember) {
      auto read = read_invitation_answer(*answer, request.action, request.email);
      if (read) {
        invitation = std::move(*read);
      } else {
        step_message = std::move(read.error());
      }
    }
  }
  // The room to re-read is the one the DELETE named, so the GET is skipped and any kept text
  // becomes the warning.
  if (request.action == shell::RoomAccessAction::Close) {
    outcome.result->warning = step_message;
    co_return outcome;
  }
  // A failed removal goes on to the re-read, so the window still gets the current list along with
  // the warning. The other actions stop here with the failure's text and no status.
  if (step_message && request.action != shell::RoomAccessAction::RemoveMember) {
    fail({*step_message, std::nullopt});
    co_return outcome;
  }

  // The re-read.
  // (Named locals, not temporaries, are awaited: g++ 12 mishandles temporaries that live across
  // a suspension.)
  account::ServiceCall read_exchange =
      send(app, request.session, ActionRequest{"GET", room_path(*request.room_id), {}});
  const ServiceResult reread = co_await read_exchange;
  // A placeholder error; each branch below overwrites it.
  std::expected<Detail, shell::RoomActionError> detail = std::unexpected(shell::RoomActionError{});
  if (!reread) {
    detail = std::unexpected(error_of(reread.error()));
  } else if (auto read = orvix_core::store::deserialize_detail(*reread)) {
    detail = std::move(*read);
  } else {
    detail = std::unexpected(shell::RoomActionError{read.error().text(), std::nullopt});
  }
  if (detail) {
    outcome.result->detail = std::move(*detail);
    outcome.result->invitation = std::move(invitation);
    // Only a failed member removal can still have a message at this point.
    outcome.result->warning = std::move(step_message);
  } else if (detail.error().status == 401 || !invitation) {
    // A 401 outranks a new invitation, since its status has to reach the session. Without an
    // invitation there is nothing to keep, so the read's error is the result.
    fail(std::move(detail.error()));
  } else {
    // The invitation exists although the list could not be read: a GET answered with 500 still
    // yields a success with the link, no detail, and a warning that ends in the read's error text.
    outcome.result->invitation = std::move(invitation);
    outcome.result->warning = kInvitationListFailedText + detail.error().text;
  }
  co_return outcome;
}

kit::Task<std::optional<std::vector<Person>>> read_room_people(kit::App& app,
                                                               shell::Session session,
                                                               std::string room_id) {
  account::ServiceCall exchange = send(app, session, ActionRequest{"GET", room_path(room_id), {}});
  const ServiceResult answer = co_await exchange;
  if (answer) {
    // A list that is present but empty counts as an answer and returns without the pause.
    if (auto detail = orvix_core::store::deserialize_detail(*answer); detail && detail->people) {
      co_return std::move(*detail->people);
    }
  }
  co_await kit::sleep(app.executor(), kPeopleRetryPause);
  co_return std::nullopt;
}

}  // namespace orvix_desktop::rooms
