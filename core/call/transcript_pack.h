// Cutting transcript lines into `lines` messages small enough for one data packet each.
//
//   for (auto& payload : pack_transcript_lines(history)) co_await send_transcript_message(...);
//
// Consecutive lines share a message while a running size (27 bytes for the empty lines
// message, plus each line's own serialised length plus one) stays at or below 14,000; a message
// of two or more lines is therefore at most 13,999 bytes, and a line too long for that travels
// alone. Pure; any thread.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "core/call/transcript_message.h"

namespace orvix_core::call {

inline constexpr std::size_t kLinesMessageBudget = 14'000;

// The serialised `lines` messages of `lines`, in order; none for no lines.
[[nodiscard]] std::vector<std::string> pack_transcript_lines(std::span<const TranscriptLine> lines);

}  // namespace orvix_core::call
