#include "core/store/service_records_json.h"

#include "core/store/store_bounds.h"

#include <array>
#include <string_view>
#include <utility>

namespace orvix_core::store {
namespace {

using json::RecordReader;
using json::Status;
using json::TextWriter;
using json::Value;

constexpr std::array<std::string_view, 3> kRoomKindNames = {"direct", "public", "private"};

Status read_kind(const Value& v, RoomKind& out) {
  auto index = json::read_variant(v, kRoomKindNames);
  if (!index) return std::unexpected(std::move(index.error()));
  out = static_cast<RoomKind>(*index);
  return {};
}

}  // namespace

std::string_view room_kind_name(RoomKind kind) {
  return kRoomKindNames[static_cast<std::size_t>(kind)];
}

Status read(const Value& v, SavedRoom& out) {
  static constexpr std::string_view kKeys[] = {"icon",  "id",      "name",   "kind",
                                               "owner", "expires", "people", "invited"};
  out = SavedRoom{};
  RecordReader r(v, "struct SavedRoom", kKeys);
  r.optional(0, out.icon).required(1, out.id).required(2, out.name);
  if (const Value* kind = r.at(3)) r.take(3, read_kind(*kind, out.kind));
  r.optional(4, out.owner).optional(5, out.expires).optional(6, out.people);
  r.optional(7, out.invited);
  return r.finish();
}

Status read(const Value& v, Live& out) {
  static constexpr std::string_view kKeys[] = {"count", "names", "since"};
  out = Live{};
  RecordReader r(v, "struct Live", kKeys);
  r.required(0, out.count).optional(1, out.names).optional(2, out.since);
  return r.finish();
}

Status read(const Value& v, Principal& out) {
  static constexpr std::string_view kKeys[] = {"id", "name", "kind", "email"};
  out = Principal{};
  RecordReader r(v, "struct Principal", kKeys);
  r.required(0, out.id).required(1, out.name).required(2, out.kind).optional(3, out.email);
  return r.finish();
}

Status read(const Value& v, Person& out) {
  static constexpr std::string_view kKeys[] = {"id", "name"};
  out = Person{};
  RecordReader r(v, "struct Person", kKeys);
  r.required(0, out.id).required(1, out.name);
  return r.finish();
}

Status read(const Value& v, Member& out) {
  static constexpr std::string_view kKeys[] = {"id", "name", "kind", "revoked"};
  out = Member{};
  RecordReader r(v, "struct Member", kKeys);
  r.required(0, out.id).required(1, out.name).required(2, out.kind).required(3, out.revoked);
  return r.finish();
}

Status read(const Value& v, Invitation& out) {
  static constexpr std::string_view kKeys[] = {"hash", "email", "expires"};
  out = Invitation{};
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
  out = Detail{};
  RecordReader r(v, "struct Detail", kKeys);
  r.required(0, out.room).optional(1, out.people).optional(2, out.members);
  r.optional(3, out.invites);
  return r.finish();
}

Status read(const Value& v, JoinInfo& out) {
  static constexpr std::string_view kKeys[] = {"room_name", "identity", "url", "token", "poke_key"};
  out = JoinInfo{};
  RecordReader r(v, "struct JoinInfo", kKeys);
  r.optional(0, out.room_name).required(1, out.identity).required(2, out.url);
  r.required(3, out.token).optional(4, out.poke_key);
  return r.finish();
}

void write(TextWriter& w, const SavedRoom& room) {
  w.begin_object();
  w.member("icon", room.icon);
  w.member("id", room.id);
  w.member("name", room.name);
  w.member("kind", room_kind_name(room.kind));
  w.member("owner", room.owner);
  w.member("expires", room.expires);
  w.member("people", room.people);
  w.member("invited", room.invited);
  w.end_object();
}

void write(TextWriter& w, const Live& live) {
  w.begin_object();
  w.member("count", live.count);
  w.key("names");
  if (live.names) {
    json::write_list(w, *live.names);
  } else {
    w.null();
  }
  w.member("since", live.since);
  w.end_object();
}

void write(TextWriter& w, const Principal& principal) {
  w.begin_object();
  w.member("id", principal.id);
  w.member("name", principal.name);
  w.member("kind", principal.kind);
  w.member("email", principal.email);
  w.end_object();
}

void write(TextWriter& w, const Person& person) {
  w.begin_object();
  w.member("id", person.id);
  w.member("name", person.name);
  w.end_object();
}

void write(TextWriter& w, const Member& member) {
  w.begin_object();
  w.member("id", member.id);
  w.member("name", member.name);
  w.member("kind", member.kind);
  w.member("revoked", member.revoked);
  w.end_object();
}

void write(TextWriter& w, const Invitation& invitation) {
  w.begin_object();
  w.member("hash", invitation.hash);
  w.member("email", invitation.email);
  w.member("expires", invitation.expires);
  w.end_object();
}

void write(TextWriter& w, const Detail& detail) {
  w.begin_object();
  w.key("room");
  write(w, detail.room);
  w.key("people");
  if (detail.people) {
    json::write_list(w, *detail.people);
  } else {
    w.null();
  }
  w.key("members");
  json::write_list(w, detail.members);
  w.key("invites");
  json::write_list(w, detail.invites);
  w.end_object();
}

void write(TextWriter& w, const JoinInfo& join) {
  w.begin_object();
  w.member("room_name", join.room_name);
  w.member("identity", join.identity);
  w.member("url", join.url);
  w.member("token", join.token);
  w.member("poke_key", join.poke_key);
  w.end_object();
}

json::Result<SavedRoom> deserialize_service_room(const Value& v) {
  auto room = json::read_as<SavedRoom>(v);
  if (room) bound_text(room->name, kMaxNameBytes);
  return room;
}

json::Result<std::vector<SavedRoom>> deserialize_saved_room(const Value& v) {
  auto rooms = json::read_as<std::vector<SavedRoom>>(v);
  if (rooms) bound_rooms(*rooms);
  return rooms;
}

json::Result<std::vector<SavedRoom>> deserialize_room_list(const Value& v) {
  auto rooms = json::read_as<std::vector<SavedRoom>>(v);
  if (rooms) bound_rooms(*rooms);
  return rooms;
}

json::Result<std::map<std::string, Live>> deserialize_live_rooms(const Value& v) {
  return json::read_as<std::map<std::string, Live>>(v);
}

json::Result<Live> deserialize_live(const Value& v) { return json::read_as<Live>(v); }

json::Result<Principal> deserialize_principal(const Value& v) {
  auto principal = json::read_as<Principal>(v);
  if (principal) bound_principal(*principal);
  return principal;
}

json::Result<Detail> deserialize_detail(const Value& v) { return json::read_as<Detail>(v); }

json::Result<JoinInfo> deserialize_join_info(const Value& v) { return json::read_as<JoinInfo>(v); }

}  // namespace orvix_core::store
