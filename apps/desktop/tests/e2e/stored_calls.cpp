/*
 * Answers questions about calls and rooms by parsing the person's store file afresh on each ask.
 * What is absent or malformed reads as an empty list, so a store that is not ready looks the same
 * as one with nothing in it. The waiting functions repeat such a read until it gives something or
 * their time is up.
 */
#include "apps/desktop/tests/e2e/stored_calls.h"

#include <cctype>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

namespace desktop_test {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// The person's store now; a JSON null when it cannot be read whole.
Json read_store(const Person& person) {
  std::ifstream in(person.store());
  return Json::parse(in, nullptr, false);
}

// The store's array at `key`; an empty array when it has none.
Json array_in(const Json& store, const char* key) {
  // A failed parse is not an object either, so a file caught half-written gives an empty array and
  // the next round tries again.
  if (!store.is_object() || !store.contains(key) || !store[key].is_array()) return Json::array();
  return store[key];
}

// These two overloads decide when the waiting ends: at a text that is not empty, or at true.
bool given(const std::string& text) { return !text.empty(); }
bool given(bool yes) { return yes; }

// What `read` gives, asked every `every` until it gives something or `limit` has passed.
template <class Read>
auto read_until_given(std::chrono::milliseconds limit, std::chrono::milliseconds every, Read read) {
  // Reads at least once, and on timeout returns the last result as it is, which is then an empty
  // text or false.
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;; std::this_thread::sleep_for(every)) {
    auto found = read();
    if (given(found) || std::chrono::steady_clock::now() >= until) return found;
  }
}

}  // namespace

std::string stored_transcript(const Person& person) {
  // Ends at the first read that finds any line, without waiting for more. Two lines give "hello |
  // yes | ", with the separator after the last one too.
  std::string said = read_until_given(10s, 200ms, [&] {
    std::string lines;
    for (const auto& item : array_in(read_store(person), "history")) {
      for (const auto& line : array_in(item, "transcript")) {
        if (line.is_object() && line.contains("text") && line["text"].is_string()) {
          lines += line["text"].get<std::string>() + " | ";
        }
      }
    }
    return lines;
  });
  for (char& c : said) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return said;
}

std::string stored_summary(const Person& person) {
  return read_until_given(20s, 200ms, [&] {
    for (const auto& item : array_in(read_store(person), "history")) {
      if (!item.is_object() || !item.contains("summary") || !item["summary"].is_object()) continue;
      const auto& text = item["summary"]["text"];
      // An empty summary text is returned like any other, but counts as not given, so the waiting
      // continues.
      if (text.is_string()) return text.get<std::string>();
    }
    return std::string();
  });
}

int times_stored(const Person& person, const std::string& room) {
  int times = 0;
  for (const auto& saved : array_in(read_store(person), "rooms")) {
    // The comparison adds 1 or 0. An entry without an id yields null, which equals no room.
    times += saved.is_object() && saved.value("id", Json()) == room;
  }
  return times;
}

bool store_lists_room(const Person& person, const std::string& room) {
  return read_until_given(20s, 250ms, [&] { return times_stored(person, room) > 0; });
}

}  // namespace desktop_test
