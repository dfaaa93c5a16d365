/*
 * Ends a call leg and settles when its record is written: at once, or after the engine's leave and
 * the local transcript are done. A leg that must wait parks its length and a timer task in
 * `call.ending`. The record then goes out by whichever path takes `ending` first, and later ones
 * find it empty. Small helpers pick the window style and tell the engine whether this computer can
 * transcribe.
 */
#include "apps/desktop/src/state/call/call_leg.h"

#include "apps/desktop/src/state/call/call_commands.h"
#include "apps/desktop/src/state/call/call_record.h"
#include "apps/desktop/src/state/call/member_leaving.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::call {
namespace {

constexpr Duration kLeavePoll = std::chrono::milliseconds(50);

// Waits for the engine's leave (polled), then writes the record when nothing else holds it
// back; writes it anyway 10 s later.
kit::Task<void> call_leg_timer(kit::App& app, kit::WeakEntity<Call> call, bool wait_for_leave) {
  // Without a running leave there is nothing to poll, and the task is only the deadline.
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
    // When this writes the record, it drops `ending` and with it this task, so the wait below
    // never finishes.
    app.update_weak(call, [](Call& c, kit::Context<Call>& cx) { finish_call_if_settled(c, cx); });
  }
  // The deadline counts from the end of the leave: after a leave of 2 s the record is written 12 s
  // after the leg ended at the latest.
  co_await kit::sleep(app.executor(), kLegRecordDeadline);
  app.update_weak(call, [](Call& c, kit::Context<Call>& cx) { finish_call(c, cx); });
}

// Whether the connection is lost and has not come back: the call's time ends at the loss.
bool connection_still_lost(const Call& call) {
  return call.connection_lost_at && call.leg != Leg::Connected;
}

}  // namespace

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
  // Has to run before the record is emitted, since it adds the recording and its stop event to
  // what the record copies.
  save_running_recording(call, cx);
  call.join_task.reset();
  call.rejoin.reset();
  call.engine->leave_call();
  // Read before `leg` changes: with Ended set, a loss the call had recovered from could still
  // count as lost.
  const bool lost = connection_still_lost(call);
  if (lost) others_left_at_loss(call, cx);
  call.leg = Leg::Ended;
  // With the connection lost at minute 10 and Leave clicked at minute 12, the call lasted 10
  // minutes; a leg that never connected lasted zero.
  const Duration elapsed =
      elapsed_since(call.started_at, lost ? *call.connection_lost_at : app.executor().now())
          .value_or(Duration{0});
  const bool leaving = call.engine->leave_in_progress();
  if (!wait) {
    call.engine->wait_for_leave(kLeaveWaitLimit);
    emit_call_record(call, elapsed, cx);
  } else if (!call.stopped_claims.empty() || (call.transcriber && call.transcriber->is_local) ||
             leaving) {
    // The length is fixed here, so the wait for the record doesn't lengthen the call.
    call.ending = Ending{.lasted = elapsed,
                         .timer = app.spawn(call_leg_timer(app, cx.weak_entity(), leaving))};
  } else {
    emit_call_record(call, elapsed, cx);
  }
  cx.notify();
  call.host->sync_call_windows(app, cx.entity());
}

void leave_call_clicked(Call& call, kit::Context<Call>& cx) { end_call_leg(call, true, cx); }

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

}  // namespace orvix_desktop::call
