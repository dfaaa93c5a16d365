// Transcript: the entity of the current call's transcript, one time-ordered list of spoken lines
// and call events, which the transcript window and the call window's side panel show.
//
// Main thread only, inside updates of the entity. Every insertion, replacement or removal
// notifies the entity and emits a `TranscriptChange` with the position.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/store/history.h"

namespace orvix_desktop::transcript {

// One spoken line.
struct SpokenLine {
  std::string key;      // names the line uniquely within the call
  std::string speaker;  // identity
  std::string name;     // display name
  std::string text;
  std::uint64_t at_ms = 0;  // wall-clock milliseconds since 1970
  bool own = false;
  bool done = false;
  bool revisable = false;
};

// One entry of the timeline: a spoken line, or a call event.
struct TranscriptEntry {
  std::uint64_t key_ms = 0;  // the line's time, or the event's whole seconds × 1000
  std::optional<SpokenLine> line;
  std::optional<orvix_core::store::CallEvent> event;
};

// What changed: `count` entries starting at `start` replaced `removed` entries there.
struct TranscriptChange {
  std::size_t start = 0;
  std::size_t removed = 0;
  std::size_t count = 0;
};

struct Transcript {
  std::vector<TranscriptEntry> entries;
  std::string own_name;       // the user's display name
  std::uint64_t started = 0;  // Unix seconds of the call's first connection; 0 before

  // Inserts after every entry whose key is less than or equal to `entry`'s, so entries of the
  // same millisecond keep their order of arrival. Returns the position.
  std::size_t insert(TranscriptEntry entry);
};

}  // namespace orvix_desktop::transcript
