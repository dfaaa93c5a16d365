#include "core/store/store_merge.h"

#include <utility>

#include "core/store/history_list.h"

namespace orvix_core::store {
namespace {

template <class T>
void take_if_changed(T& loaded, T& meanwhile) {
  if (meanwhile != T{}) loaded = std::move(meanwhile);
}

}  // namespace

Store merge_loaded_store(Store loaded, Store meanwhile) {
  if (meanwhile.name) loaded.name = std::move(meanwhile.name);
  if (meanwhile.rooms_principal || !meanwhile.rooms.empty()) {
    loaded.rooms = std::move(meanwhile.rooms);
    loaded.rooms_principal = std::move(meanwhile.rooms_principal);
  }
  loaded.rooms_revision = meanwhile.rooms_revision;
  for (auto& [principal, bookmarks] : meanwhile.bookmarks) {
    for (auto& [room_id, name] : bookmarks) {
      loaded.bookmarks[principal].insert_or_assign(room_id, std::move(name));
    }
  }
  for (auto& [principal, rooms] : meanwhile.hidden_rooms) {
    loaded.hidden_rooms[principal].merge(rooms);
  }
  // Oldest first, so that the newest call of this run ends in front.
  for (auto item = meanwhile.history.rbegin(); item != meanwhile.history.rend(); ++item) {
    insert_finished_call(loaded.history, std::move(*item));
  }
  take_if_changed(loaded.transcription, meanwhile.transcription);
  take_if_changed(loaded.recording, meanwhile.recording);
  // A share's remembered choice alone is no change of the call settings the person made.
  std::optional<std::string> screen_choice = std::exchange(meanwhile.call.screen_choice, {});
  take_if_changed(loaded.call, meanwhile.call);
  if (screen_choice) loaded.call.screen_choice = std::move(screen_choice);
  take_if_changed(loaded.summaries, meanwhile.summaries);
  return loaded;
}

}  // namespace orvix_core::store
