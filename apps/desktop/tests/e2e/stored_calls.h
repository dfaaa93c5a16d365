// What a person's program keeps of its calls and rooms in its store (local.json), read from
// outside while the program runs: the transcript and summary of its past calls, and its rooms.
#pragma once

#include <string>

#include "apps/desktop/tests/e2e/person.h"

namespace desktop_test {

// The transcript lines of the person's past calls, lower case and joined by " | ", waiting (up
// to 10 s) for one to be stored; empty when none was.
[[nodiscard]] std::string stored_transcript(const Person& person);

// The summary text of the person's past calls, waiting (up to 20 s) for one to be stored; empty
// when none was.
[[nodiscard]] std::string stored_summary(const Person& person);

// How many times the person's store lists `room` among their rooms (the home's list) now.
[[nodiscard]] int times_stored(const Person& person, const std::string& room);

// Whether the person's store lists `room` among their rooms, waiting up to 20 s.
[[nodiscard]] bool store_lists_room(const Person& person, const std::string& room);

}  // namespace desktop_test
