/*
 * Folds the outcome of a finished room request into the window's state. Outcomes for a rejected
 * session or another account are dropped first, errors end early, and a success then passes
 * through its detail, its invitation and its toast in that order. Changes to the Shell's cached
 * rooms are made at once in nested updates, while work on the home windows is deferred until the
 * current update is over.
 */
#include "apps/desktop/src/state/shell/room_action_result.h"

#include "apps/desktop/src/state/shell/shell_hooks.h"
#include "core/store/room_cache.h"
#include "platform/kit/app/app.h"

#include <algorithm>

namespace orvix_desktop::shell {
namespace {

using orvix_core::store::Detail;

bool has_invitation(const Detail& detail, const std::string& hash) {
  return std::ranges::any_of(detail.invites, [&](const auto& i) { return i.hash == hash; });
}

// The window's detail is replaced by `detail` (steps for an outcome that carries one).
void apply_detail(kit::App& app, RoomAccessState& state, const RoomAccessView& view,
                  RoomAccessAction action, Detail detail) {
  // Kept before the overwrite below, because the last step must know whether the window had a room
  // already.
  const std::optional<std::string> old_room = state.room_id;
  state.room_id = detail.room.id;
  state.room_kind = detail.room.kind;
  // Other actions leave the name field alone, so text being edited there is not replaced.
  if ((action == RoomAccessAction::Refresh || action == RoomAccessAction::Create) &&
      view.set_room_name) {
    view.set_room_name(detail.room.name);
  }
  app.update(global_shell(app), [room = detail.room](Shell& shell, kit::Context<Shell>& cx) {
    orvix_core::store::upsert_saved_room(shell.store, room);
    save_store(shell);
    cx.notify();
  });
  // Links are kept only for invitations the service still lists; one that has gone from the detail
  // takes its link with it.
  std::erase_if(state.links, [&](const auto& link) { return !has_invitation(detail, link.first); });
  if (state.last_invitation && state.last_invitation->hash &&
      !has_invitation(detail, *state.last_invitation->hash)) {
    state.last_invitation.reset();
  }
  ++state.revision;
  // An answer without the room's people (the service could not ask the media server) keeps
  // the people the window had; one with people counts as a fresh read for the call.
  if (!detail.people) {
    if (state.detail) detail.people = state.detail->people;
  } else {
    const auto call = view.call ? view.call() : std::nullopt;
    // A call that exists but is not joined counts as no call here.
    const std::optional<kit::EntityId> in_call =
        call && call->second ? std::optional(call->first) : std::nullopt;
    // Attempts and loading belong to one call, so a change of call, or leaving it, starts them
    // afresh.
    if (in_call != state.tracked_call) {
      state.tracked_call = in_call;
      state.reload_attempts = 0;
      state.loading = false;
    }
    state.loaded_for_call = in_call.has_value();
  }
  state.detail = std::move(detail);
  // Runs after the new detail and the call tracking are stored, so the view judges the need for a
  // reload by current values.
  if (view.load_room_details) view.load_room_details();
  // Only a window that had no room until now, as after a creation, selects it in the home window.
  if (!old_room) {
    app.defer([room = *state.room_id](kit::App& a) {
      if (const auto& select = shell_hooks(a).select_room_in_home) select(a, room);
    });
  }
}

}  // namespace

// The caller assigns the result directly, so an action without a text also clears the toast of the
// one before.
std::optional<std::string> room_action_toast(RoomAccessAction action) {
  switch (action) {
    case RoomAccessAction::Refresh:
      return "Room access refreshed.";
    case RoomAccessAction::Create:
      return "Room created.";
    case RoomAccessAction::Keep:
      return "Room kept. Its link no longer expires.";
    case RoomAccessAction::GuestLink:
    case RoomAccessAction::InviteMember:
      return std::nullopt;
    case RoomAccessAction::Revoke:
      return "Invitation revoked.";
    case RoomAccessAction::RemoveMember:
      return "Access removed.";
    case RoomAccessAction::Close:
      return "Room closed.";
  }
  return std::nullopt;
}

void show_room_action_result(kit::App& app, RoomAccessState& state, const RoomAccessView& view,
                             RoomActionOutcome outcome) {
  // Once the session was rejected, later outcomes change nothing.
  if (state.session_rejected) return;
  // An outcome for another account than the one signed in now is dropped; the window is no
  // longer busy with it either.
  if (app.read(global_shell(app)).session.token != state.session.token) {
    state.busy = false;
    return;
  }
  state.busy = false;

  if (!outcome.result) {
    const RoomActionError& error = outcome.result.error();
    if (error.status) {
      const bool expired =
          app.update(global_shell(app), [&](Shell& shell, kit::Context<Shell>& cx) {
            return shell_hooks(app).on_session_rejected(shell, cx, *error.status, outcome.token);
          });
      // The error text below is still set, so the user sees why the action failed.
      if (expired) state.session_rejected = true;
    }
    state.error_text = error.text;
    return;
  }

  RoomActionSuccess& success = *outcome.result;
  const RoomAccessAction action = outcome.action.kind;
  // Without a warning this also clears the error left by an earlier action.
  state.error_text = success.warning;
  if (!success.detail) {
    // A close with a warning is only a partial success, so the room stays open in the window and
    // cached in the store.
    if (!success.warning && action == RoomAccessAction::Close) {
      state.closed = true;
      state.detail.reset();
      state.last_invitation.reset();
      if (state.room_id) {
        app.update(global_shell(app), [&](Shell& shell, kit::Context<Shell>& cx) {
          orvix_core::store::remove_closed_room(shell.store, *state.room_id);
          save_store(shell);
          cx.notify();
        });
        app.defer([room = *state.room_id](kit::App& a) {
          if (const auto& forget = shell_hooks(a).forget_room_in_homes) forget(a, room);
        });
      }
    }
  } else {
    apply_detail(app, state, view, action, std::move(*success.detail));
  }

  // Comes after the detail was applied, whose pruning would otherwise drop the new link if the
  // detail does not list its hash yet.
  if (success.invitation && success.invitation->url) {
    const CreatedInvitation& invitation = *success.invitation;
    if (invitation.hash) state.links[*invitation.hash] = *invitation.url;
    if (invitation.email && view.clear_email) view.clear_email();
    state.last_invitation = invitation;
    state.copied_text.reset();
  }

  if (!success.warning) {
    state.toast = room_action_toast(action);
    if (action == RoomAccessAction::Revoke) {
      // Done here too because a revoke may succeed without a detail, and then nothing has pruned
      // the link.
      state.links.erase(outcome.action.revoked_hash);
      if (state.last_invitation && state.last_invitation->hash == outcome.action.revoked_hash) {
        state.last_invitation.reset();
      }
    }
  }
}

}  // namespace orvix_desktop::shell
