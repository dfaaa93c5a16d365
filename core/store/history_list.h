#pragma once

// The rules that keep the list of past calls in shape: newest first, at most
// `kMaxHistoryItems` after an insertion, and later attachments finding their call.
//
// A past call is named by `PastCallKey`. Two calls of one room can share `started` (both 0
// when neither connected, or two calls started within one second), so the key also carries
// `ended_ms`, which the history pages already use to tell a room's calls apart: when the key's
// `ended_ms` is not 0 only the item with that exact value matches; a key with `ended_ms` 0
// takes the newest item with the room and start.
//
// Pure functions on the list; the caller (the Shell, on the main thread) saves the store when
// one reports a change.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/store/history.h"

namespace orvix_core::store {

inline constexpr std::size_t kMaxHistoryItems = 200;

struct PastCallKey {
  std::string room_id;
  std::uint64_t started = 0;
  std::uint64_t ended_ms = 0;  // 0: not known to the caller

  [[nodiscard]] static PastCallKey of(const HistoryItem& item) {
    return PastCallKey{item.room_id, item.started, item.ended_ms};
  }
};

// Puts a finished call at the front and drops the items after the 200th. A list read longer
// than that keeps all its items until this cut.
void insert_finished_call(std::vector<HistoryItem>& history, HistoryItem item);

// The item that `key` names, or nullptr.
[[nodiscard]] HistoryItem* find_past_call(std::vector<HistoryItem>& history,
                                          const PastCallKey& key);

// Gives the call its transcript when it has none yet. True when the list changed.
[[nodiscard]] bool store_call_transcript(std::vector<HistoryItem>& history, const PastCallKey& key,
                                         std::vector<SaidLine> lines);

// Gives the call `summary`, replacing an earlier one. True when the list changed.
[[nodiscard]] bool store_call_summary(std::vector<HistoryItem>& history, const PastCallKey& key,
                                      Summary summary);

// After a one-time room was kept as a lasting room: every call of `room_id` is no longer
// one-time and takes `room_name`. True when an item matched.
[[nodiscard]] bool mark_room_kept(std::vector<HistoryItem>& history, std::string_view room_id,
                                  std::string_view room_name);

}  // namespace orvix_core::store
