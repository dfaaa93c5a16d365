/*
 * Drives the desktop program through its windows and checks the effect from outside: in other
 * windows, in the service's answers, in the log and in the sound that reaches a speaker. The
 * longer steps are chains of clicks and waits that return at the first broken link with a message,
 * an empty string meaning success. Since the program works on its own time, checks poll until a
 * deadline instead of looking once. The flows build on each other: sign_in() leaves the home
 * window that call_into_new_room() starts from, and meet_in_new_room() adds a guest to that call.
 */
#include "apps/desktop/tests/e2e/steps.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <thread>
#include <tuple>

#include "apps/desktop/tests/e2e/child_process.h"
#include "apps/desktop/tests/e2e/sound.h"
#include "apps/desktop/tests/e2e/window_views.h"

namespace desktop_test {

using namespace std::chrono_literals;

std::string end_to_end_unavailable() {
  if (!std::getenv("ORVIX_DESKTOP_BIN")) return "ORVIX_DESKTOP_BIN is not set";
  for (const char* tool :
       {"Xvfb", "dbus-daemon", "gnome-keyring-daemon", "pactl", "paplay", "parec", "espeak-ng"}) {
    if (!have_program(tool)) return std::string(tool) + " is missing";
  }
  // Asked last, because the question itself needs pactl, which the loop above has found by now.
  if (!run_to_end({.argv = {"pactl", "info"}}, 5s)) {
    return "no PulseAudio server (run under scripts/run-tests)";
  }
  return {};
}

std::optional<std::string> wait_for_code(const CodeSource& code_for, const std::string& email) {
  std::optional<std::string> code;
  for (const auto until = std::chrono::steady_clock::now() + 15s;
       !code && std::chrono::steady_clock::now() < until;) {
    // The pause comes before each ask, the first included, so the earliest answer takes 100 ms.
    std::this_thread::sleep_for(100ms);
    code = code_for(email);
  }
  return code;
}

std::optional<std::string> sign_in_text(Person& person, const std::string& part,
                                        std::chrono::milliseconds limit) {
  // The deadline is tested after the look at the windows, so even a limit of zero looks once.
  for (const auto until = std::chrono::steady_clock::now() + limit;;
       std::this_thread::sleep_for(100ms)) {
    for (const auto& w : person.windows()) {
      if (w.view.find(kSignIn) == std::string::npos) continue;
      if (const auto* text = w.text_with(part)) return text->text;
    }
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
  }
}

// Each stage waits for the window the previous one leads to, so the message names the stage where
// the sign-in stuck. The extra arguments follow the fixed ones on the command line.
std::string sign_in(Person& person, const std::string& service, const CodeSource& code_for,
                    const std::string& email, const std::string& name,
                    const std::vector<std::string>& extra_args) {
  const std::string who = person.name() + ": ";
  // The steps drive the call window, so each person asks for it instead of the floating widget.
  std::vector<std::string> args = {"--server", service, "--regular"};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  if (!person.start(args)) {
    return who + "orvix-desktop did not start";
  }
  auto window = person.wait_for(kSignIn, "continue", 30s);
  if (!window) return who + "no sign-in window";
  // The typing calls name no window, so the one meant to get the keys is focused first.
  person.x().focus(window->native);
  person.keys().type(email);
  person.keys().key("Return");
  const std::optional<std::string> code = wait_for_code(code_for, email);
  if (!code) return who + "no code was asked for";
  // The code step replaces the e-mail step in the same window.
  std::this_thread::sleep_for(300ms);
  person.x().focus(window->native);
  person.keys().type(*code);  // the sixth digit starts the check
  auto onboarding = person.wait_for(kOnboarding, "continue", 20s);
  if (!onboarding) return who + "no onboarding window";
  person.x().focus(onboarding->native);
  // Selects what the name field already holds, so that the typed name replaces it instead of being
  // added to it.
  person.keys().key("a", /*control=*/true);
  person.keys().type(name);
  if (!person.click(kOnboarding, "continue")) return who + "no continue on the onboarding page";
  // The home window alone is not enough: the other two must have gone as well, so that the next
  // step starts with no leftover window on the screen.
  if (!person.wait_for(kHome, "quick", 20s)) return who + "no home window";
  if (!person.wait_until_gone(kOnboarding, "", 10s)) return who + "the onboarding window stayed";
  if (!person.wait_until_gone(kSignIn, "", 10s)) return who + "the sign-in window stayed";
  return {};
}

std::string sign_in(Person& person, Devserver& devserver, const std::string& email,
                    const std::string& name) {
  // The lambda holds the server by reference, which is enough because it is used only during this
  // call.
  return sign_in(
      person, devserver.service(),
      [&devserver](const std::string& address) { return devserver.code_for(address); }, email,
      name);
}

namespace {

// The clipboard's text of the person's screen, waiting a little for the program to offer it.
std::string clipboard_text(Person& person) {
  for (const auto until = std::chrono::steady_clock::now() + 3s;
       std::chrono::steady_clock::now() < until;) {
    // An empty text counts as not offered yet, so the asking goes on until there is something or
    // the 3 s are over.
    if (auto text = person.x().clipboard_text(1s); text && !text->empty()) return *text;
    std::this_thread::sleep_for(100ms);
  }
  return {};
}

}  // namespace

// The order matters: the link can be copied only once the room exists, and the home window is used
// again only after the access window has closed.
std::string call_into_new_room(Person& person, const std::string& name, std::string& room) {
  const std::string who = person.name();
  if (!person.click(kHome, "new-room")) return "no New room on " + who + "'s home";
  auto access = person.wait_for(kRoomAccess, "create", 10s);
  if (!access) return "New room opened no room access window";
  person.x().focus(access->native);
  // Typed without clicking a field first, so this relies on the window opening with the cursor in
  // the name field.
  person.keys().type(name);
  if (!person.click(kRoomAccess, "public")) return "no Public in the room access window";
  if (!person.click(kRoomAccess, "create")) return "no Create in the room access window";
  // This click does two jobs: its longer wait covers the making of the room, and the click puts
  // the link on the clipboard.
  if (!person.click(kRoomAccess, "room-link", 20s)) return "the room was not created";
  const std::string link = clipboard_text(person);
  if (link.empty()) return "Copy room address put nothing on the clipboard";
  room = room_of_link(link);
  if (room.empty()) return "not a room link: " + link;
  if (!person.click(kRoomAccess, "done")) return "no Done in the room access window";
  if (!person.wait_until_gone(kRoomAccess, "", 10s)) return "the room access window stayed";
  if (!person.click(kHome, "call-room", 20s)) return "the new room is not in " + who + "'s list";
  if (!person.wait_for(kCallWindow, "leave", 20s)) return who + "'s call window did not open";
  return {};
}

std::string meet_in_new_room(Person& host, Person& guest, const std::string& name,
                             std::string& room) {
  if (auto problem = call_into_new_room(host, name, room); !problem.empty()) return problem;
  // Built from the bare room id, not from the copied web link, so that it opens in the program.
  if (!guest.open_link("orvix://join/" + room)) return "the link was not handed to " + guest.name();
  if (!guest.wait_for(kCallWindow, "leave", 20s)) {
    return guest.name() + "'s call window did not open";
  }
  // The host's stage leaves its waiting state (no Copy in the middle) once the guest is there.
  if (!host.wait_until_gone(kCallWindow, "copy", 20s)) {
    return host.name() + " never saw " + guest.name();
  }
  return {};
}

std::vector<std::string> people_in_call(const std::string& service, const std::string& room,
                                        const std::string& token) {
  // Returned empty on each failure below, so a caller cannot tell a call with nobody in it from a
  // service that gave no answer.
  std::vector<std::string> names;
  const auto answer = service_request(service + "/api/rooms/" + room, "GET", {}, token);
  if (!answer || answer->first != 200) return names;
  // Parsing without exceptions gives a value that is not an object when the text is bad, which the
  // next check turns away.
  const auto detail = nlohmann::json::parse(answer->second, nullptr, false);
  if (!detail.is_object() || !detail.contains("people") || !detail["people"].is_array()) {
    return names;
  }
  for (const auto& person : detail["people"]) {
    // The null default makes an entry without a name fail the string test and be skipped.
    if (person.is_object() && person.value("name", nlohmann::json()).is_string()) {
      names.push_back(person["name"].get<std::string>());
    }
  }
  // Sorted so that a comparison does not depend on the order in which the service lists people.
  std::sort(names.begin(), names.end());
  return names;
}

bool service_sees(const std::string& service, const std::string& room, const std::string& token,
                  const std::vector<std::string>& expected, std::vector<std::string>& seen) {
  for (const auto until = std::chrono::steady_clock::now() + 20s;
       std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(250ms)) {
    seen = people_in_call(service, room, token);
    // The whole lists must match, duplicates included: {Alice, Alice, Bob} is not {Alice, Bob}, so
    // a person left in the call twice keeps this waiting.
    if (seen == expected) return true;
  }
  return false;
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::size_t count_of(const std::string& text, const std::string& line) {
  std::size_t count = 0;
  // The search resumes one character after each match, so overlapping matches count: "aa" stands
  // twice in "aaa".
  for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
  return count;
}

// Reads the log afresh on each round. Passing its length from before an action as `from` finds
// only what was written since; a `from` beyond the end simply finds nothing until the log has
// grown. With a limit of zero it does not look at all.
bool log_shows(const Person& person, const std::string& text, std::chrono::milliseconds limit,
               std::size_t from) {
  for (const auto until = std::chrono::steady_clock::now() + limit;
       std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(50ms)) {
    if (file_text(person.log()).find(text, from) != std::string::npos) return true;
  }
  return false;
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& name : names) out += (out.empty() ? "" : ", ") + name;
  return "{" + out + "}";
}

int speech_heard(Person& talker, Person& listener, const std::filesystem::path& wav) {
  // Lives until the measurement below has returned, so the speech repeats for as long as anyone
  // listens for it.
  SpeechLoop speech(wav, talker.microphone().name());
  return loudest_heard(listener.speaker().monitor(), 20s, kHeard);
}

std::string hear_each_other(Person& a, Person& b, const std::filesystem::path& folder) {
  // The files are named after the people, so the two need different names.
  const auto a_wav = folder / (a.name() + ".wav"), b_wav = folder / (b.name() + ".wav");
  if (!make_speech(a_wav,
                   "hello " + b.name() + ", this is " + a.name() + " speaking on the call") ||
      !make_speech(b_wav, "hello " + a.name() + ", " + b.name() + " here, I can hear you well")) {
    return "espeak-ng made no speech";
  }
  std::string problem;
  // One direction at a time, each tried even if the other failed. With both silent the result is
  // "bob's speaker is silent; alice's speaker is silent" for a = alice and b = bob.
  for (auto [talker, listener, wav] : {std::tuple{&a, &b, a_wav}, std::tuple{&b, &a, b_wav}}) {
    if (speech_heard(*talker, *listener, wav) < kHeard) {
      problem += (problem.empty() ? "" : "; ") + listener->name() + "'s speaker is silent";
    }
  }
  return problem;
}

// Everyone clicks before anyone is waited for, so the windows close side by side. A failed click
// returns at once, leaving the people after it in the call, while windows that stay are gathered
// into one message.
std::string leave_call(const std::vector<Person*>& people) {
  for (Person* person : people) {
    if (!person->click(kCallWindow, "leave")) return "no Leave in " + person->name() + "'s call";
  }
  std::string problem;
  for (Person* person : people) {
    if (!person->wait_until_gone(kCallWindow, "", 15s)) {
      problem += (problem.empty() ? "" : "; ") + person->name() + "'s call window stayed";
    }
  }
  return problem;
}

std::string start_transcript(const std::vector<Person*>& people) {
  for (Person* person : people) {
    if (!person->click(kCallWindow, "panel")) return person->name() + " has no side panel";
  }
  // The test for an empty list comes first, because front() on an empty vector is undefined.
  if (people.empty() || !people.front()->click(kCallWindow, "transcribe")) {
    return "no Transcribe in the side panel";
  }
  if (!people.front()->click(kCallWindow, "transcribe-start", 10s)) return "no Transcribe pop-over";
  return {};
}

void say_one_line(Person& person, const std::filesystem::path& wav,
                  std::chrono::milliseconds length) {
  {
    // The inner scope ends the loop before the pause; otherwise the speech would go on through it
    // and the utterance would not end. A `length` longer than the file repeats the speech.
    SpeechLoop speech(wav, person.microphone().name());
    std::this_thread::sleep_for(length);
  }
  std::this_thread::sleep_for(4s);
}

std::string room_of_link(const std::string& link) {
  // Finds the room only as the first query parameter. For "/?room=abc&x=1#top" the six characters
  // of "?room=" are skipped and the rest is cut at "&", leaving "abc".
  const auto at = link.find("?room=");
  if (at == std::string::npos) return {};
  std::string room = link.substr(at + 6);
  if (const auto end = room.find_first_of("&#"); end != std::string::npos) room.resize(end);
  return room;
}

}  // namespace desktop_test
