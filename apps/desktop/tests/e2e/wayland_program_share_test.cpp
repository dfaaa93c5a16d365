// The real program on a Wayland desktop shares its screen: orvix-desktop with its windows on the
// XWayland of scripts/wayland-session (scripts/run-tests runs it there; it skips elsewhere),
// driven only by X input, signs in on the development server, calls into a room and clicks
// Share. The desktop's portal asks once what to share; the other person in the room (an engine
// of the test's) receives frames that are not black and carry the desktop's background colour,
// and the choice is kept in the program's settings (never in its log). Started again, the
// program shares from that choice: the desktop does not ask, and the other person sees it again.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "apps/desktop/tests/e2e/person.h"
#include "apps/desktop/tests/e2e/steps.h"
#include "apps/desktop/tests/e2e/window_views.h"
#include "apps/desktop/tests/support/devserver.h"
#include "apps/desktop/tests/support/devserver_calls.h"
#include "core/testing/wayland_desktop.h"
#include "platform/linux/testing/wayland_desktop_entry.h"

namespace desktop_test {
namespace {

namespace fs = std::filesystem;
namespace ev = orvix_core::call::event;
using namespace std::chrono_literals;

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The last frame the other person received of a shared screen.
struct Received {
  std::mutex mutex;
  std::optional<livekit::VideoFrame> last;
  int frames = 0;
};

class WaylandProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("ORVIX_WAYLAND_SESSION")) GTEST_SKIP() << "not in the Wayland test session";
    if (const auto why = end_to_end_unavailable(); !why.empty()) GTEST_SKIP() << why;
    auto desktop = orvix_core::testing::WaylandDesktop::here();
    ASSERT_TRUE(desktop) << "the Wayland test session does not describe its desktop";
    desktop_ = *desktop;
  }

  int times_asked() const { return desktop_.times_asked(); }

  // Waits for the `nth` screen `peer` is sent and checks that it shows the desktop (not the
  // black of an X11 capture of a Wayland desktop).
  void expect_desktop_seen(PeerEngine& peer, int nth) {
    int screens = 0;
    auto started = peer.events().wait_for<ev::VideoStarted>(
        [&](const ev::VideoStarted& e) { return e.screen && ++screens == nth; }, 40s);
    ASSERT_TRUE(started) << "the other person was sent no screen";
    auto received = std::make_shared<Received>();
    auto watch = peer.engine().watch_remote_video(
        started->track, std::make_shared<const orvix_core::video::VideoSink>(
                            [received](const livekit::VideoFrame& f) {
                              std::lock_guard lock(received->mutex);
                              ++received->frames;
                              received->last = f;
                            }));
    // The program's own windows cover part of the screen, and one just mapped is black until it
    // is first painted (a slow program, as under the sanitizers, shows that for a while): the
    // desktop must show in one of the frames after the tenth, within the time.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    ::testing::AssertionResult shown =
        ::testing::AssertionFailure() << "too few frames of the screen";
    for (;;) {
      {
        std::lock_guard lock(received->mutex);
        if (received->frames >= 10) {
          shown = desktop_.shows_desktop(*received->last, 1.0 / 8);
          if (shown) break;
        }
      }
      if (std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(shown);
    watch.abort();
  }

  // Each case runs on the session's desktop, whatever X server the program keeps for the rest.
  orvix_linux::testing::WaylandDesktopEntry entry_;
  orvix_core::testing::WaylandDesktop desktop_;
};

TEST_F(WaylandProgram, SharesTheDesktopAndKeepsTheChoiceForTheNextRun) {
  const fs::path folder = fs::temp_directory_path() / ("orvix-wayland-" + std::to_string(getpid()));
  fs::create_directories(folder);
  struct Cleanup {
    fs::path folder;
    ~Cleanup() {
      if (!::testing::Test::HasFailure()) fs::remove_all(folder);
    }
  } cleanup{folder};
  Devserver devserver(folder / "devserver.log");
  ASSERT_TRUE(devserver.running()) << "the development server did not start";
  // No pictures of the screen: XWayland gives none of its root window.
  Person alice("alice", folder, {}, Person::Keyring::Unlocked, Person::Desktop::Wayland);
  ASSERT_EQ(alice.problem(), "");
  const auto program_log = [&] { return read_file(alice.log()); };
  const int asked_before = times_asked();

  // alice signs in on XWayland and calls into a new room; bob joins it.
  ASSERT_EQ(sign_in(alice, devserver, "alice@example.com", "Alice Wayland"), "");
  std::string room;
  ASSERT_EQ(call_into_new_room(alice, "Wayland", room), "");
  auto account = devserver.sign_up("bob@example.com", "Bob");
  ASSERT_TRUE(account);
  auto joined = devserver.request(devserver.service() + "/api/join", "POST",
                                  nlohmann::json{{"room", room}}.dump(), account->token);
  ASSERT_TRUE(joined && joined->first == 200) << (joined ? joined->second : "no answer");
  const auto join = nlohmann::json::parse(joined->second);
  PeerEngine bob(PeerJoin{.identity = join.value("identity", ""),
                          .url = join.value("url", ""),
                          .token = join.value("token", ""),
                          .mic = false});
  ASSERT_TRUE(bob.connected(20s));

  // alice shares her screen: the desktop asks once, and bob sees it. Her window is laid out
  // anew as her call connects (its controls) and as bob arrives (the stage leaves its waiting
  // state): the click waits for both, so that it is not read from the earlier layout.
  ASSERT_TRUE(alice.wait_for(kCallWindow, "record", 20s))
      << "alice's call window does not show the call's controls";
  ASSERT_TRUE(alice.wait_until_gone(kCallWindow, "copy", 20s)) << "alice never saw bob";
  ASSERT_TRUE(alice.click(kCallWindow, "share"));
  expect_desktop_seen(bob, 1);
  if (HasFatalFailure()) return;
  EXPECT_EQ(times_asked(), asked_before + 1);

  // The choice is kept in alice's settings, and never in her log; the program ends.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (read_file(alice.store()).find("\"screen_choice\"") == std::string::npos) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the choice was not saved";
    std::this_thread::sleep_for(100ms);
  }
  const auto store = nlohmann::json::parse(read_file(alice.store()));
  const std::string token = store.at("call").value("screen_choice", "");
  ASSERT_FALSE(token.empty());
  const std::size_t joins = bob.events().count<ev::MemberJoined>();
  alice.stop();
  EXPECT_FALSE(alice.running());

  // alice's program again, into the same room by its link: her share starts from the kept
  // choice, so the desktop does not ask, and bob sees the desktop again.
  ASSERT_TRUE(alice.start({"--server", devserver.service(), "--regular", "orvix://join/" + room}));
  std::size_t seen_joins = 0;
  ASSERT_TRUE(bob.events().wait_for<ev::MemberJoined>(
      [&](const ev::MemberJoined&) { return ++seen_joins > joins; }, 30s))
      << "bob never saw alice come back";
  // Her window draws the connected call's controls a frame after the call is up: a click read
  // from the earlier layout would land where the button was.
  ASSERT_TRUE(alice.wait_for(kCallWindow, "record", 10s))
      << "alice's call window does not show the call's controls";
  ASSERT_TRUE(alice.click(kCallWindow, "share"));
  expect_desktop_seen(bob, 2);
  if (HasFatalFailure()) return;
  EXPECT_EQ(times_asked(), asked_before + 1) << "the desktop asked again after a restart";
  alice.stop();
  EXPECT_FALSE(alice.running());
  EXPECT_EQ(program_log().find(token), std::string::npos) << "the kept choice was logged";
}

}  // namespace
}  // namespace desktop_test
