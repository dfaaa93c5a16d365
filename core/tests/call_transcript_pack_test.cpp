// Cutting a transcript into lines messages: the size rule at its edges, and nothing lost or
// reordered on the way.
#include "core/call/transcript_pack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvix_core::call {
namespace {

// Builds transcript lines of an exact serialised size, packs them and checks where the cuts fall.
// Sizes come from the real line serialiser, so the cases hold whatever the fixed fields cost.
// Payloads are then parsed back, and the collected lines must equal the input.
std::size_t length_of(const TranscriptLine& line) {
  std::string one;
  serialize_transcript_line(line, one);
  return one.size();
}

// A line whose own serialised object is exactly `length` bytes.
TranscriptLine line_of_length(std::uint64_t id, std::size_t length) {
  TranscriptLine line{id, "s", 0, "", true, std::nullopt};
  const std::size_t bare = length_of(line);
  // With text still empty, bare covers all the rest, the digits of id included, and each 'a' adds
  // one byte since JSON does not escape it. length must be at least bare, or the unsigned
  // subtraction wraps.
  line.text.assign(length - bare, 'a');
  EXPECT_EQ(length_of(line), length);
  return line;
}

TEST(CallTranscriptPack, RunsFollowTheSizeRule) {
  struct Case {
    const char* name;
    std::vector<std::size_t> lengths;
    std::vector<std::size_t> run_sizes;
  };
  // 27 + (6985 + 1) + (6986 + 1) is exactly 14,000: the two still share a message.
  const Case cases[] = {
      {"nothing to send", {}, {}},
      {"one short line", {60}, {1}},
      {"budget met exactly", {6985, 6986}, {2}},
      {"one byte over", {6985, 6987}, {1, 1}},
      {"a long line travels alone", {60, 20000, 60, 60}, {1, 1, 2}},
      {"a long line first", {20000, 60}, {1, 1}},
      {"many small lines", std::vector<std::size_t>(500, 100), {138, 138, 138, 86}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TranscriptLine> lines;
    for (std::size_t i = 0; i < c.lengths.size(); ++i) {
      lines.push_back(line_of_length(i + 1, c.lengths[i]));
    }
    // A 100-byte line costs 101 with its comma: 27 + 138 * 101 = 13,965 fits and a 139th would
    // make 14,066, so 500 lines give 138, 138, 138 and 86.
    const auto payloads = pack_transcript_lines(lines);
    ASSERT_EQ(payloads.size(), c.run_sizes.size());
    std::vector<TranscriptLine> read_back;
    for (std::size_t i = 0; i < payloads.size(); ++i) {
      auto message = deserialize_transcript_message(payloads[i]);
      ASSERT_TRUE(message) << message.error().text;
      const auto& run = std::get<TranscriptMessage::Lines>(message->kind).lines;
      EXPECT_EQ(run.size(), c.run_sizes[i]) << "message " << i;
      // A line on its own may exceed the limit, as the 20,000-byte one does, because lines are not
      // split.
      if (run.size() > 1) EXPECT_LE(payloads[i].size(), 13'999u) << "message " << i;
      EXPECT_EQ(serialize_transcript_message(*message), payloads[i]);
      read_back.insert(read_back.end(), run.begin(), run.end());
    }
    EXPECT_EQ(read_back, lines) << "every line once, in order";
  }
}

TEST(CallTranscriptPack, AFullMessageIsExactly13999Bytes) {
  const std::vector<TranscriptLine> lines{line_of_length(1, 6985), line_of_length(2, 6986)};
  const auto payloads = pack_transcript_lines(lines);
  ASSERT_EQ(payloads.size(), 1u);
  // One less than the 14,000 budget, which counts a comma for the last line too: 27 + 6985 + 1 +
  // 6986.
  EXPECT_EQ(payloads[0].size(), 13'999u);
  EXPECT_TRUE(payloads[0].starts_with(R"({"type":"lines","lines":[{"id":1,)"));
}

}  // namespace
}  // namespace orvix_core::call
