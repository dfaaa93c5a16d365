#include "core/store/store_json.h"

#include <string_view>
#include <utility>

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

json::Result<Store> read_store(std::string_view text) {
  auto value = json::parse_strict(text);
  if (!value) return std::unexpected(std::move(value.error()));
  return json::read_as<Store>(*value);
}

std::string write_store(const Store& store) { return json::to_text(store, kStoreIndent); }

}  // namespace orvix_core::store
