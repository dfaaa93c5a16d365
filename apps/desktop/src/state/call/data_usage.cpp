#include "apps/desktop/src/state/call/data_usage.h"

#include <limits>

#include "apps/desktop/src/state/call/member_rows.h"
#include "apps/desktop/src/ui/byte_size.h"

namespace orvix_desktop::call {
namespace {

using orvix_core::store::Traffic;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

std::uint64_t bytes_of(const Traffic& t) { return saturating_add(t.sent_bytes, t.received_bytes); }

}  // namespace

std::string data_usage_text(const Call& call,
                            const std::vector<orvix_core::store::HistoryItem>& history) {
  const std::vector<Traffic> current = call.engine->snapshot_list();
  if (current.empty()) return "\u2014";
  std::uint64_t total = 0;
  for (const Traffic& t : current) total = saturating_add(total, bytes_of(t));
  if (call.identity) {
    const SidTrafficSearch earlier{.wanted = &current,
                                   .past_calls = &history,
                                   .room_id = call.room,
                                   .principal = call.identity};
    for (const Traffic* t : sid_traffic(earlier)) total = saturating_add(total, bytes_of(*t));
  }
  return home::format_byte_size(total);
}

}  // namespace orvix_desktop::call
