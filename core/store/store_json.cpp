#include "core/store/store_json.h"

#include <string_view>
#include <utility>
#include <vector>

#include "core/json/record_text.h"
#include "core/json/strict_reader.h"
#include "core/store/history_json.h"
#include "core/store/service_records_json.h"
#include "core/store/settings_json.h"

namespace orvix_core::store {
namespace {

using json::RecordReader;
using json::Status;
using json::TextWriter;
using json::Value;

// Stored as lists; repeats collapse into the set.
Status read_hidden_rooms(const Value& v, std::map<std::string, std::set<std::string>>& out) {
  std::map<std::string, std::vector<std::string>> lists;
  if (auto status = json::read(v, lists); !status) return status;
  out.clear();
  for (auto& [principal, ids] : lists) {
    out[principal].insert(std::make_move_iterator(ids.begin()), std::make_move_iterator(ids.end()));
  }
  return {};
}

void write_bookmarks(TextWriter& w, const std::map<std::string, Bookmarks>& bookmarks) {
  w.begin_object();
  for (const auto& [principal, rooms] : bookmarks) {
    w.key(principal);
    w.begin_object();
    for (const auto& [room, name] : rooms) w.member(room, name);
    w.end_object();
  }
  w.end_object();
}

void write_hidden_rooms(TextWriter& w, const std::map<std::string, std::set<std::string>>& hidden) {
  w.begin_object();
  for (const auto& [principal, rooms] : hidden) {
    w.key(principal);
    w.begin_array();
    for (const auto& room : rooms) w.value(room);
    w.end_array();
  }
  w.end_object();
}

}  // namespace

Status read(const Value& v, Store& out) {
  static constexpr std::string_view kKeys[] = {
      "name",    "rooms",         "rooms_principal", "bookmarks", "hidden_rooms",
      "history", "transcription", "recording",       "call",      "summaries"};
  out = Store{};
  RecordReader r(v, "struct Store", kKeys);
  r.optional(0, out.name).required(1, out.rooms).optional(2, out.rooms_principal);
  r.optional(3, out.bookmarks);
  if (const Value* hidden = r.at(4)) r.take(4, read_hidden_rooms(*hidden, out.hidden_rooms));
  r.required(5, out.history).optional(6, out.transcription).optional(7, out.recording);
  r.optional(8, out.call).optional(9, out.summaries);
  return r.finish();
}

void write(TextWriter& w, const Store& store) {
  w.begin_object();
  w.member("name", store.name);
  w.key("rooms");
  json::write_list(w, store.rooms);
  w.member("rooms_principal", store.rooms_principal);
  w.key("bookmarks");
  write_bookmarks(w, store.bookmarks);
  w.key("hidden_rooms");
  write_hidden_rooms(w, store.hidden_rooms);
  w.key("history");
  serialize_history(w, store.history);
  w.key("transcription");
  write(w, store.transcription);
  w.key("recording");
  write(w, store.recording);
  w.key("call");
  write(w, store.call);
  w.key("summaries");
  write(w, store.summaries);
  w.end_object();
}

namespace {

// Reads the text with the history read call by call as it is parsed, so that a long history
// is never held as a whole tree beside its records; `owned`, when given, is the text itself
// and is dropped once parsed.
json::Result<Store> read_store_text(std::string_view text, std::string* owned) {
  std::vector<HistoryItem> history;
  const json::StreamedMember calls{"history", [&history](Value&& call) -> Status {
                                     auto item = deserialize_history_item(call);
                                     if (!item) return std::unexpected(std::move(item.error()));
                                     history.push_back(std::move(*item));
                                     return {};
                                   }};
  auto value = json::parse_strict(text, calls);
  if (owned != nullptr) std::string().swap(*owned);
  if (!value) return std::unexpected(std::move(value.error()));
  auto store = json::read_as<Store>(*value);
  // A store in the short array form, or without the key, keeps what the reader found.
  if (store && !history.empty()) store->history = std::move(history);
  return store;
}

}  // namespace

json::Result<Store> read_store(std::string_view text) { return read_store_text(text, nullptr); }

json::Result<Store> read_owned_store(std::string&& text) { return read_store_text(text, &text); }

std::string write_store(const Store& store) { return json::to_text(store, kStoreIndent); }

}  // namespace orvix_core::store
