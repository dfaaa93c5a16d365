/*
 * Keeps the Call's picture of running recordings in step with the engine's events. The user's own
 * recording lives in `call.recording` from its start until a saved or failed event names the same
 * path, when it is taken out and passed on to be saved with its length. Other members' recordings
 * sit in `call.member_recordings`, one entry per identity and without a path. Starts and stops
 * also become call events, and the recording card is refreshed after changes from saved, failed
 * and member events.
 */
#include "apps/desktop/src/state/call/recording_events.h"

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "apps/desktop/src/state/call/call_commands.h"
#include "apps/desktop/src/state/call/call_leg.h"
#include "apps/desktop/src/state/call/call_notices.h"
#include "apps/desktop/src/state/call/call_record.h"
#include "apps/desktop/src/state/call/member_ops.h"
#include "apps/desktop/src/state/call/text_helpers.h"
#include "apps/desktop/src/ui/byte_size.h"
#include "apps/desktop/src/services/logging/logger.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::call {
namespace {

namespace ev = orvix_core::call::event;
using orvix_core::store::CallEventKind;

std::shared_ptr<spdlog::logger> call_log() { return logging::logger(logging::Target::Call); }

// Whether the running own recording writes to `path` (compared as paths, so "a//b" is "a/b").
bool is_running_recording(const Call& call, const std::string& path) {
  // The comparison is on the text of the paths alone and does not touch the disk: "/r/x/../a"
  // equals "/r/a", but two links to one file count as different.
  return call.recording && call.recording->path &&
         std::filesystem::path(call.recording->path->first).lexically_normal() ==
             std::filesystem::path(path).lexically_normal();
}

// Part seconds are cut off, so 59.9 s gives 59; when `elapsed_since` has no value the result is 0.
std::uint64_t whole_seconds_since(Instant since, Instant now) {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                        elapsed_since(since, now).value_or(Duration{0}))
                                        .count());
}

}  // namespace

// The event is taken by mutable reference because its path is moved into the Recording.
void on_recording_started(Call& call, ev::RecordingStarted& e, kit::Context<Call>& cx) {
  auto& app = cx.app();
  const Instant now = app.executor().now();
  const Member& me = app.read(call.me);
  call.recording_requested = false;
  // The engine's number travels with the file as its kind byte.
  const auto kind = static_cast<std::uint8_t>(std::min<std::uint64_t>(e.number, 255));
  // The kind is capped to fit its byte: number 2 stays 2, while 300 becomes 255 instead of
  // wrapping to 44. The offset is how far into the call the recording began, or zero when no
  // elapsed time is available.
  call.recording = Recording{.identity = me.identity,
                             .name = me.name,
                             .path = std::pair{std::move(e.path), kind},
                             .started = now,
                             .offset = elapsed_since(call.started_at, now).value_or(Duration{0}),
                             .screen = e.screen};
  push_call_event(call, me.name, CallEventKind::StartedRecording, cx);
}

void on_recording_saved(Call& call, ev::RecordingSaved& e, kit::Context<Call>& cx) {
  const auto& saved = e.recording;
  // Stays 0 in the notice when the saved file is not the running recording.
  std::uint8_t kind = 0;
  if (is_running_recording(call, saved.path)) {
    // Takes the recording out before saving, so `call.recording` is already empty when the later
    // steps look at it. Reading its path is fine here because the match above requires one.
    const Recording recording = *std::exchange(call.recording, std::nullopt);
    kind = recording.path->second;
    save_finished_recording(call, recording, saved.seconds, cx);
  }
  refresh_recording_card(call);
  call_log()->info("recording saved duration={} size={}", format_duration(saved.seconds),
                   ui::format_byte_size(saved.bytes));
  // Shown for each saved event, also when the path matched no running recording.
  show_call_notice(
      call,
      Notice{.text = "Recording saved", .action = DetailAction{.text = saved.path, .kind = kind}},
      cx);
}

// A missing path means that no recording began; a path means that a recording broke off, and what
// ran until then is still saved if it is the running one.
void on_recording_failed(Call& call, ev::RecordingFailed& e, kit::Context<Call>& cx) {
  if (!e.path) call.recording_requested = false;  // the start failed
  if (e.path && is_running_recording(call, *e.path)) {
    // This event brings no length, so it is measured from the start to now: started at 10:00:00
    // and failed at 10:01:30.7 gives 90 seconds.
    const Recording recording = *std::exchange(call.recording, std::nullopt);
    save_finished_recording(call, recording,
                            whole_seconds_since(recording.started, cx.app().executor().now()), cx);
  }
  refresh_recording_card(call);
  set_call_failure(call, fmt::format("recording: {}", e.message), {}, cx);
}

void on_member_recording(Call& call, const ev::MemberRecording& e, kit::Context<Call>& cx) {
  auto& app = cx.app();
  const auto member = find_member_by_identity(call.members, e.identity, app);
  // The identity stands in for the name when the announcing participant is not found among the
  // members.
  const std::string name = member ? member_display_name(*member, app) : e.identity;
  auto entry = std::find_if(call.member_recordings.begin(), call.member_recordings.end(),
                            [&](const Recording& r) { return r.identity == e.identity; });
  // A repeated "on" only updates whether the screen is included, so it adds no second event or
  // notice. An "off" removes the entry and is recorded as an event, but shows no notice; an "off"
  // without an entry changes nothing.
  if (entry != call.member_recordings.end()) {
    if (e.on) {
      entry->screen = e.screen;
    } else {
      call.member_recordings.erase(entry);
      push_call_event(call, name, CallEventKind::StoppedRecording, cx);
    }
  } else if (e.on) {
    const Instant now = app.executor().now();
    // The start is the moment the announcement is handled here: heard five minutes into the call,
    // it gets an offset of five minutes.
    call.member_recordings.push_back(
        Recording{.identity = e.identity,
                  .name = name,
                  .path = std::nullopt,
                  .started = now,
                  .offset = elapsed_since(call.started_at, now).value_or(Duration{0}),
                  .screen = e.screen});
    push_call_event(call, name, CallEventKind::StartedRecording, cx);
    show_call_notice(
        call,
        Notice{.text = fmt::format("{} started recording {}", first_word(name),
                                   e.screen ? "the call and their screen" : "this call")},
        cx);
  }
  refresh_recording_card(call);
}

}  // namespace orvix_desktop::call
