/*
 * Checks how call history items are read from and written to JSON, and how finished calls enter
 * the history list, receive summaries and transcripts, and follow a room that is kept. The JSON
 * tests send text through parse_item, which runs the strict parser and then the record rules, so a
 * refusal can come from either step and is told apart by its error kind. The list tests build
 * small vectors with call and change them in place. A call is addressed by room, start and end
 * time, because room and start alone can repeat.
 */
#include "core/store/history_json.h"
#include "core/store/history_list.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/json/record_text.h"
#include "core/json/strict_reader.h"

namespace orvix_core::store {
namespace {

// Both steps report through the same error type, so the parser's error is handed on unchanged and
// a caller can tell a syntax slip from a broken record rule by kind.
json::Result<HistoryItem> parse_item(std::string_view text) {
  auto value = json::parse_strict(text);
  if (!value) return std::unexpected(value.error());
  return deserialize_history_item(*value);
}

// Holds members without braces so that more can be appended. The required people key is left out
// on purpose: a text built from this alone is refused, and every other use has to supply it.
constexpr std::string_view kBase =
    R"("room_id": "r", "room_name": "R", "one_time": false, "started": 5, "duration_secs": 1)";

// The comma goes in only when something follows, since a trailing comma is not valid JSON and
// would be refused for its syntax rather than for the record under test.
std::string item_with(std::string_view extra) {
  return "{" + std::string(kBase) + (extra.empty() ? "" : ", ") + std::string(extra) + "}";
}

struct Refused {
  std::string_view name;
  std::string text;
};

class HistoryItemRefuses : public testing::TestWithParam<Refused> {};

TEST_P(HistoryItemRefuses, TheWholeItem) {
  auto item = parse_item(GetParam().text);
  // Stops the test here when the item was accepted, because error() may be read only when there is
  // no value.
  ASSERT_FALSE(item.has_value()) << GetParam().name;
  // Refused by the record rules, not by a slip in the fixture's syntax.
  EXPECT_EQ(item.error().kind, json::Error::Kind::Record) << item.error().text();
}

// Each text parses as JSON and breaks one record rule. 18446744073709551616 is one more than the
// largest 64-bit unsigned value, and 1e3 is refused for its form although it equals 1000. Null is
// refused for transcript and ended_ms even though both keys may be absent. The six positional
// values end at duration_secs, just before the required people.
INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryItemRefuses,
    testing::Values(
        Refused{"no people", "{" + std::string(kBase) + "}"},
        Refused{"event kind in other case",
                item_with(R"("people": [], "events": [{"at": 1, "who": "a", "what": "Joined"}])")},
        Refused{"unknown event kind",
                item_with(R"("people": [], "events": [{"at": 1, "who": "a", "what": "waved"}])")},
        Refused{"negative event time",
                item_with(R"("people": [], "events": [{"at": -1, "who": "a", "what": "left"}])")},
        Refused{"started as a string", R"({"room_id": "r", "room_name": "R", "one_time": false,
                 "started": "5", "duration_secs": 1, "people": []})"},
        Refused{"null transcript", item_with(R"("people": [], "transcript": null)")},
        Refused{"null ended_ms", item_with(R"("people": [], "ended_ms": null)")},
        Refused{"unsigned out of range",
                item_with(R"("people": [], "ended_ms": 18446744073709551616)")},
        Refused{"exponent form", item_with(R"("people": [], "ended_ms": 1e3)")},
        Refused{"summary without made",
                item_with(R"("people": [], "summary": {"text": "t", "by": "b", "model": "m"})")},
        Refused{"traffic without received bytes",
                item_with(R"("people": [], "traffic": [{"sent_bytes": 1}])")},
        Refused{"positional form of six values", R"(["r", "R", false, 5, 0, 1])"}),
    [](const auto& info) {
      // GoogleTest allows only letters, digits and underscores in these names, so "no people"
      // becomes no_people. Two cases must not end up with the same name after the replacement.
      std::string name(info.param.name);
      // The cast matters because std::isalnum is undefined for negative values, which a plain char
      // can hold.
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST(HistoryItemJson, AbsentValuesTakeTheirDefaults) {
  // Mixes missing keys, such as ended_ms and mine, with explicit nulls for the optional summary,
  // traffic_principal and room_sid. Both leave the default value, and the unknown key is skipped.
  auto item = parse_item(item_with(R"("people": ["a"], "summary": null,
      "traffic_principal": null, "recordings": [{"path": "/p", "at": 2, "duration_secs": 3}],
      "events": [{"at": 1, "who": "a", "what": {"stepped_away": null}}],
      "traffic": [{"room_sid": null, "sent_bytes": 1, "received_bytes": 2}],
      "transcript": [{"at_ms": -1500, "who": "a", "text": "t"}], "unknown": [1])"));
  ASSERT_TRUE(item.has_value()) << item.error().text();
  EXPECT_EQ(item->ended_ms, 0u);
  EXPECT_FALSE(item->traffic_principal.has_value());
  EXPECT_FALSE(item->summary.has_value());
  // An event kind may also be written as an object whose single key is the kind and whose value is
  // null.
  EXPECT_EQ(item->events[0].what, CallEventKind::SteppedAway);
  EXPECT_FALSE(item->traffic[0].room_sid.has_value());
  EXPECT_FALSE(item->transcript[0].mine);
  // Transcript times are signed and may lie before zero, whereas an event time of -1 is refused.
  EXPECT_EQ(item->transcript[0].at_ms, -1500);
  const RecordingFile& recording = item->recordings[0];
  EXPECT_FALSE(recording.screen);
  EXPECT_FALSE(recording.at_ms.has_value());
  // Without at_ms the start is taken from the whole seconds in at, so 2 gives 2000.
  EXPECT_EQ(recording.start_ms(), 2000);
}

TEST(HistoryItemJson, PositionalFormOfTheFirstSevenValues) {
  // Values follow the field order, in which ended_ms stands before duration_secs: 9 is the end and
  // 1 the duration. The seventh value is people, and the fields after it stay empty.
  auto item = parse_item(R"(["r", "R", true, 5, 9, 1, ["a"]])");
  ASSERT_TRUE(item.has_value()) << item.error().text();
  EXPECT_TRUE(item->one_time);
  EXPECT_EQ(item->ended_ms, 9u);
  EXPECT_EQ(item->people, std::vector<std::string>{"a"});
  EXPECT_TRUE(item->traffic.empty() && item->events.empty() && item->transcript.empty());
}

TEST(HistoryItemJson, LeavesOutAbsentPrincipalAndEmptyTrafficButWritesNullSummary) {
  HistoryItem item;
  item.room_id = "r";
  item.traffic = {{std::nullopt, 1, 2}};
  const std::string with_segment = json::to_text(item);
  // The whole text is compared, which fixes the key order too. The traffic segment has no room_sid
  // key because the value is unset.
  EXPECT_EQ(with_segment,
            R"({"room_id":"r","room_name":"","one_time":false,"started":0,"ended_ms":0,)"
            R"("duration_secs":0,"people":[],"traffic":[{"sent_bytes":1,"received_bytes":2}],)"
            R"("events":[],"recordings":[],"transcript":[],"summary":null})");
  item.traffic.clear();
  const std::string without = json::to_text(item);
  // This search covers the traffic_principal key as well, since that name contains the same word.
  EXPECT_EQ(without.find("traffic"), std::string::npos);
  auto back = parse_item(without);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, item);
}

// Start and end are set independently so that two calls can share a start and differ only in their
// end.
HistoryItem call(std::string room, std::uint64_t started, std::uint64_t ended_ms) {
  HistoryItem item;
  item.room_id = std::move(room);
  item.started = started;
  item.ended_ms = ended_ms;
  return item;
}

TEST(HistoryList, InsertionPutsNewestFirstAndCutsTo200) {
  std::vector<HistoryItem> history;
  for (std::uint64_t i = 0; i < 250; ++i) history.push_back(call("r", i, i));
  // A list read longer than the limit keeps its items until the next insertion.
  insert_finished_call(history, call("new", 1, 1));
  ASSERT_EQ(history.size(), kMaxHistoryItems);
  EXPECT_EQ(history.front().room_id, "new");
  // The new call takes one of the 200 places, leaving 199 for the old ones: starts 0 to 198 stay
  // and 199 to 249 fall off the end. Insertion does not sort, it puts the call in front and cuts
  // the tail.
  EXPECT_EQ(history.back().started, 198u);
}

TEST(HistoryList, AttachmentsFindTheirCallWhenRoomAndStartAreShared) {
  // Two calls of one room that never connected: both started 0.
  std::vector<HistoryItem> history = {call("r", 0, 2000), call("r", 0, 1000)};
  Summary summary{"s", "me", "m", std::nullopt, 7};

  // Room and start match both calls, so the end time 1000 has to pass over the first and select
  // the second.
  EXPECT_TRUE(store_call_summary(history, {"r", 0, 1000}, summary));
  EXPECT_FALSE(history[0].summary.has_value());
  EXPECT_EQ(history[1].summary, summary);

  EXPECT_TRUE(store_call_transcript(history, {"r", 0, 1000}, {{1, "a", false, "x"}}));
  EXPECT_TRUE(history[0].transcript.empty());
  // A transcript is attached once: the lines already there stay.
  EXPECT_FALSE(store_call_transcript(history, {"r", 0, 1000}, {{2, "b", false, "y"}}));
  EXPECT_EQ(history[1].transcript[0].text, "x");

  // Without an end time the newest call of the pair is meant.
  Summary other{"t", "me", "m", "high", 8};
  EXPECT_TRUE(store_call_summary(history, {"r", 0, 0}, other));
  EXPECT_EQ(history[0].summary, other);
  // A summary replaces an earlier one; an unknown call changes nothing.
  EXPECT_TRUE(store_call_summary(history, {"r", 0, 1000}, other));
  EXPECT_EQ(history[1].summary, other);
  // An end of 3000 matches neither call. Only an end of 0 is taken as not given.
  EXPECT_FALSE(store_call_summary(history, {"r", 0, 3000}, summary));
  EXPECT_FALSE(store_call_transcript(history, {"q", 0, 0}, {}));
}

TEST(HistoryList, KeptRoomRenamesItsPastCalls) {
  std::vector<HistoryItem> history = {call("r", 1, 1), call("q", 2, 2), call("r", 3, 3)};
  for (auto& item : history) item.one_time = true;
  // Both calls of room r lose one_time and take the new name, while the call of q between them
  // stays as it was. The result is false when the list has no call of the room.
  EXPECT_TRUE(mark_room_kept(history, "r", "Standup"));
  EXPECT_FALSE(history[0].one_time);
  EXPECT_EQ(history[2].room_name, "Standup");
  EXPECT_TRUE(history[1].one_time);
  EXPECT_FALSE(mark_room_kept(history, "none", "x"));
}

}  // namespace
}  // namespace orvix_core::store
