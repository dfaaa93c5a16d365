/*
 * Runs the room dialog's actions and keeps its list of people in step with the linked call. An
 * action is checked, copied into a request and run as a task whose outcome comes back through
 * apply_action_outcome; `busy` lets one run at a time. People are loaded once per connected call,
 * and answers are matched by call, request number and revision, since they can arrive after the
 * state has moved on. A change of account marks the session as rejected, which stops further
 * actions and loads.
 */
#include "apps/desktop/src/windows/rooms/room_access.h"

#include <algorithm>

#include "apps/desktop/src/ui/text_input/text_input_helpers.h"
#include "apps/desktop/src/windows/rooms/room_access_requests.h"
#include "platform/kit/app/app.h"
#include "platform/kit/window_system/clipboard.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::rooms {
namespace {

using orvix_core::store::Person;
using text_input::TextInput;

// The request is taken by value so that it lives in the coroutine while it is suspended. The view
// is held weakly, so a pending request does not keep a closed dialog alive.
kit::Task<void> room_access_request_task(kit::App& app, kit::WeakEntity<RoomAccess> weak,
                                         RoomAccessRequest request) {
  kit::Task<shell::RoomActionOutcome> run = run_room_access_request(app, std::move(request));
  shell::RoomActionOutcome outcome = co_await std::move(run);
  app.update_weak(weak, [&](RoomAccess& view, kit::Context<RoomAccess>& cx) {
    view.apply_action_outcome(std::move(outcome), cx);
  });
}

// Carries the call, request number and revision from the moment of the request back to
// apply_room_people, which compares them with the current ones.
kit::Task<void> load_room_details_task(kit::App& app, kit::WeakEntity<RoomAccess> weak,
                                       shell::Session session, std::string room_id,
                                       kit::EntityId call_key, std::uint64_t request,
                                       std::uint64_t revision) {
  auto read = read_room_people(app, std::move(session), std::move(room_id));
  auto people = co_await std::move(read);
  app.update_weak(weak, [&](RoomAccess& view, kit::Context<RoomAccess>& cx) {
    view.apply_room_people(std::move(people), call_key, request, revision, cx);
  });
}

// The linked call's identity while it is connected.
std::optional<kit::EntityId> connected_call(const RoomAccess& view, kit::App& app) {
  if (!view.call) return std::nullopt;
  if (app.read(*view.call).leg != call::Leg::Connected) return std::nullopt;
  return view.call->id();
}

// Depends on the order of the enum: Keep and the actions declared after it are for the owner only.
// An action added to the enum has to go on the right side of Keep.
bool needs_owner(shell::RoomAccessAction action) {
  return static_cast<std::uint8_t>(action) >=
         static_cast<std::uint8_t>(shell::RoomAccessAction::Keep);
}

}  // namespace

// While the principal is not known yet, a token is enough; once it is known, it must be of kind
// "user".
bool can_create_room(const shell::Shell& shell) {
  if (!shell.session.token) return false;
  return !shell.principal || shell.principal->kind == "user";
}

// False until both the room's detail and the principal are loaded, so owner actions are ignored
// until then.
bool RoomAccess::owns_room(const shell::Shell& shell) const {
  return state.detail && shell.principal && shell.principal->id == state.detail->room.owner &&
         shell.principal->kind == "user";
}

// Refused actions return silently, except for a missing name or email, which sets an error text.
// Those two checks come before `busy` is set, so the user can correct the field and press again.
void RoomAccess::run_room_access_action(shell::RoomAccessAction action,
                                        kit::Context<RoomAccess>& cx, std::string target) {
  if (state.busy || state.session_rejected || state.closed) return;
  if (!state.room_id && action == shell::RoomAccessAction::Refresh) return;
  const shell::Shell& shell = cx.app().read(shell::global_shell(cx.app()));
  if (action == shell::RoomAccessAction::Create && !can_create_room(shell)) return;
  if (needs_owner(action) && !owns_room(shell)) return;

  std::string name = text_input::read_text_input(cx.app().read(room_name_input));
  std::string email = text_input::read_text_input(cx.app().read(email_input));
  if (action == shell::RoomAccessAction::Create && name.empty()) {
    state.error_text = "Enter a room name.";
    cx.notify();
    return;
  }
  if (action == shell::RoomAccessAction::InviteMember && email.empty()) {
    state.error_text = "Enter the email to send the invitation to.";
    cx.notify();
    return;
  }
  // A copy of the state at the moment of the press: later edits in the fields do not reach the
  // running request.
  RoomAccessRequest request{.action = action,
                            .target = std::move(target),
                            .session = state.session,
                            .name = std::move(name),
                            .email = std::move(email),
                            .room_id = state.room_id,
                            .kind = state.room_kind};
  // Set before the task is spawned, so a second press is already turned away.
  state.busy = true;
  state.error_text.reset();
  state.toast.reset();
  // Starting any action drops an open confirmation question.
  confirm = {};
  cx.notify();
  cx.app().spawn(room_access_request_task(cx.app(), cx.weak_entity(), std::move(request))).detach();
}

// Lends the shared result handler the parts of this view it may need, as callbacks, together with
// the state it updates. The callbacks capture locals and the context by reference, so they are
// valid only during this call.
void RoomAccess::apply_action_outcome(shell::RoomActionOutcome outcome,
                                      kit::Context<RoomAccess>& cx) {
  kit::App& app = cx.app();
  shell::RoomAccessView around;
  around.set_room_name = [&](const std::string& name) {
    app.update(room_name_input,
               [&](TextInput& field, kit::Context<TextInput>& fcx) { field.set_text(name, fcx); });
  };
  around.clear_email = [&] {
    app.update(email_input,
               [](TextInput& field, kit::Context<TextInput>& fcx) { field.clear_text_input(fcx); });
  };
  around.call = [&]() -> std::optional<std::pair<kit::EntityId, bool>> {
    if (!call) return std::nullopt;
    return std::pair{call->id(), app.read(*call).leg == call::Leg::Connected};
  };
  around.load_room_details = [&] { load_room_details(cx); };
  shell::show_room_action_result(app, state, around, std::move(outcome));
  cx.notify();
}

void RoomAccess::copy_room_link(const std::string& text, kit::Context<RoomAccess>& cx) {
  if (state.session_rejected) return;
  if (kit::Clipboard* clipboard = cx.app().clipboard()) clipboard->write_text(text);
  state.copied_text = text;
  cx.notify();
}

// Can be called at any time: it starts a read only when a connected call has none running, none
// finished and fewer than three attempts used. The call observer, the account watcher and
// apply_room_people all rely on that.
void RoomAccess::load_room_details(kit::Context<RoomAccess>& cx) {
  const std::optional<kit::EntityId> key = connected_call(*this, cx.app());
  if (!state.room_id || !key) return;
  // A different call starts afresh. Clearing `loading` while an older read still runs is fine,
  // because that read's answer no longer matches.
  if (state.tracked_call != key) {
    state.tracked_call = key;
    state.reload_attempts = 0;
    state.loading = false;
    state.loaded_for_call = false;
  }
  if (state.reload_attempts >= 3 || state.loading || state.loaded_for_call || state.busy ||
      state.session_rejected || state.closed) {
    return;
  }
  state.loading = true;
  ++state.reload_attempts;
  // Numbers the read so that only the latest one is accepted.
  ++people_request;
  cx.app()
      .spawn(load_room_details_task(cx.app(), cx.weak_entity(), state.session, *state.room_id, *key,
                                    people_request, state.revision))
      .detach();
}

void RoomAccess::apply_room_people(std::optional<std::vector<Person>> people,
                                   kit::EntityId call_key, std::uint64_t request,
                                   std::uint64_t revision, kit::Context<RoomAccess>& cx) {
  // The call alone is not enough: after switching from call A to B and back to A, the answer to
  // the first read names A again, but its number is 1 while the latest is 3.
  if (state.tracked_call != call_key || request != people_request) return;
  state.loading = false;
  // The state's revision moved on during the read, so the people may be outdated. They are
  // dropped, and the attempt is given back because the read itself did not fail.
  if (revision != state.revision) {
    if (state.reload_attempts > 0) --state.reload_attempts;
  } else if (state.detail && people) {
    state.detail->people = std::move(*people);
    state.loaded_for_call = true;
  }
  // Retries at once after a failed or outdated read and does nothing after a success. `loading`
  // has to be cleared first, or the retry would be turned away; three failed reads in a row use up
  // the attempts.
  load_room_details(cx);
  cx.notify();
}

// Links the shell's current call only if it belongs to this room, and unlinks when there is no
// such call.
void RoomAccess::link_room_access_call(kit::Context<RoomAccess>& cx) {
  std::optional<kit::Entity<call::Call>> candidate;
  const shell::Shell& shell = cx.app().read(shell::global_shell(cx.app()));
  if (shell.current_call && state.room_id &&
      cx.app().read(shell.current_call->call).room == *state.room_id) {
    candidate = shell.current_call->call;
  }
  // The same call keeps its subscription; without this, every account notification would subscribe
  // again.
  if (candidate == call) return;
  call_subscription = {};
  call = candidate;
  if (call) {
    // The call may be linked before it connects; each of its notifications tries the load, so the
    // first one after connecting starts it.
    call_subscription = cx.observe(*call, [](RoomAccess& view, kit::Context<RoomAccess>& vcx) {
      view.load_room_details(vcx);
      vcx.notify();
    });
  }
}

void RoomAccess::watch_room_access_account(kit::Context<RoomAccess>& cx) {
  const shell::Shell& shell = cx.app().read(shell::global_shell(cx.app()));
  // Another token means that another account is signed in or none is. The room's detail,
  // invitation and links belong to the earlier account, so they are cleared from view.
  if (shell.session.token != state.session.token) {
    state.session_rejected = true;
    state.detail.reset();
    state.last_invitation.reset();
    state.links.clear();
    confirm = {};
    state.error_text = kAccountChangedText;
  }
  link_room_access_call(cx);
  load_room_details(cx);
  cx.notify();
}

void RoomAccess::choose_kind(orvix_core::store::RoomKind kind, kit::Context<RoomAccess>& cx) {
  // Keeps the choice as it was when the running request copied it.
  if (state.busy) return;
  state.room_kind = kind;
  cx.notify();
}

void RoomAccess::cancel_confirm(kit::Context<RoomAccess>& cx) {
  confirm = {};
  cx.notify();
}

// The first press only asks, and a press with `confirming` set removes. A member already revoked
// is removed without the question. `confirm` holds one question, so asking about another member
// replaces it.
void RoomAccess::press_remove_member(const std::string& member_id, bool confirming,
                                     kit::Context<RoomAccess>& cx) {
  if (state.busy) return;
  const bool revoked =
      state.detail && std::ranges::any_of(state.detail->members, [&](const auto& member) {
        return member.id == member_id && member.revoked;
      });
  if (confirming || revoked) {
    run_room_access_action(shell::RoomAccessAction::RemoveMember, cx, member_id);
    return;
  }
  confirm = {PendingConfirmation::Kind::RemoveMember, member_id};
  cx.notify();
}

// Takes two presses like removing a member; the empty target shows that the question concerns the
// room itself.
void RoomAccess::press_close_room(bool confirming, kit::Context<RoomAccess>& cx) {
  if (state.busy) return;
  if (!confirming) {
    confirm = {PendingConfirmation::Kind::CloseRoom, {}};
    cx.notify();
    return;
  }
  run_room_access_action(shell::RoomAccessAction::Close, cx);
}

kit::Element RoomAccess::render(kit::Window& window, kit::Context<RoomAccess>& cx) {
  return render_room_access(*this, window, cx);
}

}  // namespace orvix_desktop::rooms
