// Clusters, UTF-16 units and the editing step of a text field.

#include "platform/kit/text/text_edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kit::ByteRange;

// e + combining acute, a family emoji of three people joined by ZWJs, a flag of two regional
// indicators, Hebrew (right to left, kept in logical order), and ASCII.
const std::string kAcute = "e\u0301";                                      // 3 bytes
const std::string kFamily = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // 18 bytes
const std::string kFlag = "\U0001F1E9\U0001F1EA";                          // 8 bytes
const std::string kHebrew = "\u05E9\u05DC";                                // 2 clusters, 4 bytes

TEST(TextEditTest, ClusterBoundariesStepOverWholeClusters) {
  const std::string text = "a" + kAcute + kFamily + kFlag + kHebrew;
  // Cluster starts: a=0, é=1, family=4, flag=22, shin=30, lamed=32, end=34.
  const std::vector<std::size_t> starts = {0, 1, 4, 22, 30, 32, 34};
  ASSERT_EQ(text.size(), 34u);
  for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(kit::next_grapheme_boundary(text, starts[i]), starts[i + 1]);
    EXPECT_EQ(kit::previous_grapheme_boundary(text, starts[i + 1]), starts[i]);
  }
  EXPECT_EQ(kit::previous_grapheme_boundary(text, 0), 0u);
  EXPECT_EQ(kit::next_grapheme_boundary(text, 34), 34u);
  // Inside a cluster: the moves go to the neighbouring starts, a snap to the cluster's own start.
  EXPECT_EQ(kit::next_grapheme_boundary(text, 10), 22u);
  EXPECT_EQ(kit::previous_grapheme_boundary(text, 10), 4u);
  EXPECT_EQ(kit::snap_to_grapheme(text, 10), 4u);
  EXPECT_EQ(kit::snap_to_grapheme(text, 2), 1u);
  EXPECT_EQ(kit::snap_to_grapheme(text, 22), 22u);
  EXPECT_EQ(kit::snap_to_grapheme(text, 999), 34u);
  EXPECT_EQ(kit::snap_to_char(text, 2), 2u) << "the accent is a character of its own";
  EXPECT_EQ(kit::snap_to_char(text, 5), 4u);
}

TEST(TextEditTest, Utf16ConversionsCountSurrogatePairsAsTwo) {
  const std::string text = "a\u00E9\U0001F600b";  // 1 + 2 + 4 + 1 bytes; 1 + 1 + 2 + 1 units
  struct Row {
    std::size_t bytes, units;
  };
  for (const Row& row : std::vector<Row>{{0, 0}, {1, 1}, {3, 2}, {7, 4}, {8, 5}}) {
    SCOPED_TRACE(row.bytes);
    EXPECT_EQ(kit::offset_to_utf16(text, row.bytes), row.units);
    EXPECT_EQ(kit::offset_from_utf16(text, row.units), row.bytes);
  }
  EXPECT_EQ(kit::offset_from_utf16(text, 3), 7u) << "between the halves of a pair: after it";
  EXPECT_EQ(kit::offset_to_utf16(text, 2), 2u) << "inside a character: the whole counts";
  EXPECT_EQ(kit::offset_from_utf16(text, 99), text.size());
  EXPECT_EQ(kit::utf16_length(text), 5u);
}

TEST(TextEditTest, EditingStepKeepsTheLimitAndTheSecretFilter) {
  struct Row {
    const char* name;
    std::string content;
    ByteRange range;
    std::string text;
    kit::EditLimits limits;
    std::string expected;
    std::size_t inserted;
  };
  const std::vector<Row> rows = {
      {"plain insert", "ac", {1, 1}, "b", {}, "abc", 1},
      {"full field takes nothing", "abcd", {4, 4}, "x", {.max_chars = 4}, "abcd", 0},
      {"over a selection one short of full", "abcd", {1, 2}, "xyz", {.max_chars = 5}, "axycd", 2},
      {"the range goes even when nothing fits", "abcd", {1, 3}, "xyz", {.max_chars = 1}, "ad", 0},
      {"characters, not bytes, count",
       "\u00E9\u00E9",
       {2, 2},
       "\u00E9\u00E9",
       {.max_chars = 3},
       "\u00E9\u00E9\u00E9",
       2},
      {"masked skips space and euro without counting",
       "",
       {0, 0},
       "a b\u20ACc",
       {.max_chars = 3, .masked = true},
       "abc",
       3},
      {"deleting with an empty text", "abc", {0, 2}, "", {}, "c", 0},
      {"right-to-left text stays in logical order", "", {0, 0}, kHebrew, {}, kHebrew, 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto result = kit::edit_text(row.content, row.range, row.text, row.limits);
    EXPECT_EQ(result.content, row.expected);
    EXPECT_EQ(result.inserted, row.inserted);
  }
}

}  // namespace
