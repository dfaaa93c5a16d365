/*
 * Keeps the timeline sorted by key_ms, finding each place by binary search; telling observers is
 * left to the caller.
 */
#include "apps/desktop/src/state/transcript/transcript.h"

#include <algorithm>

namespace orvix_desktop::transcript {

std::size_t Transcript::insert(TranscriptEntry entry) {
  const auto at =
      std::upper_bound(entries.begin(), entries.end(), entry.key_ms,
                       [](std::uint64_t key, const TranscriptEntry& e) { return key < e.key_ms; });
  // Taken before the insertion, which may reallocate the vector and invalidate `at`.
  const auto position = static_cast<std::size_t>(at - entries.begin());
  entries.insert(at, std::move(entry));
  return position;
}

}  // namespace orvix_desktop::transcript
