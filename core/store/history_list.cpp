/*
 * Edits the list of past calls in place. Transcripts and summaries find their call through
 * `find_past_call`, which takes the first match; that is the newest one only because finished
 * calls are inserted at the front.
 */
#include "core/store/history_list.h"

#include <utility>

namespace orvix_core::store {

void insert_finished_call(std::vector<HistoryItem>& history, HistoryItem item) {
  // Moves the items, so pointers from `find_past_call` are invalid afterwards.
  history.insert(history.begin(), std::move(item));
  if (history.size() > kMaxHistoryItems) history.resize(kMaxHistoryItems);
}

HistoryItem* find_past_call(std::vector<HistoryItem>& history, const PastCallKey& key) {
  for (HistoryItem& item : history) {
    if (item.room_id != key.room_id || item.started != key.started) continue;
    // With two calls of equal room and start that ended at 900 and 500, key 500 gives the second
    // and key 0 the first.
    if (key.ended_ms != 0 && item.ended_ms != key.ended_ms) continue;
    return &item;
  }
  return nullptr;
}

bool store_call_transcript(std::vector<HistoryItem>& history, const PastCallKey& key,
                           std::vector<SaidLine> lines) {
  HistoryItem* item = find_past_call(history, key);
  if (item == nullptr || !item->transcript.empty()) return false;
  // Empty `lines` also return true, and the call can still take a transcript later.
  item->transcript = std::move(lines);
  return true;
}

bool store_call_summary(std::vector<HistoryItem>& history, const PastCallKey& key,
                        Summary summary) {
  HistoryItem* item = find_past_call(history, key);
  if (item == nullptr) return false;
  item->summary = std::move(summary);
  return true;
}

bool mark_room_kept(std::vector<HistoryItem>& history, std::string_view room_id,
                    std::string_view room_name) {
  bool matched = false;
  // No early exit: a room can have several calls.
  for (HistoryItem& item : history) {
    if (item.room_id != room_id) continue;
    item.one_time = false;
    item.room_name = room_name;
    matched = true;
  }
  return matched;
}

}  // namespace orvix_core::store
