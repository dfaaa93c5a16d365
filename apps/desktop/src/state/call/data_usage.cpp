/*
 * Adds up a call's traffic from its own entries, then from matching items of the history. Past and
 * running calls share traffic_bytes: the past call takes its entries from its history item and
 * passes that item to be skipped, the running one takes them from the engine's snapshot.
 */
#include "apps/desktop/src/state/call/data_usage.h"

#include <algorithm>
#include <limits>

#include "apps/desktop/src/ui/byte_size.h"

namespace orvix_desktop::call {
namespace {

using orvix_core::store::HistoryItem;
using orvix_core::store::Traffic;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  // Compares before adding, because the unsigned sum would wrap. With a at the maximum minus 5, a
  // b of 6 gives the maximum and a b of 5 the exact sum.
  return b > std::numeric_limits<std::uint64_t>::max() - a
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

}  // namespace

std::optional<std::uint64_t> traffic_bytes(const std::vector<Traffic>& own,
                                           const std::string& room_id,
                                           const std::optional<std::string>& principal,
                                           const std::vector<HistoryItem>& history,
                                           const HistoryItem* itself) {
  if (own.empty()) return std::nullopt;
  std::uint64_t total = 0;
  auto count = [&](const Traffic& t) {
    total = saturating_add(total, saturating_add(t.sent_bytes, t.received_bytes));
  };
  for (const Traffic& t : own) count(t);
  if (!principal) return total;
  auto own_session = [&](const std::optional<std::string>& sid) {
    // An entry without a session id never matches, even if one of the own entries lacks its id
    // too.
    return sid && std::ranges::any_of(own, [&](const Traffic& o) { return o.room_sid == sid; });
  };
  for (const HistoryItem& other : history) {
    if (other.room_id != room_id || other.traffic_principal != principal) continue;
    // The address finds the list's own element and the comparison finds a copy of it; either way
    // its traffic was already counted through `own`.
    if (itself && (&other == itself || other == *itself)) continue;
    for (const Traffic& t : other.traffic) {
      if (own_session(t.room_sid)) count(t);
    }
  }
  return total;
}

std::optional<std::uint64_t> past_call_data_usage(const HistoryItem& call,
                                                  const std::vector<HistoryItem>& history) {
  return traffic_bytes(call.traffic, call.room_id, call.traffic_principal, history, &call);
}

std::string data_usage_text(const Call& call, const std::vector<HistoryItem>& history) {
  const auto bytes = traffic_bytes(call.engine->snapshot_list(), call.room, call.identity, history);
  return bytes ? ui::format_byte_size(*bytes) : "\u2014";
}

}  // namespace orvix_desktop::call
