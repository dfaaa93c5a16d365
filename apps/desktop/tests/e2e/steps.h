// Steps of the end-to-end runs that more than one of them takes: whether this session can run
// them at all, signing a person in through the program's own windows, as a person would (the
// e-mail address typed into the sign-in window, the code the service sent, a name on the
// onboarding page, until the home window is the one left open), calling into a new room and
// meeting there, asking the service who is in a room's call, reading a room link, and reading
// the program's log.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "apps/desktop/tests/e2e/person.h"
#include "apps/desktop/tests/support/devserver.h"
#include "apps/desktop/tests/support/service_api.h"

namespace desktop_test {

// Why this session cannot give two people computers of their own and run the program there (no
// program to run, a tool missing, no PulseAudio server); empty when it can.
[[nodiscard]] std::string end_to_end_unavailable();

// The sign-in code `code_for` finds for `email`, asked for every 100 ms up to 15 s after the
// program asked the service to send it; none when no code came.
[[nodiscard]] std::optional<std::string> wait_for_code(const CodeSource& code_for,
                                                       const std::string& email);

// The text of the person's sign-in window that holds `part`, waiting up to `limit`; none when no
// such text showed by then.
[[nodiscard]] std::optional<std::string> sign_in_text(Person& person, const std::string& part,
                                                      std::chrono::milliseconds limit);

// Starts the person's program against the service at `service` and signs in as `email` with the
// display name `name`, typing the code `code_for` finds. Returns what went wrong; empty when the
// person's home window is open. `extra_args` go on the program's command line.
[[nodiscard]] std::string sign_in(Person& person, const std::string& service,
                                  const CodeSource& code_for, const std::string& email,
                                  const std::string& name,
                                  const std::vector<std::string>& extra_args = {});

// The same against the development server, with the code from its test controls.
[[nodiscard]] std::string sign_in(Person& person, Devserver& devserver, const std::string& email,
                                  const std::string& name);

// A loud enough sample of speech on the far side, of 32767.
constexpr int kHeard = 1000;

// The loudest sample `listener`'s speaker plays while the speech in `wav` is played into
// `talker`'s microphone (at most 20 s, stopping once it reaches kHeard).
[[nodiscard]] int speech_heard(Person& talker, Person& listener, const std::filesystem::path& wav);

// `a` and `b`, in one call, each say a line (made with espeak-ng into "<name>.wav" in `folder`)
// that the other's speaker must play loud enough. Returns what went wrong ("bob's speaker is
// silent"); empty when each heard the other.
[[nodiscard]] std::string hear_each_other(Person& a, Person& b,
                                          const std::filesystem::path& folder);

// Each of `people` clicks Leave in the call window, then each call window closes within 15 s.
// Returns what went wrong; empty when every call window has gone.
[[nodiscard]] std::string leave_call(const std::vector<Person*>& people);

// Each of `people` opens the call window's side panel, and the first of them starts the
// transcript from its Transcribe pop-over. Returns what went wrong; empty when it was started.
[[nodiscard]] std::string start_transcript(const std::vector<Person*>& people);

// Plays the speech in `wav` into the person's microphone for `length`, then waits the pause of
// 4 s that ends the utterance, so that its line is made and sent before anyone speaks again.
void say_one_line(Person& person, const std::filesystem::path& wav,
                  std::chrono::milliseconds length);

// The person makes a public room named `name` in the room access window that New room opens,
// copies its link there and, once the window has closed, calls into the room from the home
// window's list. Returns what went wrong; empty when the person's call window is open. `room`
// gets the room's id as soon as its link is copied.
[[nodiscard]] std::string call_into_new_room(Person& person, const std::string& name,
                                             std::string& room);

// `host` calls into a new public room named `name` (call_into_new_room) and `guest` joins it
// by its link, until each sees the other on the stage. Returns what went wrong; empty when both
// call windows show the call of the two. `room` gets the room's id.
[[nodiscard]] std::string meet_in_new_room(Person& host, Person& guest, const std::string& name,
                                           std::string& room);

// The names of the people in the call of `room` as the service at `service` tells someone signed
// in with `token`, sorted: a person in the call twice is named twice. Empty without an answer.
[[nodiscard]] std::vector<std::string> people_in_call(const std::string& service,
                                                      const std::string& room,
                                                      const std::string& token);

// Waits (up to 20 s) for the service to tell exactly `expected` (sorted) in the call of `room`;
// `seen` gets its last answer.
[[nodiscard]] bool service_sees(const std::string& service, const std::string& room,
                                const std::string& token,
                                const std::vector<std::string>& expected,
                                std::vector<std::string>& seen);

// The whole text of a file; empty when it cannot be read.
[[nodiscard]] std::string file_text(const std::filesystem::path& path);

// How many times `line` stands in `text`.
[[nodiscard]] std::size_t count_of(const std::string& text, const std::string& line);

// Whether the person's log shows `text` within `limit`, after its first `from` characters.
[[nodiscard]] bool log_shows(const Person& person, const std::string& text,
                             std::chrono::milliseconds limit, std::size_t from = 0);

// "{Alice, Bob}", for a failure's message.
[[nodiscard]] std::string joined(const std::vector<std::string>& names);

// The room id of a room link "<web origin>/?room=<id>"; empty when it is not one.
[[nodiscard]] std::string room_of_link(const std::string& link);

}  // namespace desktop_test
