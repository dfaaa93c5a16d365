// Hold-to-talk on a fake engine and a virtual clock: the 200 ms hold, shortcuts that spoil a
// press, a microphone that was already on, and the watch's ticks; then the same on a private X
// server with key presses played through XTest.
#include <dirent.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <set>

#include "apps/desktop/src/state/call/call_commands.h"
#include "apps/desktop/src/state/call/call_hold_to_talk.h"
#include "apps/desktop/tests/state/call/call_fixture.h"
#include "apps/desktop/tests/support/private_x_server.h"
#include "apps/desktop/tests/support/x_input.h"

namespace orvix_desktop::call::testing {
namespace {

using namespace std::chrono_literals;

using orvix_linux::keys::testing::FakeKeyState;

// What a scenario does at a time, in ms after a tick of the watch.
enum class Act { TalkDown, TalkUp, OtherTap, OtherDown, OtherUp };
// The key each act moves, and where to, in the order of `Act`.
struct KeyMove {
  bool FakeKeyState::*key;
  bool value;
};
constexpr KeyMove kMoves[] = {{&FakeKeyState::talk_down, true},
                              {&FakeKeyState::talk_down, false},
                              {&FakeKeyState::other_pressed, true},
                              {&FakeKeyState::other_down, true},
                              {&FakeKeyState::other_down, false}};
struct Step {
  int at_ms;
  Act act;
};
// A microphone command the engine must receive within [from_ms, to_ms].
struct Heard {
  std::string command;
  int from_ms;
  int to_ms;
};
struct Scenario {
  std::string name;
  bool mic_on;
  std::vector<Step> steps;
  int end_ms;
  std::vector<Heard> heard;
};

// The calls whose watch does not follow the keys; the tick it reads them at, when it does.
struct IdleWatch {
  std::string name;
  std::function<void(Call&)> set_up;
  bool setting;
  Duration tick;
};
const std::vector<IdleWatch> kIdleWatches = {
    {"setting off", [](Call&) {}, false, kTalkKeyIdleTick},
    {"stepped away", [](Call& c) { c.away = true; }, true, kTalkKeyTick},
    {"not connected", [](Call& c) { c.leg = Leg::Ended; }, true, kTalkKeyTick},
};

// Back from an idle watch: present and connected.
void back_in_the_call(Call& call, kit::Context<Call>&) {
  call.away = false;
  call.leg = Leg::Connected;
}

class HoldToTalkTest : public CallFixture {
 protected:
  void SetUp() override {
    start();
    connect();
    engine->log.clear();
  }

  // Moves the clock to just after the watch's next tick, so that ticks fall every 50 ms from
  // there (the microphone is off and the call is connected).
  void align_to_tick() {
    const int reads = keys->reads;
    while (keys->reads == reads) executor.advance(1ms);
    origin = executor.now();
  }

  // Plays the steps in 1 ms stages; gives each microphone command with its time.
  std::vector<std::pair<std::string, int>> play(const std::vector<Step>& steps, int end_ms) {
    std::vector<std::pair<std::string, int>> heard;
    std::size_t next = 0;
    for (int t = 0; t <= end_ms; ++t) {
      for (; next < steps.size() && steps[next].at_ms == t; ++next) {
        const KeyMove& move = kMoves[static_cast<std::size_t>(steps[next].act)];
        (*keys).*move.key = move.value;
      }
      const std::size_t before = engine->log.size();
      executor.advance(1ms);
      for (std::size_t i = before; i < engine->log.size(); ++i) {
        heard.emplace_back(engine->log[i], t + 1);
      }
    }
    return heard;
  }

  Instant origin{};
};

TEST_F(HoldToTalkTest, OpensAfterAHoldAndKeepsShortcutsOut) {
  const std::vector<Scenario> scenarios = {
      {"a hold of 150 ms does nothing", false, {{10, Act::TalkDown}, {160, Act::TalkUp}}, 400, {}},
      {"a hold of 400 ms opens within 50 ms of 200 ms and closes within 50 ms of the release",
       false,
       {{10, Act::TalkDown}, {410, Act::TalkUp}},
       600,
       {{"set_mic on", 210, 260}, {"set_mic off", 410, 460}}},
      {"Ctrl+C: C pressed 30 ms after Ctrl spoils the press",
       false,
       {{10, Act::TalkDown}, {40, Act::OtherTap}, {500, Act::TalkUp}},
       600,
       {}},
      {"another key at the tick that first sees Ctrl spoils the press",
       false,
       {{10, Act::OtherTap}, {10, Act::TalkDown}, {500, Act::TalkUp}},
       600,
       {}},
      {"another key last seen 100 ms before that tick does not",
       false,
       {{10, Act::OtherTap}, {110, Act::TalkDown}, {500, Act::TalkUp}},
       600,
       {{"set_mic on", 350, 350}, {"set_mic off", 550, 550}}},
      {"another key held all along spoils every press",
       false,
       {{0, Act::OtherDown}, {60, Act::TalkDown}, {500, Act::TalkUp}},
       600,
       {}},
      {"a key used while the hold has the microphone open closes it until Ctrl is pressed again",
       false,
       {{10, Act::TalkDown},
        {300, Act::OtherTap},
        {700, Act::TalkUp},
        {760, Act::TalkDown},
        {1100, Act::TalkUp}},
       1200,
       {{"set_mic on", 250, 250},
        {"set_mic off", 300, 350},
        {"set_mic on", 1000, 1050},
        {"set_mic off", 1100, 1150}}},
      {"a microphone already on is left alone, also at the release",
       true,
       {{10, Act::TalkDown}, {600, Act::TalkUp}},
       1200,
       {}},
  };
  for (const auto& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    *keys = {};
    send(orvix_core::call::event::MicChanged{scenario.mic_on});
    executor.advance(1s);  // any earlier press is released
    align_to_tick();
    engine->log.clear();
    const auto heard = play(scenario.steps, scenario.end_ms);
    ASSERT_EQ(heard.size(), scenario.heard.size());
    for (std::size_t i = 0; i < heard.size(); ++i) {
      EXPECT_EQ(heard[i].first, scenario.heard[i].command);
      EXPECT_GE(heard[i].second, scenario.heard[i].from_ms) << heard[i].first;
      EXPECT_LE(heard[i].second, scenario.heard[i].to_ms) << heard[i].first;
    }
    // The engine's report of each command, as in a call.
    send(orvix_core::call::event::MicChanged{false});
  }
}

TEST_F(HoldToTalkTest, AnOpenHoldFollowsTheEnginesReportAndTheMuteClick) {
  align_to_tick();
  keys->talk_down = true;
  executor.advance(300ms);
  ASSERT_EQ(engine->log, std::vector<std::string>{"set_mic on"});
  EXPECT_TRUE(read().talk_key_held);
  send(orvix_core::call::event::MicChanged{true});
  executor.advance(200ms);
  EXPECT_EQ(engine->log.size(), 1u) << "the open hold is not opened twice";

  // A click on the mic ends the hold; the key, still down, does not open it again.
  update([](Call& c, kit::Context<Call>& cx) { toggle_mute(c, cx); });
  send(orvix_core::call::event::MicChanged{false});
  executor.advance(500ms);
  EXPECT_EQ(engine->log, (std::vector<std::string>{"set_mic on", "set_mic off"}));
}

// A Wayland desktop without global shortcuts: the reader of XWayland still works for keys typed
// into the program's windows, and the call says once why the key is not heard elsewhere.
TEST_F(HoldToTalkTest, AWaylandDesktopWithoutGlobalShortcutsIsToldOnceAndTheKeyStillWorks) {
  auto& talk = app.global<TalkKeys>();
  talk.unavailable = "hold-to-talk on Wayland needs the desktop's global shortcuts";
  talk.notice = "Hold to talk needs global shortcuts on this desktop; click the mic to talk.";
  align_to_tick();
  ASSERT_TRUE(read().notice);
  EXPECT_EQ(read().notice->text, talk.notice);
  update([](Call& c, kit::Context<Call>&) { c.notice.reset(); });
  keys->talk_down = true;
  executor.advance(300ms);
  EXPECT_EQ(engine->log, std::vector<std::string>{"set_mic on"});
  EXPECT_FALSE(read().notice) << "told twice";
}

TEST_F(HoldToTalkTest, TheKeysAreNotReadWhenTheWatchIsIdle) {
  for (const auto& c : kIdleWatches) {
    SCOPED_TRACE(c.name);
    host->call.hold_to_talk = c.setting;
    keys->talk_down = true;
    const int reads = keys->reads;
    Duration tick{};
    update([&](Call& call, kit::Context<Call>& cx) {
      c.set_up(call);
      tick = check_hold_to_talk_key(call, cx, talk_keys(cx.app()));
    });
    EXPECT_EQ(tick, c.tick);
    executor.advance(5s);
    EXPECT_EQ(keys->reads, reads);
    EXPECT_TRUE(engine->log.empty());
    update(back_in_the_call);
  }
}

// Key presses played on a private X server, read through the program's X11 reader.
class HoldToTalkOnXTest : public CallFixture {
 protected:
  void SetUp() override {
    if (!xserver.running()) GTEST_SKIP() << "Xvfb did not start";
    const std::set<int> before = open_fds();
    auto reader = orvix_linux::keys::open_x11_key_state(xserver.display().c_str());
    ASSERT_TRUE(reader) << reader.error();
    for (int fd : open_fds()) {
      if (!before.contains(fd)) reader_fd = fd;  // the reader's connection to the X server
    }
    ASSERT_GE(reader_fd, 0);
    app.set_global(
        TalkKeys{.reader = std::shared_ptr<orvix_linux::keys::KeyState>(std::move(*reader))});
    input = std::make_unique<desktop_test::XInput>(xserver.display());
    ASSERT_TRUE(input->connected());
    start();
    connect();
    executor.advance(1s);  // past the watch's first tick
    engine->log.clear();
  }
  void TearDown() override {
    // The reader's connection goes before its X server does.
    app.set_global(TalkKeys{});
  }

  void key(const std::string& name, bool down) { input->hold_key(name, down); }
  void button(unsigned int number) { input->click(number); }
  // Runs the watch for `d` of virtual time.
  void wait(Duration d) { executor.advance(d); }
  // Holds right Ctrl until the microphone opens, taps C between two polls and releases Ctrl:
  // the tap is up again at the next poll but still counts, so the microphone closes.
  void expect_a_tap_between_polls_closes_the_hold() {
    engine->log.clear();
    key("Control_R", true);
    wait(300ms);
    ASSERT_EQ(engine->log, std::vector<std::string>{"set_mic on"});
    wait(20ms);
    key("c", true);
    key("c", false);
    wait(50ms);
    EXPECT_EQ(engine->log, (std::vector<std::string>{"set_mic on", "set_mic off"}));
    wait(500ms);
    EXPECT_EQ(engine->log.size(), 2u) << "the microphone stays closed while Ctrl stays down";
    key("Control_R", false);
    wait(100ms);
  }

  static std::set<int> open_fds() {
    std::set<int> fds;
    DIR* dir = opendir("/proc/self/fd");
    const int own = dirfd(dir);
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') fds.insert(std::atoi(entry->d_name));
    }
    closedir(dir);
    fds.erase(own);
    return fds;
  }
  // What the X server has sent the reader that it has not read yet.
  [[nodiscard]] int unread_bytes() const {
    int bytes = 0;
    ioctl(reader_fd, FIONREAD, &bytes);
    return bytes;
  }

  int reader_fd = -1;
  desktop_test::PrivateXServer xserver;
  std::unique_ptr<desktop_test::XInput> input;
};

TEST_F(HoldToTalkOnXTest, HoldTapBetweenPollsAndRelease) {
  // Hold right Ctrl (Shift held with it is no shortcut): the microphone opens, then closes on
  // the release.
  key("Shift_L", true);
  key("Control_R", true);
  wait(300ms);
  EXPECT_EQ(engine->log, std::vector<std::string>{"set_mic on"});
  key("Control_R", false);
  key("Shift_L", false);
  wait(100ms);
  EXPECT_EQ(engine->log, (std::vector<std::string>{"set_mic on", "set_mic off"}));

  // Hold again, and tap C between two polls.
  expect_a_tap_between_polls_closes_the_hold();

  // A mouse click between polls spoils a new press before it opens anything.
  engine->log.clear();
  key("Control_R", true);
  wait(60ms);
  button(1);
  wait(500ms);
  key("Control_R", false);
  wait(100ms);
  EXPECT_TRUE(engine->log.empty());
}

// The X server goes away while the key is held (the session ends): the ticks that read the key
// inside the Call's updates go on, see it up and close the microphone; the call's end stops
// following presses. Xlib's own handler ends the process on a broken connection, as Qt's does.
TEST_F(HoldToTalkOnXTest, TheXServerGoingAwayReadsAsTheKeyReleased) {
  key("Control_R", true);
  wait(300ms);
  ASSERT_EQ(engine->log, std::vector<std::string>{"set_mic on"});
  input.reset();  // the test's own connection would end the process at its close
  xserver.kill_now();
  wait(300ms);
  EXPECT_EQ(engine->log, (std::vector<std::string>{"set_mic on", "set_mic off"}));
  call.reset();
  wait(3s);
}

TEST_F(HoldToTalkOnXTest, NoInputQueuesForTheReaderWhileTheKeyIsNotWatched) {
  // 300 taps are some 11 KB of raw events; a reader that keeps none of them holds at most the
  // server's word that the keyboard changed (XTest's device took over), a few events of 32 bytes.
  constexpr int kTaps = 300;
  constexpr int kFewEvents = 8 * 32;
  for (const auto& c : kIdleWatches) {
    SCOPED_TRACE(c.name);
    host->call.hold_to_talk = c.setting;
    update([&](Call& call, kit::Context<Call>&) { c.set_up(call); });
    wait(3s);
    for (int i = 0; i < kTaps; ++i) {
      key("a", true);
      key("a", false);
    }
    wait(6s);
    EXPECT_LT(unread_bytes(), kFewEvents);

    // Watched again: a tap between two polls is seen again, and spoils a hold.
    host->call.hold_to_talk = true;
    update(back_in_the_call);
    wait(1s);
    expect_a_tap_between_polls_closes_the_hold();
    send(orvix_core::call::event::MicChanged{false});
  }

  // The call is gone: its watch stops following the keys.
  call.reset();
  wait(3s);
  for (int i = 0; i < kTaps; ++i) {
    key("a", true);
    key("a", false);
  }
  EXPECT_LT(unread_bytes(), kFewEvents);
}

}  // namespace
}  // namespace orvix_desktop::call::testing
