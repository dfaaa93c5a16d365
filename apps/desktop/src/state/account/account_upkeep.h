// Keeping the account, its room list and the rooms' live state in step with the service, and
// saving the display name.
//
// Each starter runs inside an update of the Shell and spawns a main-thread task with a copy of
// the session; the task awaits its requests on the HTTP runtime and applies the answer in one
// later Shell update, only while the token it was sent with is still the session's. Room lists
// also carry a request counter and the rooms revision of their sending, so that an older list
// never replaces a newer one or undoes a local change.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/desktop/src/state/shell/shell.h"
#include "core/store/live.h"
#include "core/store/saved_room.h"
#include "core/store/service_records.h"
#include "platform/kit/app/context.h"

namespace orvix_desktop::account {

// With a token: fetches the account and its rooms. Without one: forgets the account (and the
// cached rooms when they belong to one).
void refresh_account(shell::Shell& shell, kit::Context<shell::Shell>& cx);

// A tick of the home window's 20-second timer, counted from 0: the room list is fetched again
// on every 15th tick but the first, the live state on every tick.
void reload_rooms(shell::Shell& shell, kit::Context<shell::Shell>& cx, std::uint64_t tick);

// Fetches who is in the rooms' calls now, while signed in with a known account.
void refresh_live_rooms(shell::Shell& shell, kit::Context<shell::Shell>& cx);

// Stores a new display name (trimmed; a blank one changes nothing): on the service when signed
// in, else in the local store. With `after_sign_in` it also finishes the sign-in: the room
// waiting for it is joined, or the main window opens.
void save_display_name(shell::Shell& shell, kit::Context<shell::Shell>& cx, const std::string& text,
                       bool after_sign_in);

// ---- the answers, as the request tasks hand them to the Shell

// What an account or room-list request recorded when it was sent.
struct SentRequest {
  std::optional<std::string> token;
  std::uint64_t rooms_revision = 0;
  std::uint64_t counter = 0;
};

// A failed account fetch: whether the token was refused, and the text to show.
struct AccountFailure {
  bool refused = false;
  std::string text;
};
using AccountAnswer = std::expected<
    std::pair<orvix_core::store::Principal, std::vector<orvix_core::store::SavedRoom>>,
    AccountFailure>;
using RoomsAnswer = std::expected<std::vector<orvix_core::store::SavedRoom>, std::string>;
using LiveAnswer = std::expected<std::map<std::string, orvix_core::store::Live>, std::string>;

void on_account_fetched(shell::Shell& shell, kit::Context<shell::Shell>& cx,
                        const SentRequest& sent, AccountAnswer answer);
void on_rooms_fetched(shell::Shell& shell, kit::Context<shell::Shell>& cx, const SentRequest& sent,
                      RoomsAnswer answer);
// `now` in whole seconds since the Unix epoch, stored with each live state it applies.
void on_live_rooms_fetched(shell::Shell& shell, kit::Context<shell::Shell>& cx,
                           const std::optional<std::string>& sent_token, std::uint64_t number,
                           LiveAnswer answer, std::int64_t now);

}  // namespace orvix_desktop::account
