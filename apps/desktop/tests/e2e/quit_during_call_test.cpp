// Quitting the real program during a call, as the session ends it or a terminal interrupts it,
// both while the call still connects and once it is up: the other person, on a computer of
// their own, sees the user leave within a few seconds (the media server keeps a participant
// whose connection dropped for 15 s, in case it comes back), and the program ends within a few
// seconds, with the status of a normal quit. The media server answers joins only after a pause,
// as a distant one does, so that a quit can come while a join waits for its answer.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "apps/desktop/tests/e2e/person.h"
#include "apps/desktop/tests/e2e/steps.h"
#include "apps/desktop/tests/support/devserver.h"

namespace desktop_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kCallWindow = "regular::Regular";
constexpr const char* kJoinDelay = "2";

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool log_shows(const Person& person, const std::string& text, std::chrono::milliseconds limit) {
  for (const auto until = Clock::now() + limit; Clock::now() < until;
       std::this_thread::sleep_for(50ms)) {
    if (file_text(person.log()).find(text) != std::string::npos) return true;
  }
  return false;
}

long long ms(Clock::duration d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

struct Quit {
  int signal;
  bool connected;  // false: while the join still waits for the media server's answer
  const char* name;
};

TEST(EndToEndQuit, QuittingDuringACallLeavesItForTheOtherAndEndsTheProgram) {
  if (const std::string why = end_to_end_unavailable(); !why.empty()) GTEST_SKIP() << why;
  const auto folder =
      std::filesystem::temp_directory_path() / ("orvix-quit-call-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  Devserver devserver(folder / "devserver.log", {"--join-delay", kJoinDelay});
  ASSERT_TRUE(devserver.running()) << "the development server did not start";
  {
    Person alice("alice", folder);
    ASSERT_EQ(alice.problem(), "");
    Person bob("bob", folder);
    ASSERT_EQ(bob.problem(), "");
    ASSERT_EQ(sign_in(alice, devserver, "alice@example.com", "Alice Adams"), "");
    ASSERT_EQ(sign_in(bob, devserver, "bob@example.com", "Bob Brown"), "");
    // Bob waits in a room of his own: his stage shows its Copy while nobody else is there.
    std::string room;
    ASSERT_EQ(call_into_new_room(bob, "Standup", room), "");
    ASSERT_TRUE(log_shows(bob, "orvix_core: connected room=", 20s)) << "bob's call did not connect";
    ASSERT_TRUE(bob.wait_for(kCallWindow, "copy", 20s)) << "bob's stage does not wait for others";
    const std::string link = "orvix://join/" + room;
    alice.stop();

    for (const Quit& quit : {Quit{SIGTERM, false, "SIGTERM while connecting"},
                             Quit{SIGTERM, true, "SIGTERM in the call"},
                             Quit{SIGINT, true, "SIGINT in the call"},
                             Quit{SIGHUP, false, "SIGHUP while connecting"}}) {
      SCOPED_TRACE(quit.name);
      // Signed in from the keyring, alice comes into the room by its link.
      ASSERT_TRUE(alice.start({"--server", devserver.service(), "--regular", link}));
      // The media server tells bob of her as soon as she asks to join.
      ASSERT_TRUE(bob.wait_until_gone(kCallWindow, "copy", 30s)) << "bob never saw alice";
      if (quit.connected) {
        ASSERT_TRUE(log_shows(alice, "orvix_core: connected room=", 20s))
            << "alice's call did not connect";
      }

      const auto asked = Clock::now();
      ASSERT_EQ(::kill(alice.program_pid(), quit.signal), 0);
      std::optional<int> status;
      std::optional<Clock::duration> ended, left;
      while ((!status || !left) && Clock::now() - asked < 20s) {
        if (!status && (status = alice.wait_for_exit(0ms))) ended = Clock::now() - asked;
        if (!left && bob.wait_for(kCallWindow, "copy", 0ms)) left = Clock::now() - asked;
        std::this_thread::sleep_for(20ms);
      }
      ASSERT_TRUE(status) << "alice's program still runs 20 s after the signal";
      EXPECT_EQ(*status, 0) << file_text(folder / "alice" / "program.log");
      EXPECT_LT(*ended, 5s) << "alice's program took long to end";
      ASSERT_TRUE(left) << "bob still sees alice 20 s after she quit";
      EXPECT_LT(*left, 5s) << "bob saw alice leave only when the media server dropped her";
      std::printf("%s: the program ended after %lld ms, bob saw alice leave after %lld ms\n",
                  quit.name, static_cast<long long>(ms(*ended)), static_cast<long long>(ms(*left)));
    }
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace desktop_test
