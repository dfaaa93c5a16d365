/*
 * Checks how settings sections are read from and written to JSON, and what a whole store does with
 * a section it cannot read. Single sections go through a small helper that parses the text and
 * fills a record, while whole stores go through read_store. The writing tests compare the exact
 * text and then read it back to compare records.
 */
#include "core/store/settings_json.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/json/record_text.h"
#include "core/json/strict_reader.h"
#include "core/store/store_json.h"

namespace orvix_core::store {
namespace {

// Parser and reader failures leave through the same Result, so a caller handles one kind of error.
// The record is default-built and then filled by read; if read refuses, the record is dropped and
// only the error is returned.
template <class T>
json::Result<T> parse_section(std::string_view text) {
  auto value = json::parse_strict(text);
  if (!value) return std::unexpected(value.error());
  T out;
  if (auto status = read(*value, out); !status) return std::unexpected(status.error());
  return out;
}

// The call flags are spelled out, so a changed default shows up here. The next three sections are
// compared with a default-built record, which ties the reader's defaults to those of the type. A
// provider cannot be read from {} because its id is required.
TEST(Settings, EmptySectionsReadAsTheirDefaults) {
  EXPECT_EQ(parse_section<CallSettings>("{}").value(), (CallSettings{true, true, true, false, {}, {}, {}}));
  EXPECT_EQ(parse_section<RecordingSettings>("{}").value(), RecordingSettings{});
  EXPECT_EQ(parse_section<TranscriptionSettings>("{}").value(), TranscriptionSettings{});
  EXPECT_EQ(parse_section<SummarySettings>("{}").value(), SummarySettings{});
  EXPECT_EQ(parse_section<ConnectedProvider>(R"({"id": "openai"})").value(),
            (ConnectedProvider{"openai", "", {}}));
}

// One refused section makes read_store return an error for the entire text, even though the rooms
// and history beside it are well formed.
TEST(Settings, StoreFallsBackWhenASectionIsRefused) {
  struct Row {
    std::string_view what;
    std::string_view sections;
    bool accepted;
  };
  // The array [false, false] is accepted although it covers only the first members of the call
  // section. Null depends on the member: the recording folder takes it, hold_to_talk does not.
  // Model setup ids have to be whole and not negative.
  const Row rows[] = {
      {"null folder and language",
       R"("recording": {"folder": null}, "transcription": {"language": null})", true},
      {"unknown key inside a section", R"("call": {"newer": {"a": 1}, "bubble_each": true})", true},
      {"array form of a section", R"("call": [false, false])", true},
      {"null hold to talk", R"("call": {"hold_to_talk": null})", false},
      {"null section", R"("call": null)", false},
      {"provider without id", R"("summaries": {"providers": [{"base_url": ""}]})", false},
      {"model setup id as a fraction",
       R"("summaries": {"providers": [{"id": "x", "models": [{"id": 1.5, "model": "m"}]}]})",
       false},
      {"model setup id negative",
       R"("summaries": {"providers": [{"id": "x", "models": [{"id": -1, "model": "m"}]}]})", false},
      {"summarizer as a string", R"("summaries": {"summarizer": "1"})", false},
      {"instructions null", R"("summaries": {"instructions": null})", false},
  };
  for (const Row& row : rows) {
    // Rooms and history are the same for each row, so a differing outcome comes from the section
    // alone.
    const std::string text =
        R"({"rooms": [], "history": [{"room_id": "r", "room_name": "R", "one_time": false,
            "started": 1, "duration_secs": 1, "people": []}], )" +
        std::string(row.sections) + "}";
    auto store = read_store(text);
    EXPECT_EQ(store.has_value(), row.accepted)
        << row.what << (store ? "" : ": " + store.error().text());
  }
}

TEST(Settings, WritesEveryKeyInOrder) {
  SummarySettings summaries;
  // 18446744073709551615 is 2^64 - 1, the largest 64-bit unsigned value. A detour through a double
  // would round it to 2^64, and the comparison of digits would fail.
  summaries.providers.push_back(
      {"custom", "http://127.0.0.1:9/v1", {{18446744073709551615ull, "m", std::nullopt}}});
  // Unset members are written as null and empty text as "", so no key is left out.
  EXPECT_EQ(json::to_text(summaries),
            R"({"providers":[{"id":"custom","base_url":"http://127.0.0.1:9/v1","models":)"
            R"([{"id":18446744073709551615,"model":"m","effort":null}]}],"summarizer":null,)"
            R"("instructions":""})");
  auto back = parse_section<SummarySettings>(json::to_text(summaries));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, summaries);
  TranscriptionSettings transcription{"de", std::nullopt, false, true};
  EXPECT_EQ(json::to_text(transcription),
            R"({"language":"de","model":null,"keep_window_closed":false,"accept_asks":true})");
  EXPECT_EQ(parse_section<TranscriptionSettings>(json::to_text(transcription)).value(),
            transcription);
  RecordingSettings recording{true, false, "/v"};
  EXPECT_EQ(parse_section<RecordingSettings>(json::to_text(recording)).value(), recording);
}

}  // namespace
}  // namespace orvix_core::store
