// The life of one call leg: joining and joining again, rejoining after a lost connection,
// ending the leg and writing its record once the leave has settled, coming back after stepping
// away, and publishing whether this computer can transcribe.
//
// Main thread, inside an update of the Call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "apps/desktop/src/services/sentences/failure_sentences.h"
#include "apps/desktop/src/state/call/call.h"
#include "core/store/history.h"
#include "platform/kit/context.h"

namespace orvix_desktop::call {

// The record a finished leg emits (as an event of the Call) for the history.
struct CallRecord {
  std::string room_id;
  std::string room_name;
  bool one_time = false;
  std::vector<std::string> people;  // sorted
  std::vector<orvix_core::store::Traffic> traffic;
  std::vector<orvix_core::store::CallEvent> events;
  std::vector<orvix_core::store::RecordingFile> recordings;
  std::vector<orvix_core::store::SaidLine> transcript;
  std::optional<std::string> traffic_principal;
  Duration duration{0};
  std::optional<WallTime> started;  // the first connection; none when the leg never connected
};

// How long the leg timer waits after the leave before it writes the record anyway.
inline constexpr Duration kLegRecordDeadline = std::chrono::seconds(10);
// How long the main thread may wait for the engine's leave when it writes a record at once.
inline constexpr Duration kLeaveWaitLimit = std::chrono::milliseconds(300);

// What the home window says when the rejoin window has passed.
inline constexpr std::string_view kConnectionGoneText = sentences::kCallGone;

// The join retry delay after `retries` failed attempts: 1, 2, 4, 8, 15, then 30 s.
[[nodiscard]] std::chrono::seconds join_retry_delay(std::uint64_t retries);

// Starts the join task after `delay`, replacing (and so cancelling) a running one.
void spawn_call_join(Call& call, std::chrono::seconds delay, kit::Context<Call>& cx);
// Counts a retry and starts the next join after the table's delay, the last one at the end of
// the call's rejoin window; once that has passed, the call ends instead: the others leave the
// call (their tiles go, the record says they left when the connection was lost), the leg ends
// as a Leave would end it, and the home window says what happened.
void retry_join_with_backoff(Call& call, kit::Context<Call>& cx);
void rejoin_after_connection_loss(Call& call, const std::string& reason, kit::Context<Call>& cx);
void end_call_leg(Call& call, bool wait, kit::Context<Call>& cx);
// The Leave of the call window and of the widget: ends the leg without blocking; the record is
// written once the engine's leave is done (the last transcript lines and traffic figures in it).
void leave_call_clicked(Call& call, kit::Context<Call>& cx);
void come_back_to_call(Call& call, kit::Context<Call>& cx);
void emit_call_record(Call& call, Duration lasted, kit::Context<Call>& cx);
void set_call_option_and_notify(Call& call, bool regular_window, kit::Context<Call>& cx);
void publish_can_transcribe(Call& call, kit::App& app);
// Now minus `since`; zero when now is earlier; none without an instant.
[[nodiscard]] std::optional<Duration> elapsed_since(std::optional<Instant> since, Instant now);

// Stepped away and alone: looks again every 2 s and ends the leg when still so.
void spawn_empty_call_check(kit::Context<Call>& cx);

}  // namespace orvix_desktop::call
