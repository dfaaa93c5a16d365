#include "core/store/service_records_json.h"

#include <array>
#include <string_view>
#include <utility>

#include "core/json/record_writer.h"

namespace orvix_core::store {
namespace {

using json::RecordReader;
using json::Status;
using json::Value;

constexpr std::array<std::string_view, 3> kRoomKindNames = {"direct", "public", "private"};

Status read_kind(const Value& v, RoomKind& out) {
  auto index = json::read_variant(v, kRoomKindNames);
  if (!index) return std::unexpected(std::move(index.error()));
  out = static_cast<RoomKind>(*index);
  return {};
}

template <class T>
json::Result<T> read_whole(const Value& v) {
  using json::read;  // with the records' own overloads, found by argument-dependent lookup
  T out{};
  if (auto status = read(v, out); !status) return std::unexpected(std::move(status.error()));
  return out;
}

}  // namespace

std::string_view room_kind_name(RoomKind kind) {
  return kRoomKindNames[static_cast<std::size_t>(kind)];
}

Status read(const Value& v, SavedRoom& out) {
  static constexpr std::string_view kKeys[] = {"icon",  "id",      "name",   "kind",
                                               "owner", "expires", "people", "invited"};
  RecordReader r(v, "struct SavedRoom", kKeys);
  r.optional(0, out.icon).required(1, out.id).required(2, out.name);
  if (const Value* kind = r.at(3)) r.take(3, read_kind(*kind, out.kind));
  r.optional(4, out.owner).optional(5, out.expires).optional(6, out.people);
  r.optional(7, out.invited);
  out.live_state.reset();
  return r.finish();
}

Status read(const Value& v, Live& out) {
  static constexpr std::string_view kKeys[] = {"count", "names", "since"};
  RecordReader r(v, "struct Live", kKeys);
  r.required(0, out.count).optional(1, out.names).optional(2, out.since);
  out.received_at = 0;
  out.request_number = 0;
  return r.finish();
}

Status read(const Value& v, Principal& out) {
  static constexpr std::string_view kKeys[] = {"id", "name", "kind", "email"};
  RecordReader r(v, "struct Principal", kKeys);
  r.required(0, out.id).required(1, out.name).required(2, out.kind).optional(3, out.email);
  return r.finish();
}

Status read(const Value& v, Person& out) {
  static constexpr std::string_view kKeys[] = {"id", "name"};
  RecordReader r(v, "struct Person", kKeys);
  r.required(0, out.id).required(1, out.name);
  return r.finish();
}

Status read(const Value& v, Member& out) {
  static constexpr std::string_view kKeys[] = {"id", "name", "kind", "revoked"};
  RecordReader r(v, "struct Member", kKeys);
  r.required(0, out.id).required(1, out.name).required(2, out.kind).required(3, out.revoked);
  return r.finish();
}

Status read(const Value& v, Invitation& out) {
  static constexpr std::string_view kKeys[] = {"hash", "email", "expires"};
  RecordReader r(v, "struct Invitation", kKeys);
  r.required(0, out.hash);
  // In the array form the e-mail's place must be filled, if only with null.
  if (r.array_form()) {
    r.required(1, out.email);
  } else {
    r.optional(1, out.email);
  }
  r.required(2, out.expires);
  return r.finish();
}

Status read(const Value& v, Detail& out) {
  static constexpr std::string_view kKeys[] = {"room", "people", "members", "invites"};
  RecordReader r(v, "struct Detail", kKeys);
  r.required(0, out.room).optional(1, out.people).optional(2, out.members);
  r.optional(3, out.invites);
  return r.finish();
}

Status read(const Value& v, JoinInfo& out) {
  static constexpr std::string_view kKeys[] = {"room_name", "identity", "url", "token", "poke_key"};
  RecordReader r(v, "struct JoinInfo", kKeys);
  r.optional(0, out.room_name).required(1, out.identity).required(2, out.url);
  r.required(3, out.token).optional(4, out.poke_key);
  return r.finish();
}

Value to_json(const SavedRoom& room) {
  Value out = Value::object();
  out["icon"] = json::or_null(room.icon);
  out["id"] = room.id;
  out["name"] = room.name;
  out["kind"] = room_kind_name(room.kind);
  out["owner"] = room.owner;
  out["expires"] = json::or_null(room.expires);
  out["people"] = json::or_null(room.people);
  out["invited"] = json::or_null(room.invited);
  return out;
}

Value to_json(const Live& live) {
  Value out = Value::object();
  out["count"] = live.count;
  out["names"] = live.names ? json::string_list(*live.names) : Value(nullptr);
  out["since"] = json::or_null(live.since);
  return out;
}

Value to_json(const Principal& principal) {
  Value out = Value::object();
  out["id"] = principal.id;
  out["name"] = principal.name;
  out["kind"] = principal.kind;
  out["email"] = json::or_null(principal.email);
  return out;
}

Value to_json(const Person& person) {
  Value out = Value::object();
  out["id"] = person.id;
  out["name"] = person.name;
  return out;
}

Value to_json(const Member& member) {
  Value out = Value::object();
  out["id"] = member.id;
  out["name"] = member.name;
  out["kind"] = member.kind;
  out["revoked"] = member.revoked;
  return out;
}

Value to_json(const Invitation& invitation) {
  Value out = Value::object();
  out["hash"] = invitation.hash;
  out["email"] = json::or_null(invitation.email);
  out["expires"] = invitation.expires;
  return out;
}

Value to_json(const Detail& detail) {
  Value out = Value::object();
  out["room"] = to_json(detail.room);
  out["people"] = detail.people ? json::list(*detail.people) : Value(nullptr);
  out["members"] = json::list(detail.members);
  out["invites"] = json::list(detail.invites);
  return out;
}

Value to_json(const JoinInfo& join) {
  Value out = Value::object();
  out["room_name"] = json::or_null(join.room_name);
  out["identity"] = join.identity;
  out["url"] = join.url;
  out["token"] = join.token;
  out["poke_key"] = json::or_null(join.poke_key);
  return out;
}

json::Result<SavedRoom> deserialize_service_room(const Value& v) {
  return read_whole<SavedRoom>(v);
}

json::Result<std::vector<SavedRoom>> deserialize_room_list(const Value& v) {
  return read_whole<std::vector<SavedRoom>>(v);
}

json::Result<std::map<std::string, Live>> deserialize_live_rooms(const Value& v) {
  if (!v.is_object()) {
    return json::record_error("invalid type: " + json::describe(v) + ", expected a map");
  }
  std::map<std::string, Live> out;
  for (auto it = v.begin(); it != v.end(); ++it) {
    Live live;
    if (auto status = read(it.value(), live); !status) {
      json::Error error = std::move(status.error());
      json::prepend_key(error, it.key());
      return std::unexpected(std::move(error));
    }
    out.insert_or_assign(it.key(), std::move(live));
  }
  return out;
}

json::Result<Live> deserialize_live(const Value& v) { return read_whole<Live>(v); }

json::Result<Principal> deserialize_principal(const Value& v) { return read_whole<Principal>(v); }

json::Result<Detail> deserialize_detail(const Value& v) { return read_whole<Detail>(v); }

json::Result<JoinInfo> deserialize_join_info(const Value& v) { return read_whole<JoinInfo>(v); }

}  // namespace orvix_core::store
