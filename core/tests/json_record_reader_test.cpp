/*
 * Checks how parsed JSON is turned into C++ records, maps and named variants, and the exact
 * wording when it is refused. Texts go through the strict parser first, which has to accept them,
 * so a refusal in a test comes from the reader and not from the syntax. The record tests share one
 * sample type and one function that reads it; maps and variants are read directly from the parsed
 * value.
 */
#include "core/json/record_reader.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/json/strict_reader.h"

namespace orvix_core::json {
namespace {

// A small record with each kind of field the store uses.
struct Sample {
  std::string id;
  std::optional<std::string> note;
  // The default differs from zero so that a field left alone can be told from one that was
  // cleared.
  std::uint32_t count = 7;
  std::vector<std::int64_t> marks;
};

// The numbers are indexes into `kKeys` and also positions in the array form, so the keys, their
// order and the calls must change together. The calls return no status of their own; a fault is
// reported by `finish`, whose result must be passed on.
Status read_sample(const Value& v, Sample& out) {
  static constexpr std::string_view kKeys[] = {"id", "note", "count", "marks"};
  RecordReader r(v, "struct Sample", kKeys);
  r.required(0, out.id).optional(1, out.note).optional(2, out.count).optional(3, out.marks);
  return r.finish();
}

struct Case {
  std::string_view name;
  std::string_view text;
  std::string_view error;  // empty: the read succeeds
};

class SampleRecord : public testing::TestWithParam<Case> {};

TEST_P(SampleRecord, ReadsOrRefuses) {
  const Case& c = GetParam();
  auto value = parse_strict(c.text);
  // Stops here if the text is not valid JSON, since the case would then say nothing about the
  // reader.
  ASSERT_TRUE(value.has_value()) << value.error().text();
  Sample sample;
  auto status = read_sample(*value, sample);
  if (c.error.empty()) {
    EXPECT_TRUE(status.has_value()) << c.name << ": " << status.error().text();
  } else {
    ASSERT_FALSE(status.has_value()) << c.name;
    // Compares the whole text, so a change in wording or in the path, such as "marks[1]", fails
    // the case.
    EXPECT_EQ(status.error().text(), c.error) << c.name;
  }
}

// The number cases sit on the limits: 4294967295 is the largest u32 and is read, 4294967296 is one
// more and is refused. Likewise 9223372036854775808 is one above the largest i64. In array form
// ["a"] is enough because only the first field is required, while [] and five elements are refused
// for their length.
INSTANTIATE_TEST_SUITE_P(
    Cases, SampleRecord,
    testing::Values(
        Case{"object", R"({"marks": [-1], "id": "a", "count": 4294967295})", ""},
        Case{"unknown keys skipped", R"({"id": "a", "later": {"deep": [null, 1.5]}})", ""},
        Case{"null optional", R"({"id": "a", "note": null})", ""},
        Case{"array form short", R"(["a"])", ""},
        Case{"array form full", R"(["a", null, 3, []])", ""},
        Case{"missing required", R"({"note": "x"})", "missing field `id`"},
        Case{"array form empty", R"([])",
             "invalid length 0, expected struct Sample with 4 elements"},
        Case{"array form too long", R"(["a", null, 1, [], 5])",
             "invalid length 5, expected struct Sample with 4 elements"},
        Case{"null where not optional", R"({"id": null})",
             "invalid type: null, expected a string at id"},
        Case{"string for number", R"({"id": "a", "count": "3"})",
             "invalid type: a string, expected u32 at count"},
        Case{"u32 overflow", R"({"id": "a", "count": 4294967296})",
             "invalid value: integer `4294967296`, expected u32 at count"},
        Case{"negative unsigned", R"({"id": "a", "count": -1})",
             "invalid value: integer `-1`, expected u32 at count"},
        Case{"fraction", R"({"id": "a", "count": 1.0})",
             "invalid type: a number with a fraction, an exponent or out of range (`1`), expected "
             "u32 at count"},
        Case{"i64 overflow in a list", R"({"id": "a", "marks": [1, 9223372036854775808]})",
             "invalid value: integer `9223372036854775808`, expected i64 at marks[1]"},
        Case{"list null", R"({"id": "a", "marks": null})",
             "invalid type: null, expected a sequence at marks"},
        Case{"not a record", R"("a")", "invalid type: a string, expected struct Sample"}),
    [](const auto& info) {
      std::string name(info.param.name);
      // Test names may hold only letters, digits and underscores, so "u32 overflow" becomes
      // "u32_overflow". The cast is needed because `isalnum` is undefined for negative char
      // values.
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST(RecordReader, ArrayFormTakesDefaultsForTheMissingTail) {
  auto value = parse_strict(R"(["a", "n"])");
  ASSERT_TRUE(value.has_value());
  Sample sample;
  ASSERT_TRUE(read_sample(*value, sample).has_value());
  EXPECT_EQ(sample.id, "a");
  EXPECT_EQ(sample.note, "n");
  // The array ended before this position, so the default from the struct is still there.
  EXPECT_EQ(sample.count, 7u);
  EXPECT_TRUE(sample.marks.empty());
}

TEST(RecordReader, RefusesADuplicateKeyInAValueBuiltElsewhere) {
  // A lenient parser keeps both members of an ordered object; the reader still refuses.
  Value v = Value::object();
  // The ordered object is built on a vector, and its own `emplace` would ignore a second "id".
  // Going through the base class adds both members.
  auto& members =
      static_cast<std::vector<std::pair<const std::string, Value>>&>(v.get_ref<Value::object_t&>());
  members.emplace_back("id", "a");
  members.emplace_back("id", "b");
  Sample sample;
  auto status = read_sample(v, sample);
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().text(), "duplicate field `id`");
}

TEST(ReadMap, ReadsEachMemberAndNamesTheKeyOfAFault) {
  using Nested = std::map<std::string, std::map<std::string, std::string>>;
  struct Row {
    std::string_view text;
    std::string_view error;  // empty: the read succeeds
  };
  // The fault's path grows with the depth: "p" when the inner map is wrong, "p.r" when a value
  // inside it is.
  const Row rows[] = {
      {R"({"p": {"r": "Cafe"}, "q": {}})", ""},
      {R"({})", ""},
      {R"([])", "invalid type: a sequence, expected a map"},
      {R"({"p": []})", "invalid type: a sequence, expected a map at p"},
      {R"({"p": {"r": 1}})", "invalid type: integer `1`, expected a string at p.r"},
  };
  for (const Row& row : rows) {
    auto value = parse_strict(row.text);
    ASSERT_TRUE(value.has_value()) << row.text;
    // Starts with an entry that is in none of the texts, to show that a successful read replaces
    // the map instead of adding to it.
    Nested out{{"stale", {}}};
    auto status = read(*value, out);
    if (row.error.empty()) {
      ASSERT_TRUE(status.has_value()) << row.text << ": " << status.error().text();
      EXPECT_FALSE(out.contains("stale")) << row.text;
    } else {
      ASSERT_FALSE(status.has_value()) << row.text;
      EXPECT_EQ(status.error().text(), row.error) << row.text;
    }
  }
  auto value = parse_strict(R"({"p": {"r": "Cafe"}})");
  Nested out;
  ASSERT_TRUE(read(*value, out).has_value());
  EXPECT_EQ(out, (Nested{{"p", {{"r", "Cafe"}}}}));
}

// A variant is read as its index in `kNames`: "public" gives 1 and {"private": null} gives 2.
// Names are matched by case, and an object must have exactly one member, whose value is null.
TEST(ReadVariant, TakesANameOrAOneMemberObjectWithNull) {
  static constexpr std::string_view kNames[] = {"direct", "public", "private"};
  struct Row {
    std::string_view text;
    std::optional<std::size_t> index;
  };
  const Row rows[] = {
      {R"("public")", 1},
      {R"({"private": null})", 2},
      {R"("Direct")", std::nullopt},
      {R"({"public": 1})", std::nullopt},
      {R"({"public": null, "direct": null})", std::nullopt},
      {R"(0)", std::nullopt},
      {R"(null)", std::nullopt},
  };
  for (const Row& row : rows) {
    auto value = parse_strict(row.text);
    ASSERT_TRUE(value.has_value());
    auto index = read_variant(*value, kNames);
    if (row.index) {
      ASSERT_TRUE(index.has_value()) << row.text;
      EXPECT_EQ(*index, *row.index);
    } else {
      EXPECT_FALSE(index.has_value()) << row.text;
    }
  }
  auto value = parse_strict(R"("Direct")");
  // The message lists the names in the order of `kNames`, so reordering that array changes this
  // text as well as the indexes.
  EXPECT_EQ(read_variant(*value, kNames).error().message,
            "unknown variant `Direct`, expected one of `direct`, `public`, `private`");
}

}  // namespace
}  // namespace orvix_core::json
