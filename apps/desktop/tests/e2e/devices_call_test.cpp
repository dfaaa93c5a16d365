// The microphone in a real call, end to end: alice chooses between two microphones of her own
// in the settings window while she talks to bob (sources made by the test on the session's
// PulseAudio server: one gives a tone, the other silence), and bob hears the tone only while it
// is the chosen one. When the chosen microphone is unplugged (its module unloaded) the call
// moves to the system default and says so. A computer whose default microphone names nothing
// (PULSE_SOURCE naming no source) still joins, with the microphone shown off and a sentence.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "apps/desktop/tests/e2e/child_process.h"
#include "apps/desktop/tests/e2e/devserver_run.h"
#include "apps/desktop/tests/e2e/person.h"
#include "apps/desktop/tests/e2e/sound.h"
#include "apps/desktop/tests/e2e/steps.h"
#include "apps/desktop/tests/e2e/window_views.h"
#include "apps/desktop/tests/support/devserver.h"

namespace desktop_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Whether a window of `view` shows a text holding `part` within `limit`.
bool shows_text(Person& person, const std::string& view, const std::string& part,
                std::chrono::milliseconds limit) {
  for (const auto until = Clock::now() + limit; Clock::now() < until;
       std::this_thread::sleep_for(100ms)) {
    for (const auto& w : person.windows())
      if (w.view.find(view) != std::string::npos && w.text_with(part)) return true;
  }
  return false;
}

// A PulseAudio module loaded by the test; unloaded with the object or by `unload`.
class Module {
 public:
  explicit Module(std::vector<std::string> args) {
    args.insert(args.begin(), {"pactl", "load-module"});
    ChildProcess load({.argv = args, .capture_stdout = true});
    auto line = load.read_line(5s);
    if (load.wait(5s) == 0 && line && !line->empty()) id_ = *line;
  }
  ~Module() { unload(); }
  Module(const Module&) = delete;
  [[nodiscard]] bool loaded() const { return id_.has_value(); }
  void unload() {
    if (id_) (void)run_to_end({.argv = {"pactl", "unload-module", *id_}}, 5s);
    id_.reset();
  }

 private:
  std::optional<std::string> id_;
};

// The module that holds the null sink `sink`, as `pactl list short modules` names it.
std::optional<std::string> module_of_sink(const std::string& sink) {
  ChildProcess list({.argv = {"pactl", "list", "short", "modules"}, .capture_stdout = true});
  std::optional<std::string> found;
  while (auto line = list.read_line(5s)) {
    if (line->find("sink_name=" + sink + " ") != std::string::npos ||
        line->ends_with("sink_name=" + sink)) {
      found = line->substr(0, line->find('\t'));
    }
  }
  (void)list.wait(5s);
  return found;
}

class EndToEndDevices : public DevserverRun {
 protected:
  EndToEndDevices() : DevserverRun("orvix-devices") {}

  void SetUp() override {
    DevserverRun::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(make_alice_and_bob());
    ASSERT_EQ(sign_in(*alice_, *devserver_, "alice@example.com", "Alice Adams"), "");
    ASSERT_EQ(sign_in(*bob_, *devserver_, "bob@example.com", "Bob Brown"), "");
    std::string room;
    ASSERT_EQ(call_into_new_room(*bob_, "Standup", room), "");
    ASSERT_TRUE(log_shows(*bob_, "orvix_core: connected room=", 20s)) << "bob's call is not up";
    alice_->stop();
    link_ = "orvix://join/" + room;
  }

  // Alice's program again, into bob's room, until her call is up with its controls drawn.
  void start_alice() {
    ASSERT_TRUE(alice_->start({"--server", devserver_->service(), "--regular", link_}));
    ASSERT_TRUE(log_shows(*alice_, "orvix_core: connected room=", 30s))
        << "alice's call did not connect";
    ASSERT_TRUE(alice_->wait_for(kCallWindow, "record", 15s))
        << "alice's call window does not show the call's controls";
  }
  // The loudest sample bob's speakers play within `limit` (stopping once it is heard).
  int bob_hears(std::chrono::milliseconds limit) {
    return loudest_heard(bob_->speaker().monitor(), limit, kHeard);
  }

  const std::string tag_ = std::to_string(getpid());
  std::string link_;
};

TEST_F(EndToEndDevices, TheChosenMicrophoneIsHeardAGoneOneGivesWayAndAMissingOneShowsOff) {
  const std::string tone = "orvix_e2e_tone_" + tag_;
  const std::string quiet = "orvix_e2e_quiet_" + tag_;
  Module tone_source({"module-sine-source", "source_name=" + tone, "rate=48000", "frequency=440",
                      "source_properties=device.description=Tone_Microphone"});
  Module quiet_source({"module-null-source", "source_name=" + quiet, "rate=48000",
                       "description=Quiet_Microphone"});
  ASSERT_TRUE(tone_source.loaded() && quiet_source.loaded()) << "pactl cannot load sources";

  ASSERT_NO_FATAL_FAILURE(start_alice());
  // Ctrl+, opens the settings; the Call page lists both microphones.
  alice_->keys().key("comma", true);
  ASSERT_TRUE(alice_->click(kSettings, "tab-call", 15s)) << "no settings window";
  ASSERT_TRUE(alice_->click(kSettings, "microphone:" + quiet, 15s)) << "the quiet one is not listed";
  EXPECT_LT(bob_hears(6s), kHeard) << "bob heard a microphone that was not chosen";

  ASSERT_TRUE(alice_->click(kSettings, "microphone:" + tone, 10s));
  EXPECT_GE(bob_hears(20s), kHeard) << "bob did not hear the chosen microphone";

  ASSERT_TRUE(alice_->click(kSettings, "microphone:" + quiet, 10s));
  // What is still on its way is played out first.
  std::this_thread::sleep_for(3s);
  EXPECT_LT(bob_hears(6s), kHeard) << "bob still heard the microphone chosen before";

  // The chosen one is unplugged mid-call: the call goes on on the system default and says so.
  quiet_source.unload();
  EXPECT_TRUE(shows_text(*alice_, kCallWindow, "isn't there any more", 15s))
      << "the move to the default was not said";
  EXPECT_TRUE(log_shows(*alice_, "microphone gone or refused, the system default is used", 5s));
  EXPECT_TRUE(alice_->wait_for(kSettings, "microphone-missing", 10s))
      << "the chosen microphone is no longer shown as chosen";

  // A computer whose default microphone names nothing: alice's own microphone is unplugged and
  // the settings go back to the system default.
  ASSERT_TRUE(alice_->click(kSettings, "microphone-default", 10s));
  alice_->stop();
  const auto module = module_of_sink(alice_->microphone().name());
  ASSERT_TRUE(module) << "alice's microphone was not found among the modules";
  ASSERT_TRUE(run_to_end({.argv = {"pactl", "unload-module", *module}}, 5s));
  ASSERT_NO_FATAL_FAILURE(start_alice());
  EXPECT_TRUE(shows_text(*alice_, kCallWindow, "couldn't be opened", 20s))
      << "the microphone that cannot be opened was not said";
  EXPECT_TRUE(log_shows(*alice_, "microphone: no device could be opened", 5s));
  // Asked on, it stays off and says why again.
  const std::size_t asked = count_of(file_text(alice_->log()), "set mic enabled=true");
  ASSERT_TRUE(alice_->click(kCallWindow, "mic", 10s));
  for (const auto until = Clock::now() + 5s;
       Clock::now() < until && count_of(file_text(alice_->log()), "set mic enabled=true") == asked;
       std::this_thread::sleep_for(50ms)) {
  }
  EXPECT_GT(count_of(file_text(alice_->log()), "set mic enabled=true"), asked)
      << "the click did not reach the microphone";
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(shows_text(*alice_, kCallWindow, "couldn't be opened", 5s));
}

}  // namespace
}  // namespace desktop_test
