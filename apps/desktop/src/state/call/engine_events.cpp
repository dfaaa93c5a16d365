/*
 * Turns the engine's events into changes of the Call and of its members, screens and transcript.
 * The loop awaits one event at a time and applies it inside an update of the Call.
 * handle_engine_event first drops late connection outcomes and member events about our own
 * identities, then dispatch picks a handler by the event's position in the variant. The handler
 * changes the state and returns an After, which decides whether the Call is notified and the host
 * syncs the windows. on_connected sends departures back through handle_engine_event, so handling
 * can nest.
 */
#include "apps/desktop/src/state/call/engine_events.h"

#include <algorithm>
#include <ctime>

#include "apps/desktop/src/state/call/call_commands.h"
#include "apps/desktop/src/state/call/call_join.h"
#include "apps/desktop/src/state/call/call_leg.h"
#include "apps/desktop/src/state/call/call_notices.h"
#include "apps/desktop/src/state/call/member_leaving.h"
#include "apps/desktop/src/state/call/stepping_away.h"
#include "apps/desktop/src/state/call/member_ops.h"
#include "apps/desktop/src/state/call/member_rows.h"
#include "apps/desktop/src/state/call/text_helpers.h"
#include "apps/desktop/src/services/logging/logger.h"
#include "apps/desktop/src/services/sentences/device_sentences.h"
#include "apps/desktop/src/services/sentences/failure_sentences.h"
#include "core/text/white_space.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::call {
namespace {

namespace ev = orvix_core::call::event;
using orvix_core::store::CallEventKind;

std::shared_ptr<spdlog::logger> call_log() { return logging::logger(logging::Target::Call); }

// How handling an event ends.
enum class After {
  Notify,         // notify the Call
  NotifyAndSync,  // notify, then have the window manager catch up after the update
  Silent,         // neither
};

// The identity an event is about, for the events that are dropped when it is our own.
const std::string* gated_identity(const EngineEvent& event) {
  // The type is tested at compile time, and one not listed gives null, which lets the event
  // through ungated. The pointer points into the event, so it must be used before the event is
  // moved from.
  return std::visit(
      [](const auto& e) -> const std::string* {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, ev::MemberJoined> || std::is_same_v<E, ev::MemberLeft> ||
                      std::is_same_v<E, ev::VideoStarted> || std::is_same_v<E, ev::VideoStopped> ||
                      std::is_same_v<E, ev::MemberMuted> ||
                      std::is_same_v<E, ev::MemberRecording> ||
                      std::is_same_v<E, ev::MemberTranscribing> ||
                      std::is_same_v<E, ev::MemberCanTranscribe> ||
                      std::is_same_v<E, ev::MemberAway>) {
          return &e.identity;
        } else if constexpr (std::is_same_v<E, ev::TranscriptAsked> ||
                             std::is_same_v<E, ev::AskAnswered>) {
          return &e.from;
        } else {
          return nullptr;
        }
      },
      event);
}

template <class F>
void update_member(kit::App& app, const kit::Entity<Member>& member, F&& fn) {
  app.update(member, std::forward<F>(fn));
}

// Serves the first connection and a rejoin alike; call.rejoin tells them apart. Only the first one
// sets the start times and the transcript's start, so after a rejoin the call still counts from
// its original start.
After on_connected(Call& call, ev::Connected& e, kit::Context<Call>& cx) {
  auto& app = cx.app();
  call.leg = Leg::Connected;
  call.permission_prompt = PermissionPrompt::None;
  call.join_retries = 0;
  call.join_wait.reset();
  After ending = After::Notify;
  if (std::exchange(call.rejoin, std::nullopt)) {
    // People who left while the connection was down; collected first, since each leaving
    // changes the member list.
    std::vector<std::string> departed =
        collect_departed_identities(call.members, e.remote_identities, app);
    // Going through handle_engine_event gives these departures the same identity gate, list change
    // and empty-call timer as a live leaving.
    for (auto& identity : departed) {
      handle_engine_event(call, ev::MemberLeft{std::move(identity)}, cx);
    }
    ending = After::NotifyAndSync;
  } else {
    call.started_wall = std::chrono::system_clock::now();
    call.started_at = app.executor().now();
    const auto unix_seconds =
        std::chrono::duration_cast<std::chrono::seconds>(call.started_wall.time_since_epoch())
            .count();
    app.update(call.transcript, [&](transcript::Transcript& t, auto& tcx) {
      t.started = unix_seconds > 0 ? static_cast<std::uint64_t>(unix_seconds) : 0;
      tcx.notify();
    });
  }
  // The exchange stands first, so the request is used up even when a later condition fails: a
  // restart that is not possible now is not tried again at the next connection.
  if (std::exchange(call.restart_transcript, false) && !call.transcriber &&
      !call.transcript_starting && call.leg == Leg::Connected && !call.away) {
    call.transcript_restarting = true;
    choose_model_and_transcribe(call, cx);
  }
  if (std::exchange(call.camera_on_connect, false)) {
    // Off is set before the toggle so that it starts from a known state, not from whatever was
    // left over from before the connection.
    call.camera_state = CameraState::Off;
    toggle_camera(call, cx);
  }
  return ending;
}

After on_connect_failed(Call& call, ev::ConnectFailed& e, kit::Context<Call>& cx) {
  // Only a failed rejoin is tried again, and only while the leg is still joining and the engine
  // allows it. A first join that fails ends in a failure at once, even when e.retry is true.
  if (call.rejoin && e.retry && call.leg == Leg::Joining) {
    call_log()->info("joining again: {}", e.message);
    retry_join_with_backoff(call, cx);
  } else {
    call.permission_prompt = PermissionPrompt::None;
    call_log()->warn("{}", e.message);
    set_call_failure(call, std::string(sentences::connect_failure_sentence(e)), {}, cx);
  }
  return After::Notify;
}

After on_disconnected(Call& call, ev::Disconnected& e, kit::Context<Call>& cx) {
  // Being away is tested before e.rejoin, so a call the user stepped away from is ended and not
  // joined again, even when the engine would allow it.
  if (call.away) {
    call_log()->warn("the call you stepped away from is gone reason={}", e.reason);
    end_call_leg(call, true, cx);
    return After::Silent;
  }
  // The leg must have been connected: a disconnect during joining falls through to the cases
  // below, whatever e.rejoin says.
  if (call.leg == Leg::Connected && e.rejoin) {
    rejoin_after_connection_loss(call, e.reason, cx);
    return After::NotifyAndSync;
  }
  if (call.leg == Leg::Ended) return After::Notify;
  // With another room on hold the loss is not shown as a failure. The leg is ended instead, and
  // record_finished_call brings the held call back when this call's record reaches it.
  if (call.held_room_name) {
    call_log()->warn("the call is gone: back to the one on hold reason={}", e.reason);
    end_call_leg(call, true, cx);
    return After::Silent;
  }
  call_log()->warn("disconnected: {}", e.reason);
  set_call_failure(call, std::string(sentences::disconnect_sentence(e.reason)), {}, cx);
  return After::Notify;
}

After on_member_joined(Call& call, ev::MemberJoined& e, kit::Context<Call>& cx) {
  // A name that is empty or only white space is replaced by the identity: identity "u7" with name
  // "  " becomes "u7". The trimmed text serves the test only; a usable name is kept as it came.
  std::string name =
      orvix_core::text::trim_white_space(e.name).empty() ? e.identity : std::move(e.name);
  // The name is noted before the duplicate check, so a repeated join under a new name still adds
  // that name, but makes no second row and no second event.
  call.people.insert(name);
  if (find_member_by_identity(call.members, e.identity, cx.app())) return After::Notify;
  push_call_event(call, name, CallEventKind::Joined, cx);
  call.members.push_back(create_member(cx.app(), std::move(e.identity), std::move(name)));
  return After::NotifyAndSync;
}

After on_member_left(Call& call, ev::MemberLeft& e, kit::Context<Call>& cx) {
  const bool changed = remove_member(call, e.identity, cx);
  // The test looks at the list and not at `changed`, so while away the timer is armed even when
  // the one who left was not in it. Outside of stepping away, an empty list has no special meaning
  // here.
  if (call.members.empty() && call.away) {
    arm_empty_call_timer(call, cx);
    return After::Silent;
  }
  return changed ? After::NotifyAndSync : After::Notify;
}

After on_video_started(Call& call, ev::VideoStarted& e, kit::Context<Call>& cx) {
  auto& app = cx.app();
  auto member = find_member_by_identity(call.members, e.identity, app);
  if (e.screen) {
    std::string name = member ? app.read(*member).name : e.identity;
    // A share listed in known_shares is shown without a "started sharing" event. The erase uses
    // the entry up, so a later start of the same share is reported. The key copies identity and
    // track key, which must happen before they are moved into the screen below.
    if (call.known_shares.erase(ScreenKey{e.identity, e.track_key}) == 0) {
      push_call_event(call, name, CallEventKind::StartedSharing, cx);
    }
    call.screens.push_back(create_screen(app, *call.engine, std::move(e.identity),
                                         std::move(e.track_key), std::move(name),
                                         std::move(e.track)));
    return After::NotifyAndSync;
  }
  // A camera of someone who is not in the member list is left unattached; no member is created for
  // it here.
  if (member) {
    update_member(app, *member, [&](Member& m, kit::Context<Member>& mcx) {
      attach_member_camera(m, *call.engine, std::move(e.track_key), std::move(e.track), mcx);
    });
  }
  return After::NotifyAndSync;
}

After on_video_stopped(Call& call, ev::VideoStopped& e, kit::Context<Call>& cx) {
  auto& app = cx.app();
  if (!call.away) {
    // The name for the event is read from the screen itself, so this has to come before the erase
    // below. While the user is away the stop is not written down, but the screen is still removed.
    if (auto at = find_screen(call.screens, e.identity, e.track_key, app)) {
      push_call_event(call, app.read(call.screens[*at]).name, CallEventKind::StoppedSharing, cx);
    }
  }
  const std::size_t before = call.screens.size();
  std::erase_if(call.screens, [&](const kit::Entity<Screen>& s) {
    const Screen& screen = app.read(s);
    return screen.identity == e.identity && screen.track == e.track_key;
  });
  // The handler does not ask whether the track was a screen or a camera: it tries the same key on
  // both. Only a screen that was really removed makes the list shorter and asks for a window sync.
  if (auto member = find_member_by_identity(call.members, e.identity, app)) {
    update_member(app, *member, [&](Member& m, kit::Context<Member>& mcx) {
      drop_member_camera(m, e.track_key, mcx);
    });
  }
  return call.screens.size() < before ? After::NotifyAndSync : After::Notify;
}

After on_active_speakers(Call& call, ev::ActiveSpeakers& e, kit::Context<Call>& cx) {
  auto& app = cx.app();
  // Our own member lives in call.me and not in call.members, so it is updated separately. Everyone
  // in the list is visited, not just those named in the event, so that someone who has stopped
  // speaking is updated too.
  update_member(app, call.me, [&](Member& m, kit::Context<Member>& mcx) {
    mark_active_speakers(m, e.identities, mcx);
  });
  for (const auto& member : call.members) {
    update_member(app, member, [&](Member& m, kit::Context<Member>& mcx) {
      mark_active_speakers(m, e.identities, mcx);
    });
  }
  return After::Notify;
}

After on_member_muted(Call& call, ev::MemberMuted& e, kit::Context<Call>& cx) {
  if (auto member = find_member_by_identity(call.members, e.identity, cx.app())) {
    update_member(cx.app(), *member,
                  [&](Member& m, kit::Context<Member>& mcx) { set_member_muted(m, e.muted, mcx); });
  }
  return After::Notify;
}

After on_camera_changed(Call& call, const ev::CameraChanged& e, kit::Context<Call>& cx) {
  call.permission_prompt = PermissionPrompt::None;
  if (e.on) {
    call.camera_state = CameraState::On;
  } else {
    // Turning off also drops our own camera picture; turning on only changes the state here.
    call.camera_state = CameraState::Off;
    update_member(cx.app(), call.me, [](Member& m, kit::Context<Member>& mcx) {
      m.camera.reset();
      mcx.notify();
    });
  }
  return After::Notify;
}

After on_screen_share_changed(Call& call, const ev::ScreenShareChanged& e, kit::Context<Call>& cx) {
  // Compared before my_share changes, so that only a real start or stop is written down. A second
  // event with `on` set while sharing, for instance with another frame rate, replaces the settings
  // without a second "started sharing".
  if (e.on != call.my_share.has_value()) {
    push_call_event(call, cx.app().read(call.me).name,
                    e.on ? CallEventKind::StartedSharing : CallEventKind::StoppedSharing, cx);
  }
  if (e.on) {
    call.my_share =
        ShareSettings{.fps = e.frame_rate.value_or(call.share_settings.fps),
                      .kind = static_cast<std::uint8_t>(e.motion.value_or(false) ? 1 : 0)};
  } else {
    call.my_share.reset();
    clear_my_screen_preview(call, cx.app());
  }
  return After::Notify;
}

After on_member_away(Call& call, const ev::MemberAway& e, kit::Context<Call>& cx) {
  auto member = find_member_by_identity(call.members, e.identity, cx.app());
  if (!member) return After::Notify;
  bool changed = false;
  std::string name;
  update_member(cx.app(), *member, [&](Member& m, kit::Context<Member>& mcx) {
    // set_member_away reports whether the state really changed, so a repeated event adds neither a
    // call event nor a notice. The name is copied out because the member is only at hand inside
    // the update.
    changed = set_member_away(m, e.away, mcx);
    name = m.name;
  });
  if (changed) {
    push_call_event(call, name, e.away ? CallEventKind::SteppedAway : CallEventKind::CameBack, cx);
    show_call_notice(call,
                     Notice{.text = e.away ? fmt::format("{} stepped away", first_word(name))
                                           : fmt::format("{} is back", first_word(name))},
                     cx);
  }
  return After::Notify;
}

After on_media_problem(Call& call, ev::MediaProblem& e, kit::Context<Call>& cx) {
  call.permission_prompt = PermissionPrompt::None;
  // The beginning of the message decides what failed, so these prefixes must match the engine's
  // wording exactly, including case.
  if (e.message.starts_with("screen share")) {
    call.my_share.reset();
    clear_my_screen_preview(call, cx.app());
  }
  // Only a camera that was still starting is put back to Off. One that is already on keeps its
  // state and its picture.
  if (call.camera_state == CameraState::Starting && e.message.starts_with("camera")) {
    call.camera_state = CameraState::Off;
    update_member(cx.app(), call.me, [](Member& m, kit::Context<Member>& mcx) {
      m.camera.reset();
      mcx.notify();
    });
  }
  std::string sentence = sentences::media_problem_sentence(e.message);
  // The raw message is logged only when the sentence replaced it; otherwise the failure already
  // carries the same text.
  if (sentence != e.message) call_log()->warn("{}", e.message);
  set_call_failure(call, std::move(sentence), {}, cx);
  return After::Notify;
}

// A poke for the user, or the end of the call it invites into, goes to the poke handling of the
// current call through the host, which runs it after this update (it reaches into the Shell).
void deliver_poke(Call& call, ev::Poke poke, kit::Context<Call>& cx) {
  call.host->on_poked(cx.app(), PokeInvitation{.room = std::move(poke.room),
                                               .room_name = std::move(poke.room_name),
                                               .from = std::move(poke.from),
                                               .at = poke.at});
}

void deliver_poke_over(Call& call, ev::PokeOver over, kit::Context<Call>& cx) {
  call.host->on_poked_call_over(cx.app(), std::move(over.room), over.at);
}

// The case numbers are positions in the EngineEvent variant and must follow its order. After a
// reorder, a case that passes a typed event to its handler no longer compiles, but one that tests
// only the number, such as 29 here, 18 below or the range up to 2 in handle_engine_event, would
// silently mean another event.
After dispatch(Call& call, EngineEvent& event, kit::Context<Call>& cx) {
  switch (event.index()) {
    case 0:
      return on_connected(call, std::get<0>(event), cx);
    case 1:
      return on_connect_failed(call, std::get<1>(event), cx);
    case 2:
      return on_disconnected(call, std::get<2>(event), cx);
    case 3:
      return on_member_joined(call, std::get<3>(event), cx);
    case 4:
      return on_member_left(call, std::get<4>(event), cx);
    case 5:
      return on_video_started(call, std::get<5>(event), cx);
    case 6:
      return on_video_stopped(call, std::get<6>(event), cx);
    case 7:
      return on_active_speakers(call, std::get<7>(event), cx);
    case 8:
      return on_member_muted(call, std::get<8>(event), cx);
    case 9:
      // Device 1 means the camera; every other value is taken as the microphone.
      call.permission_prompt =
          std::get<9>(event).device == 1 ? PermissionPrompt::Camera : PermissionPrompt::Microphone;
      return After::Notify;
    case 10: {
      const bool on = std::get<10>(event).on;
      call.mic_on = on;
      update_member(cx.app(), call.me,
                    [&](Member& m, kit::Context<Member>& mcx) { set_own_mic_state(m, on, mcx); });
      return After::Notify;
    }
    case 11:
      return on_camera_changed(call, std::get<11>(event), cx);
    case 12:
      return on_screen_share_changed(call, std::get<12>(event), cx);
    case 25:
      return on_member_away(call, std::get<25>(event), cx);
    case 26:
      deliver_poke(call, std::get<26>(std::move(event)), cx);
      return After::Silent;
    case 27:
      deliver_poke_over(call, std::get<27>(std::move(event)), cx);
      return After::Silent;
    case 28:
      return on_media_problem(call, std::get<28>(event), cx);
    case 29:
      note_muted_speech(call, cx);
      return After::Silent;
    case 30:
      call.host->keep_screen_choice(cx.app(), std::move(std::get<30>(event).token));
      return After::Silent;
    default:
      // Takes the positions without a case of their own, 13 to 24 and whatever follows 30. A new
      // alternative therefore ends up here until it gets its own case.
      handle_recording_or_transcript_event(call, event, cx);
      return event.index() == 18 ? After::Silent : After::Notify;
  }
}

}  // namespace

// The app is held by reference and must outlive the coroutine, while the weak handle and the
// receiver are kept in its frame. The next event is taken only after the update for the previous
// one has returned.
kit::Task<void> run_engine_event_loop(kit::App& app, kit::WeakEntity<Call> call,
                                      kit::Receiver<EngineEvent> events) {
  while (auto event = co_await events.recv()) {
    if (!app.update_weak(call, [&](Call& c, kit::Context<Call>& cx) {
          apply_engine_event(c, std::move(*event), cx);
        })) {
      co_return;
    }
  }
}

void apply_engine_event(Call& call, EngineEvent event, kit::Context<Call>& cx) {
  handle_engine_event(call, std::move(event), cx);
}

void handle_engine_event(Call& call, EngineEvent event, kit::Context<Call>& cx) {
  // An ended leg never changes again: a connection outcome still queued when the user left (a
  // late `Connected` above all) is dropped. What the leave itself reports (the transcript's end,
  // a saved recording) still counts.
  if (call.leg == Leg::Ended && event.index() <= 2) return;
  // Without this gate our own join would put us into call.members beside call.me, and our own
  // share would appear among the others' screens. Active speakers are not gated, since that event
  // also updates call.me.
  if (const std::string* identity = gated_identity(event);
      identity && call.engine->is_known_identity(*identity)) {
    return;
  }
  // Handlers may move strings and tracks out of the event, so nothing after this line may read it.
  const After ending = dispatch(call, event, cx);
  if (ending == After::Silent) return;
  cx.notify();
  if (ending == After::NotifyAndSync) call.host->sync_call_windows(cx.app(), cx.entity());
}

}  // namespace orvix_desktop::call
