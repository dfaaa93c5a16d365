/*
 * Merges transcript lines sent by other members into a bounded list, settling which copy of a line
 * wins. merge_received_lines fills in each line's author, compares that author with the sender to
 * get the relayed flag, and lets keep_transcript_line's result decide what is reported.
 */
#include "core/call/received_lines.h"

#include <algorithm>

namespace orvix_core::call {

bool keep_transcript_line(KeptLines& lines, const TranscriptLine& line, bool relayed) {
  if (!line.done) return false;
  auto same = std::find_if(lines.rbegin(), lines.rend(), [&](const auto& kept) {
    return kept.first.id == line.id && kept.first.by == line.by;
  });
  if (same != lines.rend()) {
    // A relayed copy never overrides anything, and the author's own copy is final.
    if (relayed || !same->second) return false;
    if (line.text.empty()) {
      // `same` is a reverse iterator, and its base() is the element after it; stepping once more
      // first makes base() the matched line itself.
      lines.erase(std::next(same).base());
    } else {
      *same = {line, false};
    }
    return true;
  }
  if (line.text.empty()) return false;
  if (lines.size() >= kMaxTranscriptLines) {
    // At exactly 10,000 lines this erases one, so the append below brings the list back to 10,000.
    lines.erase(lines.begin(), lines.begin() + (lines.size() - kMaxTranscriptLines + 1));
  }
  lines.emplace_back(line, relayed);
  return true;
}

KeptLines merge_received_lines(KeptLines& lines, const std::string& sender,
                               std::vector<TranscriptLine> received) {
  KeptLines reported;
  for (auto& line : received) {
    if (!line.by) line.by = sender;
    const bool relayed = *line.by != sender;
    if (keep_transcript_line(lines, line, relayed)) {
      reported.emplace_back(std::move(line), relayed);
    } else if (!relayed) {
      reported.emplace_back(std::move(line), false);
    }
  }
  return reported;
}

}  // namespace orvix_core::call
