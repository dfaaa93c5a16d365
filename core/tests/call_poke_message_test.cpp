// Poke messages come from the service through the media server; the reader must take exactly
// what the service sends and refuse the rest.
#include "core/call/poke_message.h"

#include <gtest/gtest.h>

namespace orvix_core::call {
namespace {

using Poke = PokeMessage::Poke;
using Over = PokeMessage::Over;

// Both shapes are accepted: an object with its fields in any order, and an array with the type
// first and the fields in declared order. A missing `at` becomes 0 and a missing `key` an empty
// string, so the caller has to judge an empty key. Fields the variant does not have, such as
// `from` in an "over", are ignored.
TEST(CallPokeMessage, ReadsWhatTheServiceSends) {
  struct Case {
    const char* payload;
    PokeMessage expected;
  };
  const Case cases[] = {
      {R"({"type":"poke","room":"r1","room_name":"Design","from":"Ann","at":1700000000,"key":"k9"})",
       {Poke{"r1", "Design", "Ann", 1700000000, "k9"}}},
      {R"({"room":"r1","from":"Ann","room_name":"D","key":"k","type":"poke"})",
       {Poke{"r1", "D", "Ann", 0, "k"}}},
      {R"({"type":"poke","room":"r1","room_name":"D","from":"Ann"})",
       {Poke{"r1", "D", "Ann", 0, ""}}},
      {R"({"type":"over","room":"r1","key":"k"})", {Over{"r1", 0, "k"}}},
      {R"({"type":"over","room":"r1","at":5,"key":"k","from":"Ann","room_name":"D"})",
       {Over{"r1", 5, "k"}}},
      {R"(["poke","r1","D","Ann"])", {Poke{"r1", "D", "Ann", 0, ""}}},
      {R"(["over","r1",7,"k"])", {Over{"r1", 7, "k"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    auto read = deserialize_poke_message(c.payload);
    // Stops the test before `*read` is used, since a refused payload holds an error and no
    // message.
    ASSERT_TRUE(read) << read.error().text;
    EXPECT_EQ(*read, c.expected);
  }
}

// `at` and `key` may be left out but may not be null, and type names are matched with their case.
// Nothing is converted: "42" in quotes and 4.2e1 are both refused for `at`, though each could be
// read as 42.
TEST(CallPokeMessage, RefusalTable) {
  struct Case {
    const char* payload;
    const char* error;  // prefix: scanning errors end with a position
  };
  // Array lengths in the errors leave out the type: ["poke","r","n"] has length 2 and ["over"] has
  // length 0. Too few and too many elements give different messages.
  const Case cases[] = {
      {R"({"type":"Poke","room":"r","room_name":"n","from":"f"})",
       "unknown variant `Poke`, expected `poke` or `over`"},
      {R"({"room":"r"})", "missing field `type`"},
      {R"({"type":"over","type":"over","room":"r"})", "duplicate field `type`"},
      {R"({"type":true})", "invalid type: boolean `true`, expected variant identifier"},
      {"42", "invalid type: integer `42`, expected internally tagged enum PokeMessage"},
      {R"({"type":"poke","room_name":"n","from":"f"})", "missing field `room`"},
      {R"({"type":"poke","room":"r","from":"f"})", "missing field `room_name`"},
      {R"({"type":"poke","room":"r","room_name":"n"})", "missing field `from`"},
      {R"({"type":"over","room":"r","room":"s"})", "duplicate field `room`"},
      {R"({"type":"over","room":"r","key":null})", "invalid type: null, expected a string"},
      {R"({"type":"over","room":"r","at":null})", "invalid type: null, expected u64"},
      {R"({"type":"over","room":"r","at":"42"})", "invalid type: string \"42\", expected u64"},
      {R"({"type":"over","room":"r","at":4.2e1})",
       "invalid type: floating point `42.0`, expected u64"},
      {R"({"type":"over","room":"r","at":-3})", "invalid value: integer `-3`, expected u64"},
      {R"(["poke","r","n"])",
       "invalid length 2, expected struct variant PokeMessage::Poke with 5 elements"},
      {R"(["over"])",
       "invalid length 0, expected struct variant PokeMessage::Over with 3 elements"},
      {R"(["over","r",1,"k",2])", "invalid length 4, expected 3 elements in sequence"},
      {R"({"type":"over","room":"r"}x)", "trailing characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    auto read = deserialize_poke_message(c.payload);
    ASSERT_FALSE(read);
    // `rfind` from position 0 can match only at the very start, so this is a prefix test; the full
    // text is printed when it fails.
    EXPECT_EQ(read.error().text.rfind(c.error, 0), 0u) << read.error().text;
  }
}

}  // namespace
}  // namespace orvix_core::call
