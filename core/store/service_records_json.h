#pragma once

// JSON form of rooms and of the service's records. Every reader takes a generic JSON value
// (an answer's body, or one member of it) and follows json::RecordReader's rules; a fault
// anywhere fails the whole read and hands nothing on. The writers give the records' key order
// (the store writes rooms; the others serve tests and local servers). Pure code; any thread.

#include <map>
#include <string>
#include <vector>

#include "core/json/record_reader.h"
#include "core/json/text_writer.h"
#include "core/store/live.h"
#include "core/store/saved_room.h"
#include "core/store/service_records.h"

namespace orvix_core::store {

[[nodiscard]] json::Status read(const json::Value& v, RoomKind& out);
[[nodiscard]] json::Status read(const json::Value& v, SavedRoom& out);
[[nodiscard]] json::Status read(const json::Value& v, Live& out);
[[nodiscard]] json::Status read(const json::Value& v, Principal& out);
[[nodiscard]] json::Status read(const json::Value& v, Person& out);
[[nodiscard]] json::Status read(const json::Value& v, Member& out);
[[nodiscard]] json::Status read(const json::Value& v, Invitation& out);
[[nodiscard]] json::Status read(const json::Value& v, Detail& out);
[[nodiscard]] json::Status read(const json::Value& v, JoinInfo& out);

void write(json::TextWriter& w, RoomKind kind);
// The eight keys of a room; `live_state` is never written.
void write(json::TextWriter& w, const SavedRoom& room);
void write(json::TextWriter& w, const Live& live);
void write(json::TextWriter& w, const Principal& principal);
void write(json::TextWriter& w, const Person& person);
void write(json::TextWriter& w, const Member& member);
void write(json::TextWriter& w, const Invitation& invitation);
void write(json::TextWriter& w, const Detail& detail);
void write(json::TextWriter& w, const JoinInfo& join);

// One room from a service answer or from the member "room" of a `Detail`.
[[nodiscard]] json::Result<SavedRoom> deserialize_service_room(const json::Value& v);
// The value of `rooms` in "local.json": an array of rooms, in the file's order, read by the
// same rules as a service answer.
[[nodiscard]] json::Result<std::vector<SavedRoom>> deserialize_saved_room(const json::Value& v);
// The answer of GET /rooms: an array of rooms, in the answer's order.
[[nodiscard]] json::Result<std::vector<SavedRoom>> deserialize_room_list(const json::Value& v);
// The answer of GET /rooms/live: an object from room id to `Live`.
[[nodiscard]] json::Result<std::map<std::string, Live>> deserialize_live_rooms(
    const json::Value& v);
[[nodiscard]] json::Result<Live> deserialize_live(const json::Value& v);
[[nodiscard]] json::Result<Principal> deserialize_principal(const json::Value& v);
[[nodiscard]] json::Result<Detail> deserialize_detail(const json::Value& v);
[[nodiscard]] json::Result<JoinInfo> deserialize_join_info(const json::Value& v);

}  // namespace orvix_core::store
