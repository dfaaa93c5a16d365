/*
 * Trims a store in place to fixed limits. `bound_store` goes from the name through rooms and
 * bookmarks to the history, whose calls each pass through `bound_history_item`. Lists are
 * shortened before their texts are cut, so no work goes into entries that are dropped.
 */
#include "core/store/store_bounds.h"

#include "core/store/history_list.h"

namespace orvix_core::store {
namespace {

template <class T>
void bound_list(std::vector<T>& list, std::size_t max_entries) {
  if (list.size() > max_entries) list.resize(max_entries);
}

void bound_history_item(HistoryItem& item) {
  bound_text(item.room_name, kMaxNameBytes);
  bound_list(item.people, kMaxCallPeople);
  for (auto& person : item.people) bound_text(person, kMaxNameBytes);
  if (!item.events.empty()) {
    auto& events = item.events.edit();
    bound_list(events, kMaxCallEvents);
    for (auto& event : events) bound_text(event.who, kMaxNameBytes);
  }
  if (!item.transcript.empty()) {
    auto& lines = item.transcript.edit();
    bound_list(lines, kMaxTranscriptLines);
    for (auto& line : lines) {
      bound_text(line.who, kMaxNameBytes);
      bound_text(line.text, kMaxLineBytes);
    }
  }
}

}  // namespace

void bound_text(std::string& text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return;
  // `text[end]` is the first byte to go, and exists because the text is longer than the limit.
  // With a limit of 4, "abc" followed by the bytes C3 A9 has A9 there, so `end` steps back to 3
  // and "abc" remains.
  std::size_t end = max_bytes;
  // Back over continuation bytes (10xxxxxx) to the start of the cut sequence.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
}

void bound_principal(Principal& principal) { bound_text(principal.name, kMaxNameBytes); }

void bound_rooms(std::vector<SavedRoom>& rooms) {
  bound_list(rooms, kMaxRooms);
  for (auto& room : rooms) bound_text(room.name, kMaxNameBytes);
}

void bound_store(Store& store) {
  if (store.name) bound_text(*store.name, kMaxNameBytes);
  bound_rooms(store.rooms);
  for (auto& [principal, rooms] : store.bookmarks) {
    // Only the names are cut; the room ids are the map's keys.
    for (auto& [room, name] : rooms) bound_text(name, kMaxNameBytes);
  }
  bound_list(store.history, kMaxHistoryItems);
  for (auto& item : store.history) bound_history_item(item);
}

}  // namespace orvix_core::store
