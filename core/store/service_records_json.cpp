/*
 * Converts rooms and the service's records to and from JSON by means of one field table per
 * record. The same table drives read and write, so a key added there takes effect in both
 * directions. Records nest through the overloads: reading a Detail needs those for SavedRoom,
 * Person, Member and Invitation. The deserialize functions are the entry points for whole values;
 * those for rooms and the principal also apply the bounds of store_bounds.h after a successful
 * read.
 */
#include "core/store/service_records_json.h"

#include "core/store/store_bounds.h"

#include <array>
#include <string_view>
#include <tuple>
#include <utility>

#include "core/json/record_fields.h"

namespace orvix_core::store {
namespace {

using json::Status;
using json::TextWriter;
using json::Value;

// Indexed by the value of RoomKind, so the order must match the enumerators: Direct is 0, Public
// 1, Private 2. Reordering one without the other would silently swap kinds.
constexpr std::array<std::string_view, 3> kRoomKindNames = {"direct", "public", "private"};

// The order of the entries is the order in which keys are written, so it matters as much as the
// names. `live_state` has no entry, which is what keeps it out of the local store.
constexpr std::tuple kSavedRoomFields{
    json::optional("icon", &SavedRoom::icon),     json::required("id", &SavedRoom::id),
    json::required("name", &SavedRoom::name),     json::optional("kind", &SavedRoom::kind),
    json::optional("owner", &SavedRoom::owner),   json::optional("expires", &SavedRoom::expires),
    json::optional("people", &SavedRoom::people), json::optional("invited", &SavedRoom::invited),
};

// `received_at` and `request_number` have no entry: they are local bookkeeping, so a read leaves
// them for the caller to set.
constexpr std::tuple kLiveFields{
    json::required("count", &Live::count),
    json::optional("names", &Live::names),
    json::optional("since", &Live::since),
};

constexpr std::tuple kPrincipalFields{
    json::required("id", &Principal::id),
    json::required("name", &Principal::name),
    json::required("kind", &Principal::kind),
    json::optional("email", &Principal::email),
};

constexpr std::tuple kPersonFields{
    json::required("id", &Person::id),
    json::required("name", &Person::name),
};

// `revoked` is required although the member has a default, so a record without it fails instead of
// passing as a member with access.
constexpr std::tuple kMemberFields{
    json::required("id", &Member::id),
    json::required("name", &Member::name),
    json::required("kind", &Member::kind),
    json::required("revoked", &Member::revoked),
};

// In the array form the e-mail's place must be filled, if only with null.
constexpr std::tuple kInvitationFields{
    json::required("hash", &Invitation::hash),
    json::filled_in_array("email", &Invitation::email),
    json::required("expires", &Invitation::expires),
};

// Only `people` can tell a missing list from an empty one. `members` and `invites` are plain
// vectors, so there both cases end as an empty list.
constexpr std::tuple kDetailFields{
    json::required("room", &Detail::room),
    json::optional("people", &Detail::people),
    json::optional("members", &Detail::members),
    json::optional("invites", &Detail::invites),
};

// The three values without a default meaning are required; the room's name and `poke_key` may be
// missing, and callers must handle that.
constexpr std::tuple kJoinInfoFields{
    json::optional("room_name", &JoinInfo::room_name),
    json::required("identity", &JoinInfo::identity),
    json::required("url", &JoinInfo::url),
    json::required("token", &JoinInfo::token),
    json::optional("poke_key", &JoinInfo::poke_key),
};

}  // namespace

// There is no range check, so `kind` must be one of the three enumerators. The view points to
// static text and stays valid.
std::string_view room_kind_name(RoomKind kind) {
  return kRoomKindNames[static_cast<std::size_t>(kind)];
}

// Finds the name's index in the table and casts it, so "private" gives index 2 and thus Private.
// An unknown name returns the error and leaves `out` untouched.
Status read(const Value& v, RoomKind& out) {
  auto index = json::read_variant(v, kRoomKindNames);
  if (!index) return std::unexpected(std::move(index.error()));
  out = static_cast<RoomKind>(*index);
  return {};
}

// Writes the name rather than the number, so the numeric values of the enumerators never reach the
// file.
void write(TextWriter& w, RoomKind kind) { w.value(room_kind_name(kind)); }

// This and the following readers differ only in their table and label; rules about a single key
// belong in the table, not here.
Status read(const Value& v, SavedRoom& out) {
  return json::read_fields(v, "struct SavedRoom", kSavedRoomFields, out);
}
Status read(const Value& v, Live& out) {
  return json::read_fields(v, "struct Live", kLiveFields, out);
}
Status read(const Value& v, Principal& out) {
  return json::read_fields(v, "struct Principal", kPrincipalFields, out);
}
Status read(const Value& v, Person& out) {
  return json::read_fields(v, "struct Person", kPersonFields, out);
}
Status read(const Value& v, Member& out) {
  return json::read_fields(v, "struct Member", kMemberFields, out);
}
Status read(const Value& v, Invitation& out) {
  return json::read_fields(v, "struct Invitation", kInvitationFields, out);
}
Status read(const Value& v, Detail& out) {
  return json::read_fields(v, "struct Detail", kDetailFields, out);
}
Status read(const Value& v, JoinInfo& out) {
  return json::read_fields(v, "struct JoinInfo", kJoinInfoFields, out);
}

// Writers take the same tables as the readers, so a written record has the keys its reader looks
// for.
void write(TextWriter& w, const SavedRoom& room) { json::write_fields(w, kSavedRoomFields, room); }
void write(TextWriter& w, const Live& live) { json::write_fields(w, kLiveFields, live); }
void write(TextWriter& w, const Principal& principal) {
  json::write_fields(w, kPrincipalFields, principal);
}
void write(TextWriter& w, const Person& person) { json::write_fields(w, kPersonFields, person); }
void write(TextWriter& w, const Member& member) { json::write_fields(w, kMemberFields, member); }
void write(TextWriter& w, const Invitation& invitation) {
  json::write_fields(w, kInvitationFields, invitation);
}
void write(TextWriter& w, const Detail& detail) { json::write_fields(w, kDetailFields, detail); }
void write(TextWriter& w, const JoinInfo& join) { json::write_fields(w, kJoinInfoFields, join); }

// A failed read is returned as it is; the name is bounded only when there is a room.
json::Result<SavedRoom> deserialize_service_room(const Value& v) {
  auto room = json::read_as<SavedRoom>(v);
  if (room) bound_text(room->name, kMaxNameBytes);
  return room;
}

// Does the same as deserialize_room_list, so the local file gets no more lenient treatment than a
// service answer.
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

// The map sorts by room id, so the order of the answer is not kept; callers look rooms up by id.
json::Result<std::map<std::string, Live>> deserialize_live_rooms(const Value& v) {
  return json::read_as<std::map<std::string, Live>>(v);
}

json::Result<Live> deserialize_live(const Value& v) { return json::read_as<Live>(v); }

// The bounds are applied here, before any caller sees the principal.
json::Result<Principal> deserialize_principal(const Value& v) {
  auto principal = json::read_as<Principal>(v);
  if (principal) bound_principal(*principal);
  return principal;
}

json::Result<Detail> deserialize_detail(const Value& v) { return json::read_as<Detail>(v); }

json::Result<JoinInfo> deserialize_join_info(const Value& v) { return json::read_as<JoinInfo>(v); }

}  // namespace orvix_core::store
