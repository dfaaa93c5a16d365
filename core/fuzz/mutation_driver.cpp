// A small driver for the store fuzz target where libFuzzer's coverage build is not available
// (g++): runs the target on the files given, or on random mutations of well-formed stores
// made with our writer.
//
//   store_reader_fuzz FILE...            run each file once
//   store_reader_fuzz --mutate N [SEED]  run N mutations of the built-in seeds
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/store/store_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using orvix_core::store::Store;

// Starts the mutations from text that already parses deeply. One store fills many fields with edge
// values such as negative times, quotes, non-ASCII letters and absent optionals, so that
// write_store produces their encoded forms.
std::vector<std::string> seeds() {
  using namespace orvix_core::store;
  Store rich;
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
  // The first entry holds the largest 64-bit unsigned value, the second an absent optional.
  item.traffic = {{"RM", 1, 18446744073709551615ull}, {std::nullopt, 0, 2}};
  item.traffic_principal = "p";
  item.events = {{3, "Ann", CallEventKind::SteppedAway}};
  item.recordings = {{"/r/a.m4a", 1, 2, true, -5, "/r/a voices"}};
  // The tab, newline and control byte make the writer escape them.
  item.transcript = {{-1500, "Ann", true, "hi\n\t\x01"}};
  item.summary = Summary{"s", "b", "m", std::nullopt, 9};
  rich.history = {item, HistoryItem{}};
  rich.transcription.language = "en";
  rich.recording.folder = "/v";
  rich.summaries.providers = {{"openai", "", {{1, "gpt", "high"}}}};
  rich.summaries.summarizer = 1;
  // Two texts come from the writer, for a full and an empty store. Two are written by hand: one in
  // positional array form, one an object with few members.
  return {
      write_store(rich), write_store(Store{}),
      R"([null, [["i", "a", "A"]], "p", {}, {"p": []}, [["r", "R", false, 0, 0, 0, []]]])",
      R"({"history": [], "rooms": [], "call": {"hold_to_talk": false}, "x": [1.5, {"k": null}]})"};
}

void mutate(std::string& data, std::mt19937& random) {
  // JSON punctuation, digits and letters of its literals, then the two UTF-8 bytes of é and 0xFF,
  // which never occurs in valid UTF-8. The sizeof minus one below leaves out the terminating zero.
  static const char kSignificant[] = "{}[]\",:\\0123456789-.eE tfnul\xC3\xA9\xFF";
  std::uniform_int_distribution<int> kind(0, 5);
  // Needs non-empty data, because size() - 1 would wrap around at zero. The loop condition checks
  // this before each step.
  auto at = [&] { return std::uniform_int_distribution<std::size_t>(0, data.size() - 1)(random); };
  const int steps = std::uniform_int_distribution<int>(1, 4)(random);
  for (int i = 0; i < steps && !data.empty(); ++i) {
    switch (kind(random)) {
      case 0:
        // Flips a single bit.
        data[at()] ^= static_cast<char>(1u << (random() % 8));
        break;
      case 1:
        data[at()] = kSignificant[random() % (sizeof kSignificant - 1)];
        break;
      case 2:
        // Cuts the text to a length from 0 to size - 1; an empty result ends the loop.
        data.resize(at());
        break;
      case 3: {  // duplicate a piece
        const std::size_t from = at();
        // At most 63 bytes, cut off at the end of the data.
        const std::size_t length = std::min<std::size_t>(random() % 64, data.size() - from);
        data.insert(at(), data.substr(from, length));
        break;
      }
      case 4:
        data.insert(at(), 1, kSignificant[random() % (sizeof kSignificant - 1)]);
        break;
      case 5:
        // Removes one to eight bytes; erase stops at the end by itself.
        data.erase(at(), 1 + random() % 8);
        break;
    }
  }
}

void run(const std::string& data) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--mutate") == 0) {
    const long count = std::stol(argv[2]);
    // The fixed default seed makes runs repeatable: the same count and seed give the same
    // mutations with the same standard library.
    std::mt19937 random(argc >= 4 ? static_cast<std::uint32_t>(std::stoul(argv[3])) : 1u);
    const auto corpus = seeds();
    // The unchanged seeds run first, so a failure on well-formed input shows before any mutation.
    for (const auto& seed : corpus) run(seed);
    for (long i = 0; i < count; ++i) {
      // Takes the seeds in turn and copies them, so mutations do not pile up: with four seeds,
      // round 5 starts again from seed 1.
      std::string data = corpus[static_cast<std::size_t>(i) % corpus.size()];
      mutate(data, random);
      run(data);
    }
    std::printf("store_reader_fuzz: %ld mutations ran\n", count);
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), {});
    run(data);
  }
  return 0;
}
