// The call's kept transcript: which received lines change it, which reach the desktop, and its
// bound.
#include "core/call/received_lines.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvix_core::call {
namespace {

// Builds a line whose time follows from its id, so id 5 is at 5000 ms. With `by` left out the line
// belongs to whoever sends it.
TranscriptLine line(std::uint64_t id, std::string text, bool done = true,
                    std::optional<std::string> by = std::nullopt) {
  return {.id = id,
          .speaker = "m2",
          .at_ms = id * 1000,
          .text = std::move(text),
          .done = done,
          .by = std::move(by)};
}

// What the desktop should be told about one line. It has no author field, because the test checks
// for each reported line that some author is named.
struct Reported {
  std::uint64_t id;
  std::string text;
  bool relayed;
};

// What should remain in the call's transcript. `relayed` matters after the merge too: it marks a
// copy that the author's own may still replace.
struct Kept {
  std::uint64_t id;
  std::string by;
  std::string text;
  bool relayed;
};

// One scenario: messages merged in order into the same transcript, with the state expected at the
// end.
struct MergeCase {
  const char* name;
  // Earlier messages (sender, lines) merged first, then the last one whose report is checked.
  std::vector<std::pair<std::string, std::vector<TranscriptLine>>> messages;
  std::vector<Reported> reported;
  std::vector<Kept> kept;
};

class MergeReceivedLines : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeReceivedLines, KeepsAndReports) {
  const MergeCase& c = GetParam();
  KeptLines kept;
  KeptLines last;
  // `kept` builds up over all the messages, while `last` is overwritten each time and ends up with
  // the report of the final message only. Expected reports of earlier messages are therefore not
  // listed in the cases.
  for (const auto& [sender, lines] : c.messages) last = merge_received_lines(kept, sender, lines);

  // Has to stop the test on a mismatch, because the loop indexes both lists with the same `i`.
  ASSERT_EQ(last.size(), c.reported.size());
  for (std::size_t i = 0; i < last.size(); ++i) {
    EXPECT_EQ(last[i].first.id, c.reported[i].id) << i;
    EXPECT_EQ(last[i].first.text, c.reported[i].text) << i;
    EXPECT_EQ(last[i].second, c.reported[i].relayed) << i;
    EXPECT_TRUE(last[i].first.by.has_value()) << "a reported line always names its author";
  }
  ASSERT_EQ(kept.size(), c.kept.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(kept[i].first.id, c.kept[i].id) << i;
    // An optional compared with a string is equal only when it holds that text, so this also
    // checks that a missing author was filled in with the sender.
    EXPECT_EQ(kept[i].first.by, c.kept[i].by) << i;
    EXPECT_EQ(kept[i].first.text, c.kept[i].text) << i;
    EXPECT_EQ(kept[i].second, c.kept[i].relayed) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MergeReceivedLines,
    ::testing::Values(MergeCase{"OwnLinesAreKeptUnfinishedOnlyPassedOn",
                                {{"a", {line(1, "hel", false), line(1, "hello"), line(2, "")}}},
                                {{1, "hel", false}, {1, "hello", false}, {2, "", false}},
                                {{1, "a", "hello", false}}},
                      MergeCase{"TheAuthorsNewCopyIsPassedOnButChangesNothing",
                                {{"a", {line(1, "hello")}}, {"a", {line(1, "hullo")}}},
                                {{1, "hullo", false}},
                                {{1, "a", "hello", false}}},
                      MergeCase{"ARelayedLineIsKeptProvisionally",
                                {{"b", {line(1, "hi", true, "a"), line(2, "x", false, "a")}}},
                                {{1, "hi", true}},
                                {{1, "a", "hi", true}}},
                      MergeCase{"ARelayedCopyNeverOverridesTheAuthors",
                                {{"a", {line(1, "mine")}}, {"b", {line(1, "forged", true, "a")}}},
                                {},
                                {{1, "a", "mine", false}}},
                      MergeCase{"TheAuthorsCopyReplacesARelayedOneInPlace",
                                {{"b", {line(1, "hi", true, "a"), line(5, "other", true, "c")}},
                                 {"a", {line(1, "hi there")}}},
                                {{1, "hi there", false}},
                                {{1, "a", "hi there", false}, {5, "c", "other", true}}},
                      MergeCase{"AnEmptyTextFromTheAuthorWithdrawsARelayedCopy",
                                {{"b", {line(1, "hi", true, "a"), line(5, "other", true, "c")}},
                                 {"a", {line(1, "")}}},
                                {{1, "", false}},
                                {{5, "c", "other", true}}},
                      MergeCase{"TheSameIdFromTwoAuthorsIsTwoLines",
                                {{"a", {line(1, "from a")}}, {"c", {line(1, "from c")}}},
                                {{1, "from c", false}},
                                {{1, "a", "from a", false}, {1, "c", "from c", false}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The bound limits what is kept, not what is reported. With five lines too many, ids 0 to 4 are
// dropped and the list runs from 5 to `kMaxTranscriptLines` + 4.
TEST(KeptTranscript, StaysWithinItsBoundDroppingTheOldestLines) {
  KeptLines kept;
  std::vector<TranscriptLine> flood;
  // The text must not be empty, since an empty line is reported but never kept and would not fill
  // the transcript.
  for (std::uint64_t id = 0; id < kMaxTranscriptLines + 5; ++id) flood.push_back(line(id, "w"));
  const auto reported = merge_received_lines(kept, "a", flood);

  EXPECT_EQ(reported.size(), kMaxTranscriptLines + 5) << "the desktop still sees every line";
  ASSERT_EQ(kept.size(), kMaxTranscriptLines);
  EXPECT_EQ(kept.front().first.id, 5u);
  EXPECT_EQ(kept.back().first.id, kMaxTranscriptLines + 4);

  // A line still kept is still known: its author's second copy changes nothing.
  EXPECT_FALSE(
      keep_transcript_line(kept, line(kMaxTranscriptLines + 4, "again", true, "a"), false));
}

}  // namespace
}  // namespace orvix_core::call
