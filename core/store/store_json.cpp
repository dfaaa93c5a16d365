#include "core/store/store_json.h"

#include <string_view>
#include <utility>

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

std::unexpected<json::Error> with_key(json::Error error, std::string_view key) {
  json::prepend_key(error, key);
  return std::unexpected(std::move(error));
}

Status read_bookmarks(const Value& v, std::map<std::string, Bookmarks>& out) {
  if (!v.is_object())
    return json::record_error("invalid type: " + json::describe(v) + ", expected a map");
  out.clear();
  for (auto principal = v.begin(); principal != v.end(); ++principal) {
    const Value& rooms = principal.value();
    if (!rooms.is_object()) {
      return with_key(json::Error{json::Error::Kind::Record,
                                  "invalid type: " + json::describe(rooms) + ", expected a map",
                                  {}},
                      principal.key());
    }
    Bookmarks& bookmarks = out[principal.key()];
    for (auto room = rooms.begin(); room != rooms.end(); ++room) {
      std::string name;
      if (auto status = json::read(room.value(), name); !status) {
        json::Error error = std::move(status.error());
        json::prepend_key(error, room.key());
        return with_key(std::move(error), principal.key());
      }
      bookmarks.insert_or_assign(room.key(), std::move(name));
    }
  }
  return {};
}

Status read_hidden_rooms(const Value& v, std::map<std::string, std::set<std::string>>& out) {
  if (!v.is_object())
    return json::record_error("invalid type: " + json::describe(v) + ", expected a map");
  out.clear();
  for (auto principal = v.begin(); principal != v.end(); ++principal) {
    std::vector<std::string> ids;
    if (auto status = json::read(principal.value(), ids); !status) {
      return with_key(std::move(status.error()), principal.key());
    }
    out[principal.key()].insert(std::make_move_iterator(ids.begin()),
                                std::make_move_iterator(ids.end()));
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
  if (const Value* bookmarks = r.at(3)) r.take(3, read_bookmarks(*bookmarks, out.bookmarks));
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
  Store store;
  if (auto status = read(*value, store); !status) return std::unexpected(std::move(status.error()));
  return store;
}

std::string write_store(const Store& store) {
  TextWriter w(kStoreIndent);
  write(w, store);
  return w.take();
}

}  // namespace orvix_core::store
