// The call's transcript lines as the engine keeps them (`EngineState::lines`): finished lines,
// in arrival order, each with a relayed flag (true when the member that sent it is not the one
// whose transcription made it). A line is known by its (`by`, `id`) pair. A relayed copy is
// provisional: its author's copy replaces it once, and an empty text from the author withdraws
// it; the author's own copy is final.
//
// Pure functions over the list; the caller holds the engine state lock around them.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/call/transcript_message.h"

namespace orvix_core::call {

using KeptLines = std::vector<std::pair<TranscriptLine, bool>>;  // (line, relayed)

// The most lines a call keeps. Lines come from other members, so the list is bounded: past it
// the oldest line goes to make room (about 10 hours of talk at one line every 4 s).
inline constexpr std::size_t kMaxTranscriptLines = 10'000;

// Offers one line to the list; true when the list changed. Unfinished lines are never kept.
bool keep_transcript_line(KeptLines& lines, const TranscriptLine& line, bool relayed);

// Applies the lines of one received lines message from `sender` and returns those to report to
// the desktop, in order, each with its relayed flag. A line without `by` is the sender's own. A
// line that changed the list is reported; one from its author is reported even when it changed
// nothing; a relayed line that changed nothing is dropped.
[[nodiscard]] KeptLines merge_received_lines(KeptLines& lines, const std::string& sender,
                                             std::vector<TranscriptLine> received);

}  // namespace orvix_core::call
