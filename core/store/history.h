#pragma once

// Past calls as the local store keeps them: `HistoryItem` and the records it holds.
//
// Three time bases, never mixed: Unix time (`started` in seconds, `ended_ms` in milliseconds,
// `Summary::made` in seconds); offsets from the start of the call (`CallEvent::at` and
// `RecordingFile::at` in seconds, `RecordingFile::at_ms` and `SaidLine::at_ms` in
// milliseconds); and lengths (`duration_secs`). Plain values, owned by whoever holds them; the
// two long lists of a call are shared between copies (shared_list.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/store/shared_list.h"

namespace orvix_core::store {

// What a timeline entry says happened; the order is the stored enumeration's.
enum class CallEventKind : std::uint8_t {
  Joined,
  Left,
  StartedSharing,
  StoppedSharing,
  StartedRecording,
  StoppedRecording,
  StartedTranscribing,
  StoppedTranscribing,
  SteppedAway,
  CameBack,
};

// "joined", "left", "started_sharing", ...
[[nodiscard]] std::string_view call_event_kind_name(CallEventKind kind);

// One data-usage segment: the bytes counted in one media-server room instance.
struct Traffic {
  std::optional<std::string> room_sid;
  std::uint64_t sent_bytes = 0;
  std::uint64_t received_bytes = 0;
  bool operator==(const Traffic&) const = default;
};

// One entry of a call's timeline.
struct CallEvent {
  std::uint64_t at = 0;  // seconds from the start of the call
  std::string who;
  CallEventKind what = CallEventKind::Joined;
  bool operator==(const CallEvent&) const = default;
};

// One recording saved during a call.
struct RecordingFile {
  std::string path;
  std::uint64_t at = 0;  // seconds from the start of the call
  std::uint64_t duration_secs = 0;
  bool screen = false;                // the shared screen is in the recording too
  std::optional<std::int64_t> at_ms;  // `at` refined to milliseconds
  std::optional<std::string> voices;  // folder holding each voice separately
  bool operator==(const RecordingFile&) const = default;

  // Start of the recording in milliseconds from the start of the call.
  [[nodiscard]] std::int64_t start_ms() const {
    return at_ms ? *at_ms : static_cast<std::int64_t>(at) * 1000;
  }
};

// One transcript line kept with a past call.
struct SaidLine {
  std::int64_t at_ms = 0;  // may be negative
  std::string who;
  bool mine = false;
  std::string text;
  bool operator==(const SaidLine&) const = default;
};

// The summary of a past call, written by a language model.
struct Summary {
  std::string text;
  std::string by;
  std::string model;
  std::optional<std::string> effort;
  std::uint64_t made = 0;  // Unix seconds
  bool operator==(const Summary&) const = default;
};

// One past call.
struct HistoryItem {
  std::string room_id;
  std::string room_name;
  bool one_time = false;
  std::uint64_t started = 0;   // Unix seconds; 0 when the call had no start time
  std::uint64_t ended_ms = 0;  // Unix milliseconds when the call entered the history
  std::uint64_t duration_secs = 0;
  std::vector<std::string> people;  // the others; the user is not listed
  std::optional<std::string> traffic_principal;
  std::vector<Traffic> traffic;
  SharedList<CallEvent> events;
  std::vector<RecordingFile> recordings;
  SharedList<SaidLine> transcript;
  std::optional<Summary> summary;
  bool operator==(const HistoryItem&) const = default;
};

}  // namespace orvix_core::store
