/*
 * Fixes the exact text in which a store is saved and checks that reading the text gives an equal
 * store. Two golden strings, one for a default store and one for the store built by full_store,
 * are used in both directions: as the output expected of write_store and as input for read_store.
 * The remaining tests give read_store partial, positional, unsorted or repeated data, or save
 * paths that are not valid UTF-8, and look at what is defaulted, refused or normalised.
 */
#include "core/store/store_json.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace orvix_core::store {
namespace {

// Indentation is two spaces, empty containers stay on one line and no newline ends the text. An
// unset name or folder is written as null, but an unset microphone, camera or screen_choice has no
// key at all. A change to a default or to the set of saved fields has to be made here as well.
constexpr std::string_view kDefaultStore = R"({
  "name": null,
  "rooms": [],
  "rooms_principal": null,
  "bookmarks": {},
  "hidden_rooms": {},
  "history": [],
  "transcription": {
    "language": null,
    "model": null,
    "keep_window_closed": false,
    "accept_asks": false
  },
  "recording": {
    "screen_first": false,
    "each_voice": false,
    "folder": null
  },
  "call": {
    "hold_to_talk": true,
    "muted_beep": true,
    "caption_line": true,
    "bubble_each": false
  },
  "summaries": {
    "providers": [],
    "summarizer": null,
    "instructions": ""
  }
})";

// Every record kind, with escapes, non-ASCII text, negative and extreme numbers, and the
// history's left-out keys.
constexpr std::string_view kFullStore = R"({
  "name": "Zoë \"Z\" \\ \t",
  "rooms": [
    {
      "icon": "data:image/png;base64,AAA=",
      "id": "r1",
      "name": "Café ☕",
      "kind": "public",
      "owner": "p1",
      "expires": null,
      "people": 4294967295,
      "invited": 0
    },
    {
      "icon": null,
      "id": "r2",
      "name": "quick",
      "kind": "direct",
      "owner": "",
      "expires": -1,
      "people": null,
      "invited": null
    }
  ],
  "rooms_principal": "p1",
  "bookmarks": {
    "p0": {},
    "p1": {
      "r0": "Zero",
      "r1": "Cafe"
    }
  },
  "hidden_rooms": {
    "p1": [
      "x1",
      "x2"
    ]
  },
  "history": [
    {
      "room_id": "r1",
      "room_name": "Café",
      "one_time": false,
      "started": 1700000000,
      "ended_ms": 1700000123456,
      "duration_secs": 123,
      "people": [
        "Ann",
        "Bo"
      ],
      "traffic_principal": "p1",
      "traffic": [
        {
          "room_sid": "RM_1",
          "sent_bytes": 10,
          "received_bytes": 18446744073709551615
        },
        {
          "sent_bytes": 0,
          "received_bytes": 5
        }
      ],
      "events": [
        {
          "at": 0,
          "who": "Ann",
          "what": "joined"
        },
        {
          "at": 65,
          "who": "Bo",
          "what": "came_back"
        }
      ],
      "recordings": [
        {
          "path": "/home/u/Videos/Orvix/call.m4a",
          "at": 3,
          "duration_secs": 60,
          "screen": true,
          "at_ms": 3250,
          "voices": "/home/u/Videos/Orvix/call voices"
        },
        {
          "path": "/r/b.m4a",
          "at": 9,
          "duration_secs": 1,
          "screen": false,
          "at_ms": null,
          "voices": null
        }
      ],
      "transcript": [
        {
          "at_ms": -1500,
          "who": "Ann",
          "mine": false,
          "text": "hi\nthere \u0001 / ünï"
        },
        {
          "at_ms": 9223372036854775807,
          "who": "Me",
          "mine": true,
          "text": "ok"
        }
      ],
      "summary": {
        "text": "Sum",
        "by": "Me",
        "model": "gpt",
        "effort": "high",
        "made": 1700000200
      }
    },
    {
      "room_id": "r2",
      "room_name": "quick",
      "one_time": true,
      "started": 0,
      "ended_ms": 0,
      "duration_secs": 0,
      "people": [],
      "events": [],
      "recordings": [],
      "transcript": [],
      "summary": null
    }
  ],
  "transcription": {
    "language": "en",
    "model": "parakeet",
    "keep_window_closed": true,
    "accept_asks": false
  },
  "recording": {
    "screen_first": true,
    "each_voice": true,
    "folder": "/home/u/Rec"
  },
  "call": {
    "hold_to_talk": true,
    "muted_beep": true,
    "caption_line": true,
    "bubble_each": true,
    "microphone": "alsa_input.usb-Blue_Yeti-00.analog-stereo",
    "camera": "/dev/video2",
    "screen_choice": "5e1d8a47-0c1b-4b5e-9f0e-3c2a7d6b9e10"
  },
  "summaries": {
    "providers": [
      {
        "id": "openai",
        "base_url": "",
        "models": [
          {
            "id": 1700000000000,
            "model": "gpt-4o",
            "effort": "low"
          },
          {
            "id": 1,
            "model": "mini",
            "effort": null
          }
        ]
      },
      {
        "id": "custom",
        "base_url": "http://127.0.0.1:8080/v1",
        "models": []
      }
    ],
    "summarizer": 1700000000000,
    "instructions": "Be brief."
  }
})";

// Builds in memory what kFullStore spells out as text, so the two have to be changed together.
// Maps and sets are filled out of order on purpose, to show that the writer's order does not
// depend on insertion.
Store full_store() {
  Store s;
  // These C++ escapes produce a real quote, backslash and tab, while the raw golden string holds
  // them as JSON escapes. The non-ASCII letter is written as it is, not as an escape.
  s.name = "Zoë \"Z\" \\ \t";
  SavedRoom r1;
  r1.icon = "data:image/png;base64,AAA=";
  r1.id = "r1";
  r1.name = "Café ☕";
  r1.kind = RoomKind::Public;
  r1.owner = "p1";
  // The largest 32-bit unsigned value must come out as a positive number. The 0 in invited differs
  // from the unset count of r2, which is written as null.
  r1.people = 4294967295u;
  r1.invited = 0;
  SavedRoom r2;
  r2.id = "r2";
  r2.name = "quick";
  r2.kind = RoomKind::Direct;
  r2.expires = -1;
  s.rooms = {r1, r2};
  s.rooms_principal = "p1";
  s.bookmarks["p1"]["r1"] = "Cafe";
  s.bookmarks["p1"]["r0"] = "Zero";
  // Indexing alone creates the key with an empty map. It is written as "p0": {} and survives the
  // round trip.
  s.bookmarks["p0"];
  s.hidden_rooms["p1"] = {"x2", "x1"};

  HistoryItem full;
  full.room_id = "r1";
  full.room_name = "Café";
  full.started = 1700000000;
  // The end is in milliseconds and the start in seconds: 1700000000 plus 123 seconds, with 456
  // milliseconds on top.
  full.ended_ms = 1700000123456;
  full.duration_secs = 123;
  full.people = {"Ann", "Bo"};
  full.traffic_principal = "p1";
  // The first received count is the largest 64-bit unsigned value, which would be rounded if it
  // passed through a double. The second segment has no room_sid, so its key is left out rather
  // than written as null.
  full.traffic = {{"RM_1", 10, 18446744073709551615ull}, {std::nullopt, 0, 5}};
  full.events = {{0, "Ann", CallEventKind::Joined}, {65, "Bo", CallEventKind::CameBack}};
  // The second recording has neither at_ms nor voices, and here unset values are written as null,
  // unlike room_sid in the traffic segments.
  full.recordings = {
      {"/home/u/Videos/Orvix/call.m4a", 3, 60, true, 3250, "/home/u/Videos/Orvix/call voices"},
      {"/r/b.m4a", 9, 1, false, std::nullopt, std::nullopt}};
  full.transcript = {{-1500, "Ann", false, "hi\nthere \x01 / ünï"},
                     {9223372036854775807, "Me", true, "ok"}};
  full.summary = Summary{"Sum", "Me", "gpt", "high", 1700000200};
  // The traffic and traffic_principal of this item stay unset, so neither key appears in its text,
  // while the other empty lists are written as [].
  HistoryItem minimal;
  minimal.room_id = "r2";
  minimal.room_name = "quick";
  minimal.one_time = true;
  s.history = {full, minimal};

  // These values are matched to members by position. Swapping two members of the same type would
  // still compile and would show up only in the golden comparison.
  s.transcription = {"en", "parakeet", true, false};
  s.recording = {true, true, "/home/u/Rec"};
  // The other three switches are not set here, so the true values in the golden text come from the
  // defaults.
  s.call.bubble_each = true;
  s.call.microphone = "alsa_input.usb-Blue_Yeti-00.analog-stereo";
  s.call.camera = "/dev/video2";
  s.call.screen_choice = "5e1d8a47-0c1b-4b5e-9f0e-3c2a7d6b9e10";
  s.summaries.providers = {
      {"openai", "", {{1700000000000, "gpt-4o", "low"}, {1, "mini", std::nullopt}}},
      {"custom", "http://127.0.0.1:8080/v1", {}}};
  // This is the id of the first model above, and it does not fit in 32 bits.
  s.summaries.summarizer = 1700000000000;
  s.summaries.instructions = "Be brief.";
  return s;
}

TEST(StoreJson, DefaultStoreGoldenBytes) {
  EXPECT_EQ(write_store(Store{}), kDefaultStore);
  auto read = read_store(kDefaultStore);
  ASSERT_TRUE(read.has_value()) << read.error().text();
  EXPECT_EQ(*read, Store{});
}

TEST(StoreJson, FullStoreGoldenBytesAndRoundTrip) {
  const Store store = full_store();
  EXPECT_EQ(write_store(store), kFullStore);
  auto read = read_store(kFullStore);
  ASSERT_TRUE(read.has_value()) << read.error().text();
  EXPECT_EQ(*read, store);
  // Writing once more what was read also catches a difference that the equality check might not
  // see.
  EXPECT_EQ(write_store(*read), kFullStore);
}

TEST(StoreJson, OnlyRoomsAndHistoryAreRequired) {
  // Each missing section takes its defaults, and the unknown key is skipped together with its
  // nested values.
  auto read = read_store(R"({"history": [], "rooms": [], "later": {"x": [1, 2.5]}})");
  ASSERT_TRUE(read.has_value()) << read.error().text();
  EXPECT_EQ(*read, Store{});
  // The unknown key is gone at the next save.
  EXPECT_EQ(write_store(*read), kDefaultStore);
}

TEST(StoreJson, ArrayFormOfTheStore) {
  // Six values are enough because the sixth is history, the last required field. The four settings
  // groups after it take their defaults.
  auto read = read_store(R"([null, [], null, {}, {}, []])");
  ASSERT_TRUE(read.has_value()) << read.error().text();
  EXPECT_EQ(*read, Store{});
  // Two values end before history, so the form is refused. The message counts all ten top-level
  // fields, not the six that would be enough.
  auto short_form = read_store(R"(["me", []])");
  ASSERT_FALSE(short_form.has_value());
  EXPECT_EQ(short_form.error().message, "invalid length 2, expected struct Store with 10 elements");
}

TEST(StoreJson, HiddenRoomsCollapseRepeatsAndSort) {
  // The repeated "b" is not an error: the list b, a, b becomes a, b. The outer keys are sorted as
  // well, and p1 and pa keep their keys although they hold nothing.
  auto read = read_store(R"({"rooms": [], "history": [],
      "hidden_rooms": {"p2": ["b", "a", "b"], "p1": []},
      "bookmarks": {"pb": {"z": "Z", "a": "A"}, "pa": {}}})");
  ASSERT_TRUE(read.has_value()) << read.error().text();
  const std::string text = write_store(*read);
  // Line breaks and indentation inside the raw string are part of the expected text, so it cannot
  // be re-indented with the code around it.
  EXPECT_NE(text.find(R"("bookmarks": {
    "pa": {},
    "pb": {
      "a": "A",
      "z": "Z"
    }
  },
  "hidden_rooms": {
    "p1": [],
    "p2": [
      "a",
      "b"
    ]
  },)"),
            std::string::npos)
      << text;
}

TEST(StoreJson, InvalidUtf8PathsAreStoredLossilySoSavingKeepsWorking) {
  Store store;
  HistoryItem item;
  item.room_id = "r";
  // The byte FF never occurs in valid UTF-8. Here it stands in the middle of both paths, so the
  // text after it has to survive.
  item.recordings.push_back({"/rec/a\xFF.m4a", 0, 1, false, std::nullopt, "/rec/a\xFF voices"});
  store.history.push_back(item);
  // C3 opens a two-byte sequence, but the string ends before the second byte. This broken tail is
  // replaced by one U+FFFD.
  store.recording.folder = "/rec\xC3";
  const std::string text = write_store(store);
  auto read = read_store(text);
  ASSERT_TRUE(read.has_value()) << read.error().text();
  // The path read back differs from the one in memory, so it is compared with the replaced text
  // and not with the original item.
  EXPECT_EQ(read->history[0].recordings[0].path, "/rec/a\uFFFD.m4a");
  EXPECT_EQ(read->history[0].recordings[0].voices, "/rec/a\uFFFD voices");
  EXPECT_EQ(read->recording.folder, "/rec\uFFFD");
}

}  // namespace
}  // namespace orvix_core::store
