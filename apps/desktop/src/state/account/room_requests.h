// The account's room requests: the quick call (create a one-to-one room and join it), keeping a
// past call's room as a lasting one, and giving a room a new name.
//
// Starters run inside an update of the Shell; each spawns a main-thread task with a copy of the
// session whose answer is applied in a later Shell update, only while the token it was sent
// with is still the session's. A refused token expires the session and asks for a sign-in.
#pragma once

#include <string>
#include <string_view>

#include "apps/desktop/src/state/shell/shell.h"
#include "platform/kit/app/context.h"

namespace orvix_desktop::account {

inline constexpr const char* kSignInBeforeSavingText = "Sign in before saving a room.";
inline constexpr const char* kCouldNotSaveRoomText = "Could not save room: ";

// The name of the rooms a quick call makes; the history tells a one-time call by it.
inline constexpr std::string_view kQuickCallRoomName = "Quick call";

// The side panel's "Quick call": nothing while a sign-in is pending or a quick call is being
// created; without a token a sign-in; else a new "direct" room named "Quick call", joined as
// soon as the service made it.
void start_quick_call(shell::Shell& shell, kit::Context<shell::Shell>& cx);

// The past-call page's "Keep as room": the room's link stops expiring (when the account owns a
// room that expires) and the room is bookmarked under `name`.
void save_room_from_history(shell::Shell& shell, kit::Context<shell::Shell>& cx,
                            const std::string& room_id, const std::string& name);

// The room-settings window's save: a bookmarked room of someone else is renamed here only;
// an own room, or one not bookmarked, is renamed on the service first.
void rename_room(shell::Shell& shell, kit::Context<shell::Shell>& cx, const std::string& room_id,
                 const std::string& name);

}  // namespace orvix_desktop::account
