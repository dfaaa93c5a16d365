// The data the user has spent in a call: every connection of the call leg, plus the other legs
// of the same room session that the history keeps (a leg the user stepped out of and back into
// is still one session on the media server, so its traffic counts in both legs).
//
// Main thread; reads only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "apps/desktop/src/state/call/call.h"
#include "core/store/history.h"

namespace orvix_desktop::call {

// Bytes sent plus received over every entry of `own`, plus, with a traffic account
// (`principal`), each entry of `history` in a call of `room_id` by the same account whose
// media-session id is one of `own`'s; an item equal to `itself` (the call's own history item)
// is not looked at twice. Each addition stops at the largest 64-bit value. None when `own` is
// empty.
[[nodiscard]] std::optional<std::uint64_t> traffic_bytes(
    const std::vector<orvix_core::store::Traffic>& own, const std::string& room_id,
    const std::optional<std::string>& principal,
    const std::vector<orvix_core::store::HistoryItem>& history,
    const orvix_core::store::HistoryItem* itself = nullptr);

// A past call's usage, as its page shows it ("Your data · 12 MB"); `history` is the Shell's
// list of past calls, which may hold the call itself.
[[nodiscard]] std::optional<std::uint64_t> past_call_data_usage(
    const orvix_core::store::HistoryItem& call,
    const std::vector<orvix_core::store::HistoryItem>& history);

// The running call's usage: "—" before the call has connected; otherwise the bytes in decimal
// units ("{} KB" rounded up, "{} MB" rounded down, "{:.1} GB").
[[nodiscard]] std::string data_usage_text(
    const Call& call, const std::vector<orvix_core::store::HistoryItem>& history);

}  // namespace orvix_desktop::call
