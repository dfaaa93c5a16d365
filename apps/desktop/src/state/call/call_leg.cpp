#include "apps/desktop/src/state/call/call_leg.h"

#include <algorithm>
#include <array>

#include "apps/desktop/src/state/call/call_commands.h"
#include "apps/desktop/src/state/call/call_join.h"
#include "apps/desktop/src/state/call/call_notices.h"
#include "apps/desktop/src/state/call/engine_events.h"
#include "apps/desktop/src/state/call/switching.h"
#include "apps/desktop/src/services/logging/logger.h"
#include "apps/desktop/src/state/account/room_requests.h"
#include "platform/kit/app.h"

namespace orvix_desktop::call {
namespace {

using orvix_core::store::CallEventKind;

std::shared_ptr<spdlog::logger> call_log() { return logging::logger("orvix_desktop::call"); }

constexpr std::array<std::chrono::seconds, 6> kJoinRetryDelays{
    std::chrono::seconds(1), std::chrono::seconds(2),  std::chrono::seconds(4),
    std::chrono::seconds(8), std::chrono::seconds(15), std::chrono::seconds(30)};
constexpr Duration kLeavePoll = std::chrono::milliseconds(50);
constexpr Duration kEmptyCallCheck = std::chrono::seconds(2);

std::uint64_t whole_seconds_since(Instant since, Instant now) {
  if (now < since) return 0;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(now - since).count());
}

// Keeps this computer's recording, if it has a file, as finished.
void save_running_recording(Call& call, kit::Context<Call>& cx) {
  auto recording = std::exchange(call.recording, std::nullopt);
  if (!recording || !recording->path) return;
  save_finished_recording(call, *recording,
                          whole_seconds_since(recording->started, cx.app().executor().now()), cx);
}

// Waits for the engine's leave (polled), then writes the record when nothing else holds it
// back; writes it anyway 10 s later.
kit::Task<void> call_leg_timer(kit::App& app, kit::WeakEntity<Call> call, bool wait_for_leave) {
  if (wait_for_leave) {
    while (true) {
      bool leaving = false;
      if (!app.update_weak(call, [&](Call& c, kit::Context<Call>&) {
            leaving = c.engine->leave_in_progress();
          })) {
        co_return;
      }
      if (!leaving) break;
      co_await kit::sleep(app.executor(), kLeavePoll);
    }
    app.update_weak(call, [](Call& c, kit::Context<Call>& cx) { finish_call_if_settled(c, cx); });
  }
  co_await kit::sleep(app.executor(), kLegRecordDeadline);
  app.update_weak(call, [](Call& c, kit::Context<Call>& cx) { finish_call(c, cx); });
}

kit::Task<void> check_empty_call(kit::App& app, kit::WeakEntity<Call> call) {
  while (true) {
    co_await kit::sleep(app.executor(), kEmptyCallCheck);
    bool again = false;
    if (!app.update_weak(call,
                         [&](Call& c, kit::Context<Call>& cx) { again = end_if_alone(c, cx); })) {
      co_return;
    }
    if (!again) co_return;
  }
}

}  // namespace

std::chrono::seconds join_retry_delay(std::uint64_t retries) {
  return kJoinRetryDelays[std::min<std::uint64_t>(retries, kJoinRetryDelays.size() - 1)];
}

void spawn_call_join(Call& call, std::chrono::seconds delay, kit::Context<Call>& cx) {
  call.join_task =
      cx.app().spawn(finish_call_join(cx.app(), cx.weak_entity(), delay, call.session, call.room));
}

namespace {

// Whether the connection is lost and has not come back: the call's time ends at the loss.
bool connection_still_lost(const Call& call) {
  return call.connection_lost_at && call.leg != Leg::Connected;
}

// The others went with the connection: each leaves the call (its tile goes, "left" is
// recorded), at the time the connection was lost.
void others_left_at_loss(Call& call, kit::Context<Call>& cx) {
  auto& app = cx.app();
  std::vector<std::string> identities;
  for (const auto& member : call.members) identities.push_back(app.read(member).identity);
  const std::size_t first_new = call.events.size();
  for (auto& identity : identities) {
    handle_engine_event(call, orvix_core::call::event::MemberLeft{std::move(identity)}, cx);
  }
  if (!call.started_at) return;
  const std::uint64_t lost_at = whole_seconds_since(*call.started_at, *call.connection_lost_at);
  for (std::size_t i = first_new; i < call.events.size(); ++i) {
    call.events[i].at = std::min(call.events[i].at, lost_at);
  }
}

// The rejoin window has passed: the call ends as a Leave would end it, and the home window says
// why.
void give_up_rejoin(Call& call, kit::Context<Call>& cx) {
  call_log()->warn("the connection did not come back within {} s: the call ends",
                   std::chrono::duration_cast<std::chrono::seconds>(call.rejoin_window).count());
  call.host->tell_call_ended(cx.app(), std::string(kConnectionGoneText));
  end_call_leg(call, true, cx);
}

// How long one join try may take before the call stops waiting for it: the service request's
// whole time-out.
constexpr Duration kJoinAttemptLimit = std::chrono::seconds(15);

// Ends the call after the rejoin window even when no join try reports back by then (a join
// request that hangs, an engine that never answers).
kit::Task<void> rejoin_deadline(kit::App& app, kit::WeakEntity<Call> call, Duration window) {
  co_await kit::sleep(app.executor(), window);
  app.update_weak(call, [](Call& c, kit::Context<Call>& cx) {
    if (c.rejoin && c.leg == Leg::Joining) give_up_rejoin(c, cx);
  });
}

}  // namespace

void retry_join_with_backoff(Call& call, kit::Context<Call>& cx) {
  if (!call.rejoin) return;
  const Instant now = cx.app().executor().now();
  const Duration lost_for =
      call.connection_lost_at ? now - *call.connection_lost_at : Duration{0};
  if (lost_for >= call.rejoin_window) {
    give_up_rejoin(call, cx);
    return;
  }
  const std::uint64_t retries = call.join_retries++;
  call.rejoin = call.join_retries;
  // The last try falls at the end of the window.
  const auto left = std::chrono::ceil<std::chrono::seconds>(call.rejoin_window - lost_for);
  spawn_call_join(call, std::min(join_retry_delay(retries), left), cx);
}

void rejoin_after_connection_loss(Call& call, const std::string& reason, kit::Context<Call>& cx) {
  auto& app = cx.app();
  call_log()->warn("connection lost: joining again reason={}", reason);
  save_running_recording(call, cx);
  call.restart_transcript =
      call.transcript_starting.has_value() || (call.transcriber && call.transcriber->is_local);
  call.transcript_starting.reset();
  call.transcript_restarting = false;
  call.handover.reset();
  if (call.transcriber && call.transcriber->is_local) {
    auto transcriber = std::exchange(call.transcriber, std::nullopt);
    if (auto claim = std::exchange(call.transcript_claim, std::nullopt)) {
      call.stopped_claims.push_back(*claim);
    }
    push_call_event(call, transcriber->name, CallEventKind::StoppedTranscribing, cx);
  }
  const bool start_muted = call.mic_on ? call.talk_key_held : true;
  call.talk_key_held = false;
  call.talk_key_watch = false;
  if (call.talk_key_since) call.talk_key_used = true;
  call.camera_on_connect = call.camera_on_connect || call.camera_state != CameraState::Off;
  call.engine->leave_call();
  call.engine->set_start_muted(start_muted);
  call.camera_state = call.camera_on_connect ? CameraState::Starting : CameraState::Off;
  // Nobody is heard over a lost connection: the pictures and the speaking marks go with it.
  app.update(call.me, [](Member& me, kit::Context<Member>& mcx) {
    me.camera.reset();
    me.speaking = false;
    mcx.notify();
  });
  if (std::exchange(call.my_share, std::nullopt)) {
    push_call_event(call, app.read(call.me).name, CallEventKind::StoppedSharing, cx);
  }
  clear_my_screen_preview(call, app);
  for (const auto& member : call.members) {
    app.update(member, [](Member& m, kit::Context<Member>& mcx) {
      m.camera.reset();
      m.speaking = false;
      mcx.notify();
    });
  }
  call.screens.clear();
  call.leg = Leg::Joining;
  call.permission_prompt = PermissionPrompt::None;
  call.problem.reset();
  call.problem_detail = {};
  call.rejoin = 0;
  call.join_retries = 0;
  call.connection_lost_at = app.executor().now();
  // The last try falls at the window's end and may take a request's whole time-out to fail.
  call.rejoin_deadline =
      app.spawn(rejoin_deadline(app, cx.weak_entity(), call.rejoin_window + kJoinAttemptLimit));
  spawn_call_join(call, std::chrono::seconds(0), cx);
}

void end_call_leg(Call& call, bool wait, kit::Context<Call>& cx) {
  auto& app = cx.app();
  if (call.leg == Leg::Ended) {
    if (wait) return;
    auto ending = std::exchange(call.ending, std::nullopt);
    if (!ending) return;
    call.engine->wait_for_leave(kLeaveWaitLimit);
    emit_call_record(call, ending->lasted, cx);
    return;  // the kept timer goes with `ending`
  }
  save_running_recording(call, cx);
  call.join_task.reset();
  call.rejoin.reset();
  call.engine->leave_call();
  const bool lost = connection_still_lost(call);
  if (lost) others_left_at_loss(call, cx);
  call.leg = Leg::Ended;
  const Duration elapsed =
      elapsed_since(call.started_at, lost ? *call.connection_lost_at : app.executor().now())
          .value_or(Duration{0});
  const bool leaving = call.engine->leave_in_progress();
  if (!wait) {
    call.engine->wait_for_leave(kLeaveWaitLimit);
    emit_call_record(call, elapsed, cx);
  } else if (!call.stopped_claims.empty() || (call.transcriber && call.transcriber->is_local) ||
             leaving) {
    call.ending = Ending{.lasted = elapsed,
                         .timer = app.spawn(call_leg_timer(app, cx.weak_entity(), leaving))};
  } else {
    emit_call_record(call, elapsed, cx);
  }
  cx.notify();
  call.host->sync_call_windows(app, cx.entity());
}

void leave_call_clicked(Call& call, kit::Context<Call>& cx) { end_call_leg(call, true, cx); }

void come_back_to_call(Call& call, kit::Context<Call>& cx) {
  if (!call.away || call.leg == Leg::Ended) return;
  call_log()->info("back in the call room={}", call.room);
  call.away = false;
  call.engine->set_away(false);
  call.engine->set_mic(std::exchange(call.mic_before_away, false));
  if (std::exchange(call.camera_before_away, false)) toggle_camera(call, cx);
  cx.defer([](Call& c, kit::Context<Call>& dcx) { publish_can_transcribe(c, dcx.app()); });
  push_call_event(call, cx.app().read(call.me).name, CallEventKind::CameBack, cx);
  show_call_notice(call, Notice{.text = fmt::format("Back in {}", call.room_name)}, cx);
  call.host->sync_call_windows(cx.app(), cx.entity());
}

void emit_call_record(Call& call, Duration lasted, kit::Context<Call>& cx) {
  auto& app = cx.app();
  CallRecord record{
      .room_id = call.room,
      .room_name = call.room_name,
      // A room that is not saved here is a one-time call when it is a quick call's room; a link
      // to somebody's room keeps the room's name in the history.
      .one_time = call.room_unsaved && call.room_name == account::kQuickCallRoomName,
      .people = {call.people.begin(), call.people.end()},
      .traffic = call.started_at ? call.engine->snapshot_list()
                                 : std::vector<orvix_core::store::Traffic>{},
      .events = call.events,
      .recordings = call.saved_recordings,
      .transcript = {},
      .traffic_principal = call.identity,
      .duration = lasted,
      .started = call.started_at ? std::optional<WallTime>(call.started_wall) : std::nullopt,
  };
  for (const auto& entry : app.read(call.transcript).entries) {
    if (!entry.line) continue;
    record.transcript.push_back({.at_ms = static_cast<std::int64_t>(entry.key_ms),
                                 .who = entry.line->name,
                                 .mine = entry.line->own,
                                 .text = entry.line->text});
  }
  cx.emit(std::move(record));
}

void set_call_option_and_notify(Call& call, bool regular_window, kit::Context<Call>& cx) {
  if (call.regular_window == regular_window) return;
  call.regular_window = regular_window;
  cx.notify();
  call.host->sync_call_windows(cx.app(), cx.entity());
}

void publish_can_transcribe(Call& call, kit::App& app) {
  const auto& model =
      model_catalogue_entry(call.host->catalogue(), call.host->transcription_settings(app));
  if (call.away) {
    call.engine->set_can_transcribe(nullptr);
    return;
  }
  call.engine->set_can_transcribe(model_is_installed(call, model, app) ? &model : nullptr);
}

std::optional<Duration> elapsed_since(std::optional<Instant> since, Instant now) {
  if (!since) return std::nullopt;
  return now > *since ? now - *since : Duration{0};
}

void spawn_empty_call_check(kit::Context<Call>& cx) {
  cx.app().spawn(check_empty_call(cx.app(), cx.weak_entity())).detach();
}

}  // namespace orvix_desktop::call
