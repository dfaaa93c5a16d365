/*
 * Packs lines greedily in a single pass: each line joins the open run or, if it would push the
 * running size over budget, starts the next one.
 */
#include "core/call/transcript_pack.h"

namespace orvix_core::call {
namespace {

// The length of {"type":"lines","lines":[]}.
constexpr std::size_t kEmptyLinesMessage = 27;

std::size_t serialized_length(const TranscriptLine& line) {
  std::string one;
  serialize_transcript_line(line, one);
  return one.size();
}

}  // namespace

std::vector<std::string> pack_transcript_lines(std::span<const TranscriptLine> lines) {
  std::vector<std::string> payloads;
  TranscriptMessage::Lines run;
  std::size_t size = kEmptyLinesMessage;
  auto close_run = [&] {
    payloads.push_back(serialize_transcript_message(TranscriptMessage{std::move(run)}));
    // A moved-from run has no guaranteed contents, and the emptiness checks rely on it being
    // empty.
    run = {};
  };
  for (const auto& line : lines) {
    const std::size_t grown = serialized_length(line) + 1;
    // Without the emptiness check, an oversized first line would emit an empty message.
    if (size + grown > kLinesMessageBudget && !run.lines.empty()) {
      close_run();
      size = kEmptyLinesMessage;
    }
    run.lines.push_back(line);
    size += grown;
  }
  if (!run.lines.empty()) close_run();
  return payloads;
}

}  // namespace orvix_core::call
