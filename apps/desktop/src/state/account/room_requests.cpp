/*
 * Sends room requests to the service and writes their answers into the Shell. A starter checks the
 * Shell's state, then spawns a detached task that holds a weak Shell and its own copies of the
 * session and arguments. The task waits outside any Shell update and goes back in through
 * update_weak, where the token it was sent with must still be the session's. Only then does a
 * failure become a notice or a refusal, or a room reach the Store, which is saved right after the
 * change.
 */
#include "apps/desktop/src/state/account/room_requests.h"

#include "apps/desktop/src/services/network/app_http.h"
#include "apps/desktop/src/services/sentences/failure_sentences.h"
#include "apps/desktop/src/state/account/service_call.h"
#include "apps/desktop/src/state/account/session_state.h"
#include "apps/desktop/src/state/shell/origin_in_use.h"
#include "apps/desktop/src/state/shell/shell_hooks.h"
#include "core/store/room_cache.h"
#include "core/store/service_records_json.h"
#include "platform/kit/app/app.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::account {
namespace {

using orvix_core::http::Json;
using orvix_core::store::SavedRoom;

std::string room_path(const std::string& room_id) {
  return "/rooms/" + orvix_core::http::encode_path_segment(room_id);
}

ServiceCall send(kit::App& app, const shell::Session& session, std::string path,
                 std::optional<Json> body, std::string_view method) {
  return service_call(app, shell::service_request_for_server(
                               session.server, session.token, std::move(path), std::move(body),
                               method, network::service_origins(app)));
}

// An answer read as one room, or the text of what went wrong; `refused` marks a 401.
struct RoomAnswer {
  std::expected<SavedRoom, std::string> room;
  bool refused = false;
};

// A 401 sets refused, which makes the callers run the refusal rule instead of showing the text. An
// answer that arrived but cannot be read leaves refused false, so it becomes a notice and the
// session stays.
RoomAnswer read_room(const orvix_core::http::ServiceResult& answer) {
  if (!answer) {
    return {std::unexpected(sentences::logged_failure_sentence("room", answer.error())),
            is_refused_token(answer.error())};
  }
  auto room = orvix_core::store::deserialize_service_room(*answer);
  if (!room)
    return {std::unexpected(sentences::logged_unreadable_answer("room", room.error().text()))};
  return {std::move(*room)};
}

// GET /rooms/{id} answers with the room's detail; the keep reads its room alone, so that the
// other parts (people, members, invitations), which it does not use, cannot make it fail.
struct DetailRoom {
  SavedRoom room;
};

orvix_core::json::Status read(const orvix_core::json::Value& v, DetailRoom& out) {
  // The 0 given to required below is the position of "room" in this list, so the order of the
  // names matters.
  static constexpr std::string_view kKeys[] = {"room", "people", "members", "invites"};
  orvix_core::json::RecordReader r(v, "struct Detail", kKeys);
  r.required(0, out.room);
  return r.finish();
}

RoomAnswer read_detail_room(const orvix_core::http::ServiceResult& answer) {
  if (!answer) {
    return {std::unexpected(sentences::logged_failure_sentence("room", answer.error())),
            is_refused_token(answer.error())};
  }
  auto detail = orvix_core::json::read_as<DetailRoom>(*answer);
  if (!detail) {
    return {std::unexpected(sentences::logged_unreadable_answer("room", detail.error().text()))};
  }
  return {std::move(detail->room)};
}

// The number ties the answer to its quick call. Say call 1 is abandoned by a sign-in with a room
// and call 2 is started later: creating_room is true again when answer 1 comes, but 1 differs from
// room_create_seq, now 2, so answer 1 is dropped and call 2 stays pending.
kit::Task<void> create_room_task(kit::App& app, kit::WeakEntity<shell::Shell> weak,
                                 shell::Session session, std::string name, std::string kind,
                                 std::uint64_t number, bool start) {
  Json body = Json::object();
  body["name"] = name;
  body["kind"] = kind;
  // Named exchanges and answers, never a co_await inside a larger expression: g++ 12 mishandles
  // temporaries that live across a suspension.
  auto creation = send(app, session, "/rooms", std::move(body), "POST");
  const auto created = co_await creation;
  const RoomAnswer answer = read_room(created);
  app.update_weak(weak, [&](shell::Shell& shell, kit::Context<shell::Shell>& cx) {
    // Abandoned (a sign-in with a room, a sign-out, an expired session) or overtaken.
    if (!shell.creating_room || number != shell.room_create_seq) return;
    // Cleared before the token check, so that an answer for a replaced token still ends the
    // creation. Left set, it would make start_quick_call return early from then on.
    shell.creating_room = false;
    if (!token_is_current(shell, session.token)) return;
    if (!answer.room) {
      if (answer.refused) {
        apply_refusal(shell, cx, session.token);
      } else {
        shell.notice_text = answer.room.error();
      }
    } else {
      const SavedRoom& room = *answer.room;
      // The new room's owner is recorded as the principal of the cached rooms; rename_room and
      // save_room_from_history later read that value to tell whether a room is the account's own.
      orvix_core::store::set_rooms_principal(shell.store, room.owner);
      orvix_core::store::upsert_saved_room(shell.store, room);
      shell::save_store(shell);
      if (start) {
        shell::shell_hooks(cx.app()).start_call(
            shell, cx,
            shell::CallRequest{
                .room_id = room.id, .room_name = room.name, .name_is_stand_in = true});
      }
    }
    cx.notify();
  });
}

// Makes one request or two. The room is read first, and "/keep" is posted only for a room that
// expires and belongs to principal. Someone else's room, or one that already lasts, is stored just
// as it was read.
kit::Task<void> keep_room_task(kit::App& app, kit::WeakEntity<shell::Shell> weak,
                               shell::Session session, std::string room_id, std::string name,
                               std::string principal) {
  auto reading = send(app, session, room_path(room_id), std::nullopt, "GET");
  const auto detail = co_await reading;
  RoomAnswer answer = read_detail_room(detail);
  if (answer.room && answer.room->expires && answer.room->owner == principal) {
    auto keeping = send(app, session, room_path(room_id) + "/keep", Json::object(), "POST");
    const auto kept = co_await keeping;
    // The second answer replaces the first, so a failed keep is reported below and the room read
    // before it is not stored.
    answer = read_room(kept);
  }
  app.update_weak(weak, [&](shell::Shell& shell, kit::Context<shell::Shell>& cx) {
    if (!token_is_current(shell, session.token)) return;
    if (!answer.room) {
      if (answer.refused) {
        apply_refusal(shell, cx, session.token);
      } else {
        shell.notice_text = kCouldNotSaveRoomText + answer.room.error();
      }
    } else {
      // Stored under the name the user gave, which is passed beside the service's record. The
      // record is moved out, so answer.room must not be read after this.
      orvix_core::store::keep_room_from_past_call(shell.store, room_id, name,
                                                  std::move(*answer.room));
      shell::save_store(shell);
      shell.notice_text.clear();
      // After this update: the kept room's page with its settings, in every home window.
      cx.app().defer([room_id](kit::App& a) {
        // The deferred function has its own copy of room_id because it runs after this update,
        // when the task's frame may be gone. An unset hook is passed over.
        if (const auto& open = shell::shell_hooks(a).open_kept_room_in_home) open(a, room_id);
      });
    }
    cx.notify();
  });
}

kit::Task<void> rename_room_task(kit::App& app, kit::WeakEntity<shell::Shell> weak,
                                 shell::Session session, std::string room_id, std::string name) {
  Json body = Json::object();
  body["name"] = name;
  auto renaming = send(app, session, room_path(room_id), std::move(body), "PATCH");
  auto answer = co_await renaming;
  app.update_weak(weak, [&](shell::Shell& shell, kit::Context<shell::Shell>& cx) {
    if (!token_is_current(shell, session.token)) return;
    if (!answer) {
      apply_request_failure(shell, cx, session.token, "rename", answer.error());
    } else {
      // The Store takes the new name only after the service accepted it, so a failed rename leaves
      // the old name in place.
      orvix_core::store::rename_saved_room(shell.store, room_id, name);
      shell::save_store(shell);
    }
    cx.notify();
  });
}

}  // namespace

void start_quick_call(shell::Shell& shell, kit::Context<shell::Shell>& cx) {
  // Both flags are checked before the token, so a second click while a creation is running neither
  // sends another request nor opens a sign-in.
  if (shell.sign_in_request || shell.creating_room) return;
  if (!shell.session.token) {
    request_sign_in(shell, cx, std::nullopt);
    return;
  }
  // Raised before the task is spawned and handed to it by value; a later quick call raises it
  // again, which is how an overtaken answer is recognised.
  const std::uint64_t number = ++shell.room_create_seq;
  shell.creating_room = true;
  cx.app()
      .spawn(create_room_task(cx.app(), cx.weak_entity(), shell.session,
                              std::string(kQuickCallRoomName), "direct", number, /*start=*/true))
      .detach();
  cx.notify();
}

void save_room_from_history(shell::Shell& shell, kit::Context<shell::Shell>& cx,
                            const std::string& room_id, const std::string& name) {
  // keep_room_task compares the room's owner with this principal, so without one it could not tell
  // whether the room may be kept.
  if (!shell.store.rooms_principal) {
    shell.notice_text = kSignInBeforeSavingText;
    cx.notify();
    return;
  }
  cx.app()
      .spawn(keep_room_task(cx.app(), cx.weak_entity(), shell.session, room_id, name,
                            *shell.store.rooms_principal))
      .detach();
}

void rename_room(shell::Shell& shell, kit::Context<shell::Shell>& cx, const std::string& room_id,
                 const std::string& name) {
  const auto& store = shell.store;
  // The pointer looks into store.rooms and is used just below, before anything changes the Store.
  const SavedRoom* cached = nullptr;
  for (const auto& room : store.rooms) {
    if (room.id == room_id) cached = &room;
  }
  // Ownership has to be shown by the cache: a room that is not cached, an unknown principal or an
  // empty owner counts as not own. A bookmarked room in that state is renamed locally.
  const bool own = cached && store.rooms_principal && !cached->owner.empty() &&
                   cached->owner == *store.rooms_principal;
  // For a bookmarked room owned by "u2" while the principal is "u1", own is false and only the
  // bookmark's name changes, with no request. With owner "u1", or without a bookmark, the request
  // below is sent and the Store waits for its answer.
  if (orvix_core::store::is_room_bookmarked(store, room_id) && !own) {
    orvix_core::store::set_bookmark_name(shell.store, room_id, name);
    shell::save_store(shell);
    cx.notify();
    return;
  }
  cx.app()
      .spawn(rename_room_task(cx.app(), cx.weak_entity(), shell.session, room_id, name))
      .detach();
}

}  // namespace orvix_desktop::account
