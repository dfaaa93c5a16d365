#include "core/store/store_json.h"

#include <string_view>
#include <utility>

#include "core/json/record_writer.h"
#include "core/json/strict_reader.h"
#include "core/json/writer.h"
#include "core/store/history_json.h"
#include "core/store/service_records_json.h"
#include "core/store/settings_json.h"

namespace orvix_core::store {
namespace {

using json::RecordReader;
using json::Status;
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

Value bookmarks_json(const std::map<std::string, Bookmarks>& bookmarks) {
  Value out = Value::object();
  for (const auto& [principal, rooms] : bookmarks) {
    Value names = Value::object();
    for (const auto& [room, name] : rooms) names[room] = name;
    out[principal] = std::move(names);
  }
  return out;
}

Value hidden_rooms_json(const std::map<std::string, std::set<std::string>>& hidden) {
  Value out = Value::object();
  for (const auto& [principal, rooms] : hidden) {
    Value ids = Value::array();
    for (const auto& room : rooms) ids.push_back(room);
    out[principal] = std::move(ids);
  }
  return out;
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

Value to_json(const Store& store) {
  Value out = Value::object();
  out["name"] = json::or_null(store.name);
  out["rooms"] = json::list(store.rooms);
  out["rooms_principal"] = json::or_null(store.rooms_principal);
  out["bookmarks"] = bookmarks_json(store.bookmarks);
  out["hidden_rooms"] = hidden_rooms_json(store.hidden_rooms);
  out["history"] = serialize_history(store.history);
  out["transcription"] = to_json(store.transcription);
  out["recording"] = to_json(store.recording);
  out["call"] = to_json(store.call);
  out["summaries"] = to_json(store.summaries);
  return out;
}

json::Result<Store> read_store(std::string_view text) {
  auto value = json::parse_strict(text);
  if (!value) return std::unexpected(std::move(value.error()));
  Store store;
  if (auto status = read(*value, store); !status) return std::unexpected(std::move(status.error()));
  return store;
}

std::string write_store(const Store& store) { return json::write_indented(to_json(store)); }

}  // namespace orvix_core::store
