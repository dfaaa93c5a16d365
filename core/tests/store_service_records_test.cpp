/*
 * Checks how JSON text turns into service records such as rooms, principals, details and live
 * rooms, and how records are written back. Text first passes the strict parser, and the parsed
 * value then goes to a reader, which gives either a record or an error that names the path of a
 * nested fault. The table tests compare the full error text, so both the wording and the path are
 * pinned. The other tests look at defaults, written key order, absent against empty lists, and
 * round trips from record to value and back.
 */
#include "core/store/service_records_json.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/json/record_text.h"
#include "core/json/strict_reader.h"

namespace orvix_core::store {
namespace {

// Malformed input is recorded as a failure, but the test goes on with a default value. ASSERT_TRUE
// would not compile here, because it returns without a value and this function has to return one.
json::Value parse(std::string_view text) {
  auto value = json::parse_strict(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(json::Value());
}

// One row: a reader, its input, and the expected outcome (empty: success).
struct Row {
  // Printed beside a failed check, to tell the rows of one table apart.
  std::string_view what;
  std::string_view text;
  // Compared as a whole, path included, so changing one word of a reader's message breaks the row.
  std::string_view error;
};

// Reader is a template parameter because each reader returns a result around its own record type.
// Only has_value() and error().text() are used on it, so any reader with that shape fits.
template <class Reader>
void check_rows(Reader reader, std::initializer_list<Row> rows) {
  for (const Row& row : rows) {
    auto result = reader(parse(row.text));
    if (row.error.empty()) {
      // gtest evaluates the streamed part only when the check fails, so error() is not called on a
      // successful result.
      EXPECT_TRUE(result.has_value()) << row.what << ": " << result.error().text();
    } else {
      // Leaves check_rows at once, since the next line may only ask a failed result for its error.
      // The remaining rows of this table are then skipped, while the calling test goes on to its
      // next table.
      ASSERT_FALSE(result.has_value()) << row.what;
      EXPECT_EQ(result.error().text(), row.error) << row.what;
    }
  }
}

// Pins what a single room accepts. An absent member may be fine where a null one is not: owner can
// be left out, yet null is refused. The two large numbers sit one past the range: 4294967296 is
// 2^32, just over u32, and 9223372036854775808 is 2^63, just over i64.
TEST(ServiceRoom, ReadingRules) {
  // The array form fills members by position, in the same order as the written keys: icon, id,
  // name, kind, owner, expires, people, invited. Three strings therefore reach as far as name and
  // the other five take defaults, while one string stops before the required id and is refused for
  // its length.
  check_rows(
      deserialize_service_room,
      {
          {"no kind", R"({"id": "a", "name": "A"})", ""},
          {"kind as a variant object", R"({"id": "a", "name": "A", "kind": {"public": null}})", ""},
          {"kind in other case", R"({"id": "a", "name": "A", "kind": "Direct"})",
           "unknown variant `Direct`, expected one of `direct`, `public`, `private` at kind"},
          {"kind object with a value", R"({"id": "a", "name": "A", "kind": {"public": 1}})",
           "invalid type: a map, expected variant identifier at kind"},
          {"null owner", R"({"id": "a", "name": "A", "owner": null})",
           "invalid type: null, expected a string at owner"},
          {"people too large", R"({"id": "a", "name": "A", "people": 4294967296})",
           "invalid value: integer `4294967296`, expected u32 at people"},
          {"people negative", R"({"id": "a", "name": "A", "people": -1})",
           "invalid value: integer `-1`, expected u32 at people"},
          {"expires too large", R"({"id": "a", "name": "A", "expires": 9223372036854775808})",
           "invalid value: integer `9223372036854775808`, expected i64 at expires"},
          {"array of three strings", R"(["icon", "a", "A"])", ""},
          {"array of one string", R"(["icon"])",
           "invalid length 1, expected struct SavedRoom with 8 elements"},
          {"absent member of an answer", "null", "invalid type: null, expected struct SavedRoom"},
      });
}

TEST(ServiceRoom, StoreListAndServiceAnswerReadRoomsAlike) {
  // The store's rooms list and a service answer are one set of rules: every record reads the
  // same way, or fails, through either reader.
  const std::string_view records[] = {
      R"({"id": "a", "name": "A"})",
      R"({"id": "a", "name": "A", "kind": {"direct": null}, "expires": -1, "icon": "i"})",
      R"({"id": "a", "name": "A", "people": 7, "invited": null, "unknown": [1, {"x": 2}]})",
      R"(["i", "a", "A", "public", "o", 5, 1, 2])",
      R"({"id": "a", "name": "A", "kind": "Public"})",
      R"({"id": "a", "name": "A", "owner": null})",
      R"({"id": "a", "name": "A", "invited": 1.5})",
      R"({"name": "A"})",
      R"(["i", "a", "A", "public", "o", 5, 1, 2, 3])",
  };
  // The records mix accepted and refused forms, among them an array of nine elements, one more
  // than a room has.
  for (std::string_view record : records) {
    auto single = deserialize_service_room(parse(record));
    // Brackets around the record make a list of one, so both readers see exactly the same record
    // text.
    auto listed = deserialize_saved_room(parse("[" + std::string(record) + "]"));
    ASSERT_EQ(listed.has_value(), single.has_value()) << record;
    if (single) {
      // Stops the test before front(), which must not be called on an empty list.
      ASSERT_EQ(listed->size(), 1u);
      EXPECT_EQ(listed->front(), *single) << record;
    } else {
      // Compares message rather than text(), because text() also carries the path, and an element
      // of a list has its index in the path.
      EXPECT_EQ(listed.error().message, single.error().message) << record;
    }
  }
  // Objects and arrays may be mixed in one list. The first string of the array is the icon, so the
  // second room has an icon that is present but empty, which differs from none.
  auto two = deserialize_saved_room(parse(R"([{"id": "b", "name": "B"}, ["", "a", "A"]])"));
  ASSERT_TRUE(two.has_value());
  ASSERT_EQ(two->size(), 2u);
  EXPECT_EQ((*two)[0].id, "b");
  EXPECT_EQ((*two)[1].icon, "");
  // The outer value has to be an array: neither null nor a lone room object counts as a list.
  EXPECT_FALSE(deserialize_saved_room(parse("null")).has_value());
  EXPECT_FALSE(deserialize_saved_room(parse(R"({"id": "a", "name": "A"})")).has_value());
}

TEST(ServiceRoom, DefaultsAndTheWrittenKeyOrder) {
  // The keys come in a different order from the written one, one of them is unknown, and kind,
  // owner and icon are left out, so the checks below cover reordering, skipping and defaults
  // together.
  auto room = deserialize_service_room(
      parse(R"({"invited": 3, "expires": -1, "people": null, "name": "A", "id": "a", "x": 1})"));
  ASSERT_TRUE(room.has_value());
  EXPECT_EQ(room->kind, RoomKind::Private);
  EXPECT_EQ(room->owner, "");
  EXPECT_EQ(room->expires, -1);
  EXPECT_FALSE(room->people.has_value());
  EXPECT_FALSE(room->live_state.has_value());
  // The output order does not depend on the input order. The icon that was never given is written
  // as null instead of being left out, and the unknown x is gone.
  EXPECT_EQ(json::to_text(*room),
            R"({"icon":null,"id":"a","name":"A","kind":"private","owner":"","expires":-1,)"
            R"("people":null,"invited":3})");
  // The live state is kept in memory only.
  room->live_state = Live{2, std::nullopt, std::nullopt, 100, 1};
  // Searches the entire text for the letters, so a key of any name containing them would be found;
  // no value of this room contains them.
  EXPECT_EQ(json::to_text(*room).find("live"), std::string::npos);
}

// Errors inside nested records carry a path made of member names and zero-based indexes, such as
// members[0].revoked. The tables check that path together with the message.
TEST(ServiceRecords, ReadingRules) {
  // The email may be absent or null, whereas kind is required.
  check_rows(deserialize_principal,
             {
                 {"no email", R"({"id": "p", "name": "N", "kind": "user"})", ""},
                 {"null email", R"({"id": "p", "name": "N", "kind": "user", "email": null})", ""},
                 {"no kind", R"({"id": "p", "name": "N"})", "missing field `kind`"},
                 {"null", "null", "invalid type: null, expected struct Principal"},
             });
  // The members list may be left out but not null. In the array ["m", "M", "guest", 0] the fourth
  // place is revoked, and the path names it although the input has no key. The expiry 1.7e9 is a
  // whole number, yet it is refused because it is spelled with an exponent. Arrays fail when too
  // long as well as too short: three strings for a person of two.
  check_rows(
      deserialize_detail,
      {
          {"only room", R"({"room": {"id": "a", "name": "A"}})", ""},
          {"null members", R"({"room": {"id": "a", "name": "A"}, "members": null})",
           "invalid type: null, expected a sequence at members"},
          {"member without revoked",
           R"({"room": {"id": "a", "name": "A"}, "members": [{"id": "m", "name": "M", "kind": "guest"}]})",
           "missing field `revoked` at members[0]"},
          {"member revoked as a number",
           R"({"room": {"id": "a", "name": "A"}, "members": [["m", "M", "guest", 0]]})",
           "invalid type: integer `0`, expected a boolean at members[0].revoked"},
          {"invitation expiry as a fraction",
           R"({"room": {"id": "a", "name": "A"}, "invites": [{"hash": "h", "expires": 1.7e9}]})",
           "invalid type: a number with a fraction, an exponent or out of range "
           "(`1700000000`), expected i64 at invites[0].expires"},
          {"invitation as one element", R"({"room": {"id": "a", "name": "A"}, "invites": [["h"]]})",
           "invalid length 1, expected struct Invitation with 3 elements at invites[0]"},
          {"person as three strings",
           R"({"room": {"id": "a", "name": "A"}, "people": [["i", "n", "x"]]})",
           "invalid length 3, expected struct Person with 2 elements at people[0]"},
          {"room lacking id", R"({"room": {"name": "A"}})", "missing field `id` at room"},
      });
  // Zero is a valid count. A negative one is refused as a value out of range for u64, not as a
  // wrong type.
  check_rows(deserialize_live, {
                                   {"count zero", R"({"count": 0, "names": null})", ""},
                                   {"count negative", R"({"count": -1})",
                                    "invalid value: integer `-1`, expected u64 at count"},
                               });
  check_rows(deserialize_join_info,
             {
                 {"required only", R"({"identity": "p:1", "url": "wss://m", "token": "t"})", ""},
                 {"no token", R"({"identity": "p:1", "url": "wss://m"})", "missing field `token`"},
             });
  // Even one unreadable room fails the list; the good room before it is not returned. The index
  // [1] means the second element.
  check_rows(deserialize_room_list,
             {
                 {"empty", "[]", ""},
                 {"object", R"({"a": {"id": "a", "name": "A"}})",
                  "invalid type: a map, expected a sequence"},
                 {"one without id", R"([{"id": "a", "name": "A"}, {"name": "B"}])",
                  "missing field `id` at [1]"},
             });
}

// The people list is optional, so null reads as no value and [] as a present list with nothing in
// it. The members and invites lists are simply empty when absent.
TEST(ServiceRecords, DetailKeepsNoneApartFromEmptyPeople) {
  auto without = deserialize_detail(parse(R"({"room": ["i", "a", "A"], "people": null})"));
  ASSERT_TRUE(without.has_value());
  EXPECT_FALSE(without->people.has_value());
  EXPECT_TRUE(without->members.empty() && without->invites.empty());
  auto empty = deserialize_detail(parse(R"({"room": {"id": "a", "name": "A"}, "people": []})"));
  ASSERT_TRUE(empty.has_value());
  ASSERT_TRUE(empty->people.has_value());
  EXPECT_TRUE(empty->people->empty());
}

// Live rooms arrive as an object keyed by room id, and each value may be an object or an array.
// [0] sets just the count, by position.
TEST(ServiceRecords, LiveRoomsMapAndReaderResetsLocalFields) {
  auto live = deserialize_live_rooms(
      parse(R"({"r1": {"count": 2, "names": ["A", "B"], "since": 5}, "r2": [0]})"));
  ASSERT_TRUE(live.has_value()) << live.error().text();
  EXPECT_EQ(live->at("r1").names, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(live->at("r2").count, 0u);
  // The input says nothing of received_at, and it reads as 0.
  EXPECT_EQ(live->at("r1").received_at, 0);
  // A fault in r2 fails the whole map, though r1 is fine, and the path in the error is the map
  // key.
  auto bad = deserialize_live_rooms(parse(R"({"r1": {"count": 1}, "r2": {}})"));
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().text(), "missing field `count` at r2");
}

// Records go through to_value and straight into the reader, without text in between. The values
// include non-ASCII names, a negative expiry, and optional members both set and unset.
TEST(ServiceRecords, RoundTrips) {
  Detail detail;
  detail.room.id = "r";
  detail.room.name = "Room ✓";
  detail.room.kind = RoomKind::Direct;
  detail.room.expires = 1700000000;
  detail.people = std::vector<Person>{{"p", "Pé"}};
  detail.members = {{"m", "M", "guest", true}};
  detail.invites = {{"h", std::nullopt, -5}, {"g", "a@b.c", 9}};
  auto detail_back = deserialize_detail(json::to_value(detail));
  ASSERT_TRUE(detail_back.has_value()) << detail_back.error().text();
  EXPECT_EQ(*detail_back, detail);

  Principal principal{"p", "N", "user", "a@b.c"};
  EXPECT_EQ(deserialize_principal(json::to_value(principal)).value(), principal);
  JoinInfo join{"Room", "p:1", "wss://m.example", "secret", std::nullopt};
  EXPECT_EQ(deserialize_join_info(json::to_value(join)).value(), join);
  // received_at is left at 0, the value it has after reading input that does not give it.
  Live live{3, std::vector<std::string>{"a"}, -7, 0, 0};
  EXPECT_EQ(deserialize_live(json::to_value(live)).value(), live);
}

}  // namespace
}  // namespace orvix_core::store
