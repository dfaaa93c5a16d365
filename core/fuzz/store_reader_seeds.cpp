// Seeds of the store fuzz target for the mutation driver: well-formed stores made with our
// writer, and the record forms the reader takes besides objects.
#include <string>
#include <string_view>
#include <vector>

#include "core/store/store_json.h"

// The first seed fills nearly each part of a store, so mutations start from text that already
// reaches deep into the reader.
std::vector<std::string> fuzz_seeds() {
  using namespace orvix_core::store;
  Store rich;
  // Quotes and a non-ASCII letter make the writer's escaping and UTF-8 output part of the seed.
  rich.name = "Zoë \"Z\"";
  SavedRoom room;
  room.id = "r1";
  room.name = "Café";
  room.kind = RoomKind::Direct;
  room.expires = -1;
  room.people = 3;
  rich.rooms.push_back(room);
  rich.rooms_principal = "p";
  rich.bookmarks["p"]["r1"] = "Mine";
  rich.hidden_rooms["p"] = {"x", "y"};
  HistoryItem item;
  item.room_id = "r1";
  item.started = 1700000000;
  item.people = {"Ann"};
  // The count is 2^64 - 1, the largest unsigned 64-bit value, which a detour through double or a
  // signed type would lose.
  item.traffic = {{"RM", 1, 18446744073709551615ull}, {std::nullopt, 0, 2}};
  item.traffic_principal = "p";
  item.events = {{3, "Ann", CallEventKind::SteppedAway}};
  item.recordings = {{"/r/a.m4a", 1, 2, true, -5, "/r/a voices"}};
  // A negative start and control characters, which JSON strings may hold only in escaped form.
  item.transcript = {{-1500, "Ann", true, "hi\n\t\x01"}};
  item.summary = Summary{"s", "b", "m", std::nullopt, 9};
  rich.history = {item, HistoryItem{}};
  rich.transcription.language = "en";
  rich.recording.folder = "/v";
  rich.summaries.providers = {{"openai", "", {{1, "gpt", "high"}}}};
  rich.summaries.summarizer = 1;
  return {
      write_store(rich), write_store(Store{}),
      R"([null, [["i", "a", "A"]], "p", {}, {"p": []}, [["r", "R", false, 0, 0, 0, []]]])",
      R"({"history": [], "rooms": [], "call": {"hold_to_talk": false}, "x": [1.5, {"k": null}]})"};
}

std::string_view fuzz_alphabet() {
  // Includes the two UTF-8 bytes of é and 0xFF, which no valid UTF-8 contains.
  static constexpr char kSignificant[] = "{}[]\",:\\0123456789-.eE tfnul\xC3\xA9\xFF";
  // The length leaves out the terminating zero; static storage keeps the view valid after the
  // return.
  return {kSignificant, sizeof kSignificant - 1};
}
