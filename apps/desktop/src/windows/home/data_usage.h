// The data a past call used, as its page shows it ("Your data · 12 MB").
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/store/history.h"

namespace orvix_desktop::home {

// Bytes sent plus received over the call's counted traffic entries, each addition saturating.
// Without a traffic account every entry of the call counts. With one, the call's entries without
// a media-session id count, and so does every entry, in any call of the same room and account
// (this call included), whose session id is one of this call's: a session that went on across
// two call legs is counted in both. None when no entry is counted.
[[nodiscard]] std::optional<std::uint64_t> call_data_usage(
    const orvix_core::store::HistoryItem& call,
    const std::vector<orvix_core::store::HistoryItem>& history);

}  // namespace orvix_desktop::home
