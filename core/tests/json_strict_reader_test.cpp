#include "core/json/strict_reader.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/json/text_writer.h"

namespace orvix_core::json {
namespace {

struct Refused {
  std::string_view name;
  std::string text;
  std::string_view message_part;
};

class StrictReaderRefuses : public testing::TestWithParam<Refused> {};

TEST_P(StrictReaderRefuses, WithSyntaxError) {
  const Refused& c = GetParam();
  auto value = parse_strict(c.text);
  ASSERT_FALSE(value.has_value()) << c.name;
  EXPECT_EQ(value.error().kind, Error::Kind::Syntax);
  EXPECT_NE(value.error().message.find(c.message_part), std::string::npos)
      << c.name << ": " << value.error().message;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StrictReaderRefuses,
    testing::Values(
        Refused{"bom", "\xEF\xBB\xBF{}", "byte-order mark"},
        Refused{"duplicate key", R"({"a": 1, "b": 2, "a": 3})", "duplicate field `a`"},
        Refused{"duplicate key in nested object", R"({"a": {"x": 1, "x": 1}})",
                "duplicate field `x`"},
        Refused{"duplicate key in a large object",
                "{" +
                    [] {
                      std::string members;
                      for (int i = 0; i < 40; ++i) members += "\"k" + std::to_string(i) + "\": 0, ";
                      return members;
                    }() +
                    "\"k7\": 1}",
                "duplicate field `k7`"},
        Refused{"trailing object", "{} {}", "syntax error"},
        Refused{"trailing text", "[1] x", "syntax error"},
        Refused{"empty text", "", "syntax error"},
        Refused{"only white space", " \n\r\t\n", "syntax error"},
        Refused{"ill-formed utf-8 in a string", "[\"a\xFF\"]", "ill-formed UTF-8"},
        Refused{"raw control character in a string", "[\"a\x01\"]", "control character"},
        Refused{"number overflowing a double", "[1e400]", "number overflow"},
        Refused{"comment", "// note\n{}", "syntax error"},
        Refused{"too deep", std::string(600, '[') + std::string(600, ']'), "nested deeper"},
        Refused{"form feed as white space", "\f{}", "syntax error"}),
    [](const auto& info) {
      std::string name(info.param.name);
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST(StrictReader, KeepsIntegersExactAndKeyOrder) {
  auto value = parse_strict(
      "\r\n\t {\"z\": 18446744073709551615, \"a\": -9223372036854775808, \"m\": 1.5} \n");
  ASSERT_TRUE(value.has_value()) << value.error().text();
  EXPECT_TRUE((*value)["z"].is_number_unsigned());
  EXPECT_EQ((*value)["z"].get<std::uint64_t>(), 18446744073709551615ull);
  EXPECT_EQ((*value)["a"].get<std::int64_t>(), INT64_MIN);
  EXPECT_TRUE((*value)["m"].is_number_float());
  std::vector<std::string> keys;
  for (auto it = value->begin(); it != value->end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"z", "a", "m"}));
}

TEST(StrictReader, IntegersOutsideBothRangesBecomeFloatingPoint) {
  auto value = parse_strict("[18446744073709551616, -9223372036854775809]");
  ASSERT_TRUE(value.has_value());
  EXPECT_TRUE((*value)[0].is_number_float());
  EXPECT_TRUE((*value)[1].is_number_float());
}

TEST(StrictReader, AcceptsNestingUpToTheLimit) {
  const std::string deep = std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']');
  EXPECT_TRUE(parse_strict(deep).has_value());
  const std::string deeper = std::string(kMaxDepth + 1, '[') + std::string(kMaxDepth + 1, ']');
  EXPECT_FALSE(parse_strict(deeper).has_value());
}

TEST(StrictReader, HandsOutTheStreamedMembersElementsAsEachIsRead) {
  std::vector<std::string> taken;
  const StreamedMember calls{"calls", [&taken](Value&& element) -> Status {
                               if (element.is_object() && element.contains("bad")) {
                                 return record_error("a bad call");
                               }
                               taken.push_back(element.dump());
                               return {};
                             }};
  // Only the root object's own member streams; the same key deeper down stays in the value.
  auto value = parse_strict(
      R"({"a": 1, "calls": [{"x": [1, [2]], "calls": [3]}, 4, [], "s"], "b": {"calls": [5]}})",
      calls);
  ASSERT_TRUE(value.has_value()) << value.error().text();
  EXPECT_EQ(taken, (std::vector<std::string>{R"({"x":[1,[2]],"calls":[3]})", "4", "[]", R"("s")"}));
  EXPECT_EQ(value->dump(), R"({"a":1,"calls":[],"b":{"calls":[5]}})");

  // A root array, or a member of another type, is read as usual.
  taken.clear();
  EXPECT_EQ(parse_strict(R"([{"calls": [1]}])", calls)->dump(), R"([{"calls":[1]}])");
  EXPECT_EQ(parse_strict(R"({"calls": {"x": [1]}})", calls)->dump(), R"({"calls":{"x":[1]}})");
  EXPECT_TRUE(taken.empty());

  // An element the taker refuses ends the read with a path to it; a syntax fault later still
  // refuses the whole text.
  auto refused = parse_strict(R"({"calls": [1, {"bad": true}, 2]})", calls);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, Error::Kind::Record);
  EXPECT_EQ(refused.error().text(), "a bad call at calls[1]");
  auto cut = parse_strict(R"({"calls": [1, 2], "b": )", calls);
  ASSERT_FALSE(cut.has_value());
  EXPECT_EQ(cut.error().kind, Error::Kind::Syntax);
}

TEST(TextWriter, WithASinkHandsOutTheSameTextInPieces) {
  const auto write_rows = [](TextWriter& w) {
    w.begin_array();
    for (int row = 0; row < 20000; ++row) {
      w.begin_object();
      w.member("n", std::int64_t{row});
      w.member("text", "a line of some length to fill the pieces");
      w.end_object();
    }
    w.end_array();
  };
  TextWriter whole(2);
  write_rows(whole);
  const std::string expected = whole.take();

  std::string joined;
  std::size_t pieces = 0, largest = 0;
  TextWriter sunk(2, [&](std::string_view piece) {
    joined.append(piece);
    ++pieces;
    largest = std::max(largest, piece.size());
    return true;
  });
  write_rows(sunk);
  EXPECT_TRUE(sunk.finish());
  EXPECT_EQ(joined, expected);
  EXPECT_GT(pieces, 1u);
  EXPECT_LT(largest, 2 * TextWriter::kSinkPiece);

  // A sink that fails once is asked for nothing more, and the writer says so.
  std::size_t asked = 0;
  TextWriter failing(2, [&](std::string_view) { return ++asked > 1; });
  write_rows(failing);
  EXPECT_FALSE(failing.finish());
  EXPECT_EQ(asked, 1u);
}

TEST(TextWriter, EscapesOnlyQuotesBackslashesAndControlCharacters) {
  TextWriter w(2);
  w.begin_object();
  w.member("s", "q\" b\\ /\b\t\n\f\r\x01\x1f\x7f é ☃ 🙂");
  w.key("e");
  w.begin_array();
  w.end_array();
  w.key("o");
  w.begin_object();
  w.end_object();
  w.key("n");
  w.begin_array();
  w.value(std::int64_t{-1});
  w.null();
  w.end_array();
  w.end_object();
  EXPECT_EQ(w.take(),
            "{\n  \"s\": \"q\\\" b\\\\ /\\b\\t\\n\\f\\r\\u0001\\u001f\x7f é ☃ 🙂\",\n"
            "  \"e\": [],\n  \"o\": {},\n  \"n\": [\n    -1,\n    null\n  ]\n}");
}

TEST(TextWriter, ReplacesIllFormedUtf8InsteadOfFailing) {
  struct Row {
    std::string_view in;
    std::string_view out;
  };
  const Row rows[] = {
      {"a\xFF"
       "b",
       "\"a\xEF\xBF\xBD"
       "b\""},                                                       // stray byte
      {"a\xC3", "\"a\xEF\xBF\xBD\""},                                // cut sequence
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                  // overlong "/"
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // surrogate
      {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const Row& row : rows) {
    std::string out;
    append_string(out, row.in);
    EXPECT_EQ(out, row.out);
    // What the writer gives is always readable again.
    EXPECT_TRUE(parse_strict("[" + out + "]").has_value());
  }
}

}  // namespace
}  // namespace orvix_core::json
