/*
 * Builds the history record of a call leg from the Call's state and emits it as an event of the
 * Call. Recordings are collected in `saved_recordings` as they finish, so one has to be saved
 * before the record is emitted to be in it. For a leg that waits, finish_call takes `ending` out
 * before emitting, which keeps the record to one however many callers try.
 */
#include "apps/desktop/src/state/call/call_record.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "apps/desktop/src/state/call/call_notices.h"
#include "apps/desktop/src/state/account/room_requests.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::call {
namespace {

using orvix_core::store::CallEventKind;

// Whole seconds of a duration; 0 when it is negative.
std::uint64_t whole_seconds(Duration d) {
  return d.count() < 0 ? 0
                       : static_cast<std::uint64_t>(
                             std::chrono::duration_cast<std::chrono::seconds>(d).count());
}

}  // namespace

// Apart from `lasted`, the values are read now and not when the leg ended, so transcript lines
// that arrived during the wait are included. A leg that never connected gets no traffic and no
// start time.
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
  // Entries without a line are timeline events, which the record already has from `call.events`.
  for (const auto& entry : app.read(call.transcript).entries) {
    if (!entry.line) continue;
    record.transcript.push_back({.at_ms = static_cast<std::int64_t>(entry.key_ms),
                                 .who = entry.line->name,
                                 .mine = entry.line->own,
                                 .text = entry.line->text});
  }
  cx.emit(std::move(record));
}

void finish_call_if_settled(Call& call, kit::Context<Call>& cx) {
  // Returning here schedules nothing: the record waits for a later call of this function or for
  // the leg timer's deadline.
  if (!call.stopped_claims.empty()) return;
  if (call.transcriber && call.transcriber->is_local) return;
  if (!call.engine->leave_in_progress()) finish_call(call, cx);
}

void finish_call(Call& call, kit::Context<Call>& cx) {
  // The local keeps the timer alive until the function returns, so a leg timer that called this is
  // cancelled only after the record is out.
  auto ending = std::exchange(call.ending, std::nullopt);
  if (!ending) return;
  emit_call_record(call, ending->lasted, cx);
  // The leg timer goes with `ending` here, which cancels it.
}

// For "calls/standup.v2.webm" the stem is "standup.v2" and the folder looked for is
// "calls/standup.v2 voices".
std::optional<std::string> voices_folder(const std::string& recording_path) {
  const std::filesystem::path path(recording_path);
  const std::string file = path.filename().string();
  // The stem is the name up to its last "."; a name whose only "." leads, and "..", stay whole.
  std::string stem = file;
  if (file != "..") {
    const auto dot = file.rfind('.');
    if (dot != std::string::npos && dot != 0) stem = file.substr(0, dot);
  }
  const auto folder = path.parent_path() / (stem + " voices");
  std::error_code error;
  // With the error code passed in, a folder that can't be examined counts as absent instead of
  // throwing.
  if (!std::filesystem::is_directory(folder, error)) return std::nullopt;
  return folder.string();
}

void save_finished_recording(Call& call, const Recording& recording, std::uint64_t duration_secs,
                             kit::Context<Call>& cx) {
  if (!recording.path) return;
  // The start is stored twice, in whole seconds and in milliseconds: an offset of 12345 ms gives
  // 12 and 12345, a negative one 0 in both.
  const auto offset_ms = std::chrono::duration_cast<std::chrono::milliseconds>(recording.offset);
  call.saved_recordings.push_back(orvix_core::store::RecordingFile{
      .path = recording.path->first,
      .at = whole_seconds(recording.offset),
      .duration_secs = duration_secs,
      .screen = recording.screen,
      .at_ms = std::max<std::int64_t>(0, offset_ms.count()),
      .voices = voices_folder(recording.path->first),
  });
  const std::string name = cx.app().read(call.me).name;
  push_call_event(call, name, CallEventKind::StoppedRecording, cx);
}

void save_running_recording(Call& call, kit::Context<Call>& cx) {
  // Empties the card even when the recording has no file, so another member's recording shown
  // there goes too, without being saved.
  auto recording = std::exchange(call.recording, std::nullopt);
  if (!recording || !recording->path) return;
  save_finished_recording(call, *recording,
                          whole_seconds(cx.app().executor().now() - recording->started), cx);
}

void refresh_recording_card(Call& call) {
  // A path marks this computer's own recording, which keeps the card. Otherwise the card is a copy
  // of a member's entry and is taken afresh on each call.
  if (call.recording && call.recording->path) return;
  if (call.member_recordings.empty()) {
    call.recording.reset();
  } else {
    call.recording = call.member_recordings.front();
  }
}

}  // namespace orvix_desktop::call
