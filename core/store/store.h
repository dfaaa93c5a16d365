#pragma once

// `Store`: everything the desktop remembers between runs, secrets excepted. The desktop's
// Shell owns one and changes it only on the main thread; "local.json" holds its ten persisted
// fields (store_file.h).

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/store/history.h"
#include "core/store/saved_room.h"
#include "core/store/settings.h"

namespace orvix_core::store {

// Room ids to local room names, of one principal. Ordered by the ids' bytes.
using Bookmarks = std::map<std::string, std::string>;

struct Store {
  std::optional<std::string> name;  // display name as last set in the program
  std::vector<SavedRoom> rooms;     // the rooms of `rooms_principal`, in the cache's order
  std::optional<std::string> rooms_principal;
  std::map<std::string, Bookmarks> bookmarks;                 // principal id -> bookmarks
  std::map<std::string, std::set<std::string>> hidden_rooms;  // principal id -> room ids
  std::vector<HistoryItem> history;                           // newest first
  TranscriptionSettings transcription;
  RecordingSettings recording;
  CallSettings call;
  SummarySettings summaries;

  // Counts local changes of the room cache; never written, 0 at every start.
  std::uint64_t rooms_revision = 0;

  bool operator==(const Store&) const = default;
};

}  // namespace orvix_core::store
