/*
 * Adds up the bytes of a past call in two passes: first the call's own entries, then, when it has
 * a traffic account, the matching session entries across the history.
 */
#include "apps/desktop/src/windows/home/data_usage.h"

#include <algorithm>
#include <limits>

namespace orvix_desktop::home {
namespace {

using orvix_core::store::Traffic;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  // Compares before adding, since the sum itself could wrap.
  return b > std::numeric_limits<std::uint64_t>::max() - a
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

}  // namespace

std::optional<std::uint64_t> call_data_usage(
    const orvix_core::store::HistoryItem& call,
    const std::vector<orvix_core::store::HistoryItem>& history) {
  std::optional<std::uint64_t> total;
  auto count = [&](const Traffic& entry) {
    total =
        saturating_add(total.value_or(0), saturating_add(entry.sent_bytes, entry.received_bytes));
  };
  for (const Traffic& entry : call.traffic) {
    // With an account, entries that have a session id are left to the history pass, which visits
    // this call too when the history holds it; counting them here as well would double them.
    if (!call.traffic_principal || !entry.room_sid) count(entry);
  }
  if (!call.traffic_principal) return total;
  auto own_session = [&](const std::string& sid) {
    return std::ranges::any_of(call.traffic,
                               [&](const Traffic& own) { return own.room_sid == sid; });
  };
  for (const auto& other : history) {
    if (other.room_id != call.room_id || other.traffic_principal != call.traffic_principal) {
      continue;
    }
    // Example: 10 bytes without an id and 20 in session s here, plus 5 in s from another leg, give
    // 35.
    for (const Traffic& entry : other.traffic) {
      if (entry.room_sid && own_session(*entry.room_sid)) count(entry);
    }
  }
  return total;
}

}  // namespace orvix_desktop::home
