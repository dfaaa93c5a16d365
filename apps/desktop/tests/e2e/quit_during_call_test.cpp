// Quitting the real program during a call, as the session ends it or a terminal interrupts it,
// both while the call still connects and once it is up: the other person, on a computer of
// their own, sees the user leave within a few seconds (the media server keeps a participant
// whose connection dropped for 15 s, in case it comes back), and the program ends within a few
// seconds, with the status of a normal quit. The same when the user's X server goes away under
// the program (the session ends, the display server crashes), except that the program then
// ends with a failure status. The media server answers joins only after a pause, as a distant
// one does, so that a quit can come while a join waits for its answer.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "apps/desktop/tests/e2e/devserver_run.h"
#include "apps/desktop/tests/e2e/person.h"
#include "apps/desktop/tests/e2e/steps.h"
#include "apps/desktop/tests/e2e/window_views.h"
#include "apps/desktop/tests/support/devserver.h"

namespace desktop_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kJoinDelay = "2";

// What the program logs once its calls' engines have stopped, before it ends.
constexpr const char* kEngineStopped = "orvix_desktop: call engines stopped";

long long ms(Clock::duration d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

struct Quit {
  int signal;
  bool connected;  // false: while the join still waits for the media server's answer
  const char* name;
};

// How alice's program ended after she was asked to go, as bob and her computer saw it.
struct Ending {
  std::optional<int> status;             // her program's exit status
  std::optional<Clock::duration> ended;  // when her program ended
  std::optional<Clock::duration> left;   // when bob's stage was empty again
};

// Watches for up to 20 s after `asked` until alice's program has ended and bob sees her gone.
Ending watch_ending(Person& alice, Person& bob, Clock::time_point asked) {
  Ending ending;
  while ((!ending.status || !ending.left) && Clock::now() - asked < 20s) {
    if (!ending.status && (ending.status = alice.wait_for_exit(0ms))) {
      ending.ended = Clock::now() - asked;
    }
    if (!ending.left && bob.wait_for(kCallWindow, "copy", 0ms)) ending.left = Clock::now() - asked;
    std::this_thread::sleep_for(20ms);
  }
  return ending;
}

// Bob waits in a room of his own, alone (his stage shows its Copy); the room's link.
std::string bob_waits_in_a_room(Person& alice, Person& bob, Devserver& devserver) {
  if (auto problem = sign_in(alice, devserver, "alice@example.com", "Alice Adams");
      !problem.empty()) {
    ADD_FAILURE() << problem;
    return {};
  }
  if (auto problem = sign_in(bob, devserver, "bob@example.com", "Bob Brown"); !problem.empty()) {
    ADD_FAILURE() << problem;
    return {};
  }
  std::string room;
  if (auto problem = call_into_new_room(bob, "Standup", room); !problem.empty()) {
    ADD_FAILURE() << problem;
    return {};
  }
  if (!log_shows(bob, "orvix_core: connected room=", 20s)) {
    ADD_FAILURE() << "bob's call did not connect";
    return {};
  }
  if (!bob.wait_for(kCallWindow, "copy", 20s)) {
    ADD_FAILURE() << "bob's stage does not wait for others";
    return {};
  }
  alice.stop();
  return "orvix://join/" + room;
}

// Alice and bob on the development server, whose joins wait kJoinDelay for their answer, with
// bob waiting in a room of his own; `link_` brings alice into it. Each round starts alice's
// program again; the folder stays behind when a test failed, for its logs.
class EndToEndQuit : public DevserverRun {
 protected:
  EndToEndQuit() : DevserverRun("orvix-quit") {}

  std::vector<std::string> devserver_args() const override { return {"--join-delay", kJoinDelay}; }
  void SetUp() override {
    DevserverRun::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(make_alice_and_bob());
    link_ = bob_waits_in_a_room(*alice_, *bob_, *devserver_);
    ASSERT_FALSE(link_.empty());
  }

  // Alice's program again, into bob's room; bob sees her as soon as she asks to join, and with
  // `connected` her call is up.
  void start_alice(bool connected) {
    ASSERT_TRUE(alice_->start({"--server", devserver_->service(), "--regular", link_}));
    ASSERT_TRUE(bob_->wait_until_gone(kCallWindow, "copy", 30s)) << "bob never saw alice";
    if (connected) {
      ASSERT_TRUE(log_shows(*alice_, "orvix_core: connected room=", 20s))
          << "alice's call did not connect";
      // Her window draws the connected call's controls a frame later: a click read from the
      // earlier layout lands where the button was.
      ASSERT_TRUE(alice_->wait_for(kCallWindow, "record", 10s))
          << "alice's call window does not show the call's controls";
    }
  }

  // Her program ended with `status` within 5 s, and bob saw her leave within 5 s.
  void expect_ended(const Ending& ending, int status, const char* name) {
    ASSERT_TRUE(ending.status) << "alice's program still runs 20 s after she went";
    EXPECT_EQ(*ending.status, status)
        << file_text(folder_ / "alice" / "program.log") << file_text(alice_->log());
    EXPECT_LT(*ending.ended, 5s) << "alice's program took long to end";
    ASSERT_TRUE(ending.left) << "bob still sees alice 20 s after she went";
    EXPECT_LT(*ending.left, 5s) << "bob saw alice leave only when the media server dropped her";
    std::printf(
        "%s: the program ended after %lld ms with status %d, bob saw alice leave after "
        "%lld ms\n",
        name, ms(*ending.ended), *ending.status, ms(*ending.left));
  }

  std::string link_;
};

TEST_F(EndToEndQuit, QuittingDuringACallLeavesItForTheOtherAndEndsTheProgram) {
  Person& alice = *alice_;
  for (const Quit& quit :
       {Quit{SIGTERM, false, "SIGTERM while connecting"},
        Quit{SIGTERM, true, "SIGTERM in the call"}, Quit{SIGINT, true, "SIGINT in the call"},
        Quit{SIGHUP, false, "SIGHUP while connecting"}}) {
    SCOPED_TRACE(quit.name);
    // Signed in from the keyring, alice comes into the room by its link.
    ASSERT_NO_FATAL_FAILURE(start_alice(quit.connected));
    const auto asked = Clock::now();
    const std::size_t stopped = count_of(file_text(alice.log()), kEngineStopped);
    ASSERT_EQ(::kill(alice.program_pid(), quit.signal), 0);
    const Ending ending = watch_ending(alice, *bob_, asked);
    ASSERT_NO_FATAL_FAILURE(expect_ended(ending, 0, quit.name));
    // The call's engine ends on a thread of its own; the process ends after it, not under it.
    EXPECT_EQ(count_of(file_text(alice.log()), kEngineStopped), stopped + 1)
        << "the program ended while its call's engine was still stopping";
  }
}

// The session ends under the program: alice's X server goes away while she is in the call
// (sharing her screen, which is captured from that X server, or not), while her join still
// waits for its answer, and a moment after the session asked her program to quit (SIGTERM), as
// a logout does, while that quit waits for the join. Hold-to-talk is on: in the call the program
// reads its key from that X server several times a second (every 50 ms while she is muted), and
// the server goes at once or hangs first, as a crashing one may, so that the read waits for an
// answer when it goes.
struct DisplayLoss {
  bool connected;  // false: while the join still waits for the media server's answer
  bool quit_first;
  const char* name;
  bool sharing = false;                   // alice shares her screen (captured from her X server)
  bool muted = false;                     // alice is muted: hold-to-talk watches its key
  std::chrono::milliseconds hung_for{0};  // the X server hangs this long before it goes
};

// Turns hold-to-talk on in the person's store (the program is not running).
void turn_on_hold_to_talk(const Person& person) {
  std::ifstream in(person.store());
  auto store = nlohmann::ordered_json::parse(in, nullptr, false);
  ASSERT_TRUE(store.is_object()) << "no store at " << person.store();
  in.close();
  store["call"]["hold_to_talk"] = true;
  std::ofstream(person.store()) << store.dump(2);
}

TEST_F(EndToEndQuit, LosingTheDisplayDuringACallLeavesItForTheOtherAndEndsTheProgramWithAFailure) {
  Person& alice = *alice_;
  ASSERT_NO_FATAL_FAILURE(turn_on_hold_to_talk(alice));
  for (const DisplayLoss& loss :
       {DisplayLoss{true, false, "display lost while sharing the screen", true},
        DisplayLoss{true, false, "display lost in the call"},
        DisplayLoss{false, false, "display lost while connecting"},
        DisplayLoss{false, true, "display lost while quitting"},
        DisplayLoss{true, false, "display lost while muted", false, true},
        DisplayLoss{true, false, "display hung, then lost, in the call", false, false, 800ms}}) {
    SCOPED_TRACE(loss.name);
    ASSERT_NO_FATAL_FAILURE(start_alice(loss.connected));
    if (loss.sharing) {
      ASSERT_TRUE(alice.click(kCallWindow, "share"));
      ASSERT_TRUE(bob_->wait_for(kCallWindow, "main-share", 30s)) << "bob never saw the screen";
    }
    if (loss.muted) {
      ASSERT_TRUE(alice.click(kCallWindow, "mic"));
      ASSERT_TRUE(bob_->wait_for(kCallWindow, "mic-off", 10s)) << "bob never saw alice muted";
    }
    if (loss.hung_for > 0ms) {
      // Once the call's windows have settled, the key reads are all the program asks of the X
      // server: the hang catches one of them waiting.
      std::this_thread::sleep_for(1s);
    }
    const auto asked = Clock::now();
    if (loss.quit_first) {
      const std::size_t logged = file_text(alice.log()).size();
      ASSERT_EQ(::kill(alice.program_pid(), SIGTERM), 0);
      ASSERT_TRUE(log_shows(alice, "quitting on signal", 2s, logged))
          << "alice's program did not quit";
    }
    alice.lose_display(loss.hung_for);
    // The session is gone: no clean quit (status 0), and no crash either (a fatal error's 101,
    // 128 + a signal). The program ends with the status Qt gives a lost display.
    ASSERT_NO_FATAL_FAILURE(expect_ended(watch_ending(alice, *bob_, asked), 1, loss.name));
    ASSERT_TRUE(alice.new_display()) << "no new X server for alice";
  }
}

}  // namespace
}  // namespace desktop_test
