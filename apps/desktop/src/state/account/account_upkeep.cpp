/*
 * Sends the account, room-list, live-state and display-name requests, turns each answer into a
 * value or a failure, and applies it to the Shell. Account and room-list requests share the
 * `request_seq` counter, and `applied_seq` remembers the newest list applied; live requests are
 * numbered separately in AccountServices. The periodic list and the live state are fetched only
 * once a principal is known, so a successful account fetch sets it first and then starts the live
 * fetch.
 */
#include "apps/desktop/src/state/account/account_upkeep.h"

#include <chrono>
#include <ctime>

#include "apps/desktop/src/services/logging/logger.h"
#include "apps/desktop/src/services/network/app_http.h"
#include "apps/desktop/src/services/sentences/failure_sentences.h"
#include "apps/desktop/src/state/account/account_services.h"
#include "apps/desktop/src/state/account/room_icons.h"
#include "apps/desktop/src/state/account/service_call.h"
#include "apps/desktop/src/state/account/session_state.h"
#include "apps/desktop/src/state/shell/deep_links.h"
#include "apps/desktop/src/state/shell/origin_in_use.h"
#include "apps/desktop/src/state/shell/shell_windows.h"
#include "core/store/room_cache.h"
#include "core/store/service_records_json.h"
#include "core/text/white_space.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::account {
namespace {

using orvix_core::http::Json;
using orvix_core::http::ServiceError;
using orvix_core::store::Principal;
using orvix_core::store::SavedRoom;

ServiceCall get(kit::App& app, const shell::Session& session, std::string path) {
  return service_call(
      app, shell::service_request_for_server(session.server, session.token, std::move(path),
                                             std::nullopt, "GET", network::service_origins(app)));
}

// A service answer or the text of what went wrong with it, keeping a refusal recognisable.
struct Failure {
  // Set only when the service call itself failed. An answer that arrived but could not be read
  // leaves it empty, so it can never count as a refused token.
  std::optional<ServiceError> service;
  std::string text;
};

template <class T>
using Outcome = std::expected<T, Failure>;

// Joins two ways to fail into one Failure: the call failed, or `read` could not make a T of the
// JSON. The text is ready to show in both cases.
template <class T, class Read>
Outcome<T> read_answer(orvix_core::http::ServiceResult answer, Read&& read) {
  if (!answer) {
    return std::unexpected(
        Failure{answer.error(), sentences::logged_failure_sentence("account", answer.error())});
  }
  auto value = read(*answer);
  if (!value) {
    return std::unexpected(Failure{
        std::nullopt, sentences::logged_unreadable_answer("account", value.error().text())});
  }
  return std::move(*value);
}

bool refused(const Failure& f) { return f.service && is_refused_token(*f.service); }

// Callers pass lambdas that capture their locals by reference, so `fn` has to run before this
// returns and must not be kept for later. The weak handle means a running request does not own the
// Shell.
void run_in_shell(kit::App& app, const kit::WeakEntity<shell::Shell>& weak,
                  const std::function<void(shell::Shell&, kit::Context<shell::Shell>&)>& fn) {
  app.update_weak(weak, fn);
}

// ---- account and rooms

kit::Task<void> fetch_account_task(kit::App& app, kit::WeakEntity<shell::Shell> weak,
                                   shell::Session session, SentRequest sent) {
  // Both requests go out together.
  ServiceCall me = get(app, session, "/auth/me");
  ServiceCall list = get(app, session, "/rooms");
  // Each answer is awaited on its own, never inside a larger expression: g++ 12 mishandles
  // temporaries that live across a suspension.
  const auto me_answer = co_await me;
  const auto list_answer = co_await list;
  auto principal = read_answer<Principal>(
      me_answer, [](const Json& j) { return orvix_core::store::deserialize_principal(j); });
  auto rooms = read_answer<std::vector<SavedRoom>>(
      list_answer, [](const Json& j) { return orvix_core::store::deserialize_room_list(j); });
  // Icons are filled in before the Shell sees the list, so rooms and icons arrive in one update.
  // This suspends again, and the rooms may change locally meanwhile; the revision in `sent`
  // reveals that when the list is applied.
  if (rooms) {
    auto held = held_icons(app, weak);
    co_await resolve_room_icons(app, session, *rooms, std::move(held));
  }
  auto failure = [](const Failure& f) {
    return std::unexpected(AccountFailure{refused(f), f.text});
  };
  AccountAnswer result;
  // A refused token wins over other failures, whichever request met it. If /auth/me fails for a
  // network reason while /rooms reports a refused token, the result is the refusal, so the session
  // is dealt with instead of a network notice being shown.
  if (!principal && refused(principal.error())) {
    result = failure(principal.error());
  } else if (!rooms && refused(rooms.error())) {
    result = failure(rooms.error());
  } else if (!principal) {
    result = failure(principal.error());
  } else if (!rooms) {
    result = failure(rooms.error());
  } else {
    // Success needs both answers; a principal without its rooms is reported as a failure.
    result = std::pair(std::move(*principal), std::move(*rooms));
  }
  run_in_shell(app, weak, [&](shell::Shell& shell, kit::Context<shell::Shell>& cx) {
    on_account_fetched(shell, cx, sent, std::move(result));
  });
}

kit::Task<void> fetch_rooms_task(kit::App& app, kit::WeakEntity<shell::Shell> weak,
                                 shell::Session session, SentRequest sent) {
  auto listing = get(app, session, "/rooms");
  const auto list_answer = co_await listing;
  auto rooms = read_answer<std::vector<SavedRoom>>(
      list_answer, [](const Json& j) { return orvix_core::store::deserialize_room_list(j); });
  if (rooms) {
    auto held = held_icons(app, weak);
    co_await resolve_room_icons(app, session, *rooms, std::move(held));
  }
  // Only the text of a failure is kept, because on_rooms_fetched() logs it and does nothing more.
  RoomsAnswer answer = rooms ? RoomsAnswer(std::move(*rooms)) : std::unexpected(rooms.error().text);
  run_in_shell(app, weak, [&](shell::Shell& shell, kit::Context<shell::Shell>& cx) {
    on_rooms_fetched(shell, cx, sent, std::move(answer));
  });
}

// ---- live state

std::int64_t unix_seconds_now() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before 1970 gives 0 instead of a negative time. Fractions are cut off, so 1.9
  // seconds counts as 1.
  return std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

kit::Task<void> fetch_live_rooms_task(kit::App& app, kit::WeakEntity<shell::Shell> weak,
                                      shell::Session session, std::uint64_t number) {
  auto listing = get(app, session, "/rooms/live");
  const auto live_answer = co_await listing;
  auto live = read_answer<std::map<std::string, orvix_core::store::Live>>(
      live_answer, [](const Json& j) { return orvix_core::store::deserialize_live_rooms(j); });
  LiveAnswer answer = live ? LiveAnswer(std::move(*live)) : std::unexpected(live.error().text);
  run_in_shell(app, weak, [&](shell::Shell& shell, kit::Context<shell::Shell>& cx) {
    // The time is taken when the answer is applied, not when the request was sent.
    on_live_rooms_fetched(shell, cx, session.token, number, std::move(answer), unix_seconds_now());
  });
}

// ---- display name

kit::Task<void> update_profile_name_task(kit::App& app, kit::WeakEntity<shell::Shell> weak,
                                         shell::Session session, std::string name) {
  Json body = Json::object();
  body["name"] = name;
  auto request =
      shell::service_request_for_server(session.server, session.token, "/auth/me", std::move(body),
                                        "PATCH", network::service_origins(app));
  auto sent = service_call(app, std::move(request));
  auto answer = co_await sent;
  run_in_shell(app, weak, [&](shell::Shell& shell, kit::Context<shell::Shell>& cx) {
    // The person may have signed out or changed account during the request; the answer then
    // belongs to a session that is gone.
    if (!token_is_current(shell, session.token)) return;
    if (!answer) {
      apply_request_failure(shell, cx, session.token, "name change", answer.error());
    } else if (auto principal = orvix_core::store::deserialize_principal(*answer)) {
      // The name in the service's answer replaces the typed one in the session and in the store,
      // so all copies agree with the service.
      shell.session.name = principal->name;
      shell.store.name = principal->name;
      shell.principal = std::move(*principal);
      shell::save_store(shell);
    }
    cx.notify();
  });
}

}  // namespace

void on_account_fetched(shell::Shell& shell, kit::Context<shell::Shell>& cx,
                        const SentRequest& sent, AccountAnswer answer) {
  if (!token_is_current(shell, sent.token)) return;
  if (!answer) {
    if (answer.error().refused) {
      apply_refusal(shell, cx, sent.token);
    } else {
      // The text is kept twice so that a later success can recognise this notice and clear it
      // without removing an unrelated one.
      shell.notice_text = answer.error().text;
      shell.account_failure_notice = shell.notice_text;
    }
    cx.notify();
    return;
  }
  auto& [principal, rooms] = *answer;
  auto& store = shell.store;
  // A list is taken when no local change came since sending and it is newer than the last one
  // applied: revision 4 on both sides, counter 7 against `applied_seq` 6. Rooms cached for another
  // account, or for none, are replaced regardless. This must be worked out before
  // set_rooms_principal(), which records the id compared here.
  const bool apply_list =
      (store.rooms_revision == sent.rooms_revision && sent.counter > shell.applied_seq) ||
      !store.rooms_principal || *store.rooms_principal != principal.id;
  orvix_core::store::set_rooms_principal(store, principal.id);
  // No principal yet means this is the first account answer since sign-in, so a later refresh with
  // an empty name does not prompt again. The test has to come before the principal is stored
  // below.
  if (!shell.principal && principal.name.empty()) {
    shell.needs_name = true;
    defer_name_prompt_after_sign_in(cx.app());
  }
  shell.session.name = principal.name;
  shell.principal = std::move(principal);
  if (apply_list) {
    shell.applied_seq = sent.counter;
    orvix_core::store::replace_saved_rooms(store, std::move(rooms));
  }
  // Saved even when the list was not applied, since the rooms' principal may have changed.
  shell::save_store(shell);
  // The account is reachable again: its failure goes; a notice about anything else stays.
  if (shell.notice_text == shell.account_failure_notice) shell.notice_text.clear();
  shell.account_failure_notice.clear();
  // Placed after the principal is set, because refresh_live_rooms() does nothing without one, and
  // after the list is replaced, so that the new rooms can receive live state.
  refresh_live_rooms(shell, cx);
  cx.notify();
}

void on_rooms_fetched(shell::Shell& shell, kit::Context<shell::Shell>& cx, const SentRequest& sent,
                      RoomsAnswer answer) {
  if (!token_is_current(shell, sent.token)) return;
  // A failed periodic fetch is only logged: the rooms already shown stay, and no notice appears.
  if (!answer) {
    logging::logger(logging::Target::Account)->debug("rooms: {}", shell::loggable(answer.error()));
    return;
  }
  // If account request 8 was applied first, a list from request 7 arriving later is dropped. So is
  // any list sent before a local change to the rooms.
  if (shell.store.rooms_revision != sent.rooms_revision || sent.counter < shell.applied_seq) return;
  shell.applied_seq = sent.counter;
  orvix_core::store::replace_saved_rooms(shell.store, std::move(*answer));
  cx.notify();
}

void on_live_rooms_fetched(shell::Shell& shell, kit::Context<shell::Shell>& cx,
                           const std::optional<std::string>& sent_token, std::uint64_t number,
                           LiveAnswer answer, std::int64_t now) {
  if (!token_is_current(shell, sent_token)) return;
  if (!answer) {
    logging::logger(logging::Target::Account)
        ->debug("who's in calls: {}", shell::loggable(answer.error()));
    cx.notify();
    return;
  }
  for (SavedRoom& room : shell.store.rooms) {
    const auto entry = answer->find(room.id);
    // A room the answer does not mention keeps the live state it had.
    if (entry == answer->end()) continue;
    // Checked for each room, as answers may arrive out of order: a room holding state from request
    // 9 ignores the answer to request 8.
    if (room.live_state && room.live_state->request_number >= number) continue;
    room.live_state = entry->second;
    // Stamped after the assignment above, which overwrites the whole live state.
    room.live_state->received_at = now;
    room.live_state->request_number = number;
  }
  cx.notify();
}

void refresh_account(shell::Shell& shell, kit::Context<shell::Shell>& cx) {
  if (shell.session.token) {
    // The token, revision and counter are recorded before the task starts, so they describe the
    // moment of sending. Raising the counter first gives each request its own, higher number.
    const SentRequest sent{shell.session.token, shell.store.rooms_revision, ++shell.request_seq};
    cx.app().spawn(fetch_account_task(cx.app(), cx.weak_entity(), shell.session, sent)).detach();
    return;
  }
  shell.principal.reset();
  // Rooms saved without an account have no principal and survive this.
  if (shell.store.rooms_principal) orvix_core::store::forget_rooms(shell.store);
  shell::save_store(shell);
  cx.notify();
}

void reload_rooms(shell::Shell& shell, kit::Context<shell::Shell>& cx, std::uint64_t tick) {
  // With a 20-second timer, tick 15 comes after 300 seconds, so the list is fetched every five
  // minutes. Tick 0 needs its own test because 0 % 15 is also 0.
  if (tick != 0 && tick % 15 == 0 && shell.session.token && shell.principal) {
    const SentRequest sent{shell.session.token, shell.store.rooms_revision, ++shell.request_seq};
    cx.app().spawn(fetch_rooms_task(cx.app(), cx.weak_entity(), shell.session, sent)).detach();
  }
  refresh_live_rooms(shell, cx);
}

void refresh_live_rooms(shell::Shell& shell, kit::Context<shell::Shell>& cx) {
  if (!shell.session.token || !shell.principal) return;
  // The number starts at 1 and rises with each fetch; on_live_rooms_fetched() uses it to order the
  // answers.
  const std::uint64_t number = ++account_services(cx.app()).live_requests;
  cx.app().spawn(fetch_live_rooms_task(cx.app(), cx.weak_entity(), shell.session, number)).detach();
}

void save_display_name(shell::Shell& shell, kit::Context<shell::Shell>& cx, const std::string& text,
                       bool after_sign_in) {
  const std::string name(orvix_core::text::trim_white_space(text));
  if (!name.empty()) {
    // The new name shows at once, before the service has answered. When signed in, the stored name
    // changes only after the service accepts it.
    shell.session.name = name;
    if (!shell.session.token) {
      shell.store.name = name;
      shell::save_store(shell);
    } else {
      cx.app()
          .spawn(update_profile_name_task(cx.app(), cx.weak_entity(), shell.session, name))
          .detach();
    }
    cx.notify();
  }
  // Reached with a blank name too, so leaving the name empty still completes the sign-in.
  if (after_sign_in) {
    shell.needs_name = false;
    // The exchange empties the field before joining, so the same waiting room cannot be joined a
    // second time.
    if (auto room = std::exchange(shell.join_after_sign_in, std::nullopt)) {
      shell::join_room_from_link(shell, cx, *room);
    } else {
      shell::ensure_main_window(shell, cx);
    }
    cx.notify();
  }
}

}  // namespace orvix_desktop::account
