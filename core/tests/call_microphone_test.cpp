// The microphone: the no-microphone switch, the publishing task against leaving and muting,
// and `Engine::set_mic` before and after the track exists.
#include "core/call/microphone.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "brenthal/src/audio/capture_switches.h"
#include "core/call/engine.h"
#include "core/call/mic_sink.h"
#include "core/testing/call_test_support.h"
#include "core/tests/call_engine_fixture.h"
#include "core/tests/call_stub_room.h"
#include "platform/livekit/testing/fake_room.h"

namespace orvix_core::call {
namespace {

using orvix_core::testing::eventually;
using orvix_core::testing::LogCapture;
using namespace std::chrono_literals;

// Sets or clears the two switches for one case and restores them after.
class MicEnv {
 public:
  MicEnv(const char* orvix, const char* yantcall) {
    // A null argument removes the variable; any other value, the empty string included, sets it.
    // The environment belongs to the whole process, so the object must exist before the code that
    // reads the switches runs.
    save("ORVIX_NO_MIC", orvix);
    save("YANTCALL_NO_MIC", yantcall);
  }
  ~MicEnv() {
    // A variable that was absent is removed again and not set to "", because an empty value
    // already counts as set. Restoring in saved order is right as long as each name is saved once.
    for (auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

 private:
  void save(const std::string& name, const char* value) {
    const char* old = std::getenv(name.c_str());
    // The old value is copied before the variable changes, since a later setenv or unsetenv may
    // invalidate the pointer from getenv.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value)
      setenv(name.c_str(), value, 1);
    else
      unsetenv(name.c_str());
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(CallMicrophone, TheNoMicrophoneSwitchCountsByPresence) {
  const struct {
    const char* orvix;
    const char* yantcall;
    bool set;
  } cases[] = {
      {nullptr, nullptr, false}, {"1", nullptr, true}, {"", nullptr, true},
      {nullptr, "", true},       {"", "1", true},      {nullptr, "0", true},
  };
  for (const auto& c : cases) {
    // The object lives for one round of the loop, so each case starts from the original
    // environment. Even "" and "0" switch the microphone off, because the value is not looked at.
    MicEnv env(c.orvix, c.yantcall);
    EXPECT_EQ(no_mic_env_set(), c.set)
        << (c.orvix ? c.orvix : "-") << " " << (c.yantcall ? c.yantcall : "-");
  }
}

class CallMic : public test::EngineTest {
 protected:
  // Loops over cases call this again after TearDown to get a new engine. It does not join, so a
  // test can first state a wish, change the environment or put in a stub room.
  void SetUp() override {
    bus_->add_token("tok-a", {.room = "r1", .identity = "alice", .name = "Alice"});
    bus_->add_participant("r1", {.identity = "bob"});
    start();
    engine_->init_state();
  }

  void join() {
    engine_->join_room({.identity = "alice", .url = "wss://m.test", .token = "tok-a"});
    // Connected does not mean that the microphone is published; that is reported later by
    // MicChanged, which tests await separately.
    ASSERT_TRUE(events_->wait_for<event::Connected>());
  }
  // Alice's microphone publication as bob's side of the server sees it.
  std::optional<livekit::TrackPublication> published_mic() {
    // The result is empty both when alice is not in the room and when she has no microphone track.
    // It is a snapshot, so call this again after a mute.
    auto alice = bus_->participant("r1", "alice");
    if (!alice) return std::nullopt;
    for (const auto& t : alice->tracks) {
      if (t.source == livekit::TrackSource::Microphone) return t;
    }
    return std::nullopt;
  }
  template <class F>
  auto with_state(F f) {
    // The result is returned by value, so it can be used after the lock is released.
    auto lock = engine_->state_handle()->lock();
    return f(engine_->state_handle()->state());
  }
};

TEST_F(CallMic, PublishedOnUnlessWantedOffBeforehand) {
  struct Case {
    const char* name;
    std::optional<bool> before;  // set_mic before the join
    bool on;
  };
  const Case cases[] = {{"nothing asked", std::nullopt, true},
                        {"off before the track exists", false, false},
                        {"on before the track exists", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.before) engine_->set_mic(*c.before);
    join();
    auto changed = events_->wait_for<event::MicChanged>();
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->on, c.on);
    // The count includes the event already received above, so 1 means that the earlier `set_mic`
    // added none.
    EXPECT_EQ(events_->count<event::MicChanged>(20ms), 1u) << "the wish itself sent nothing";
    ASSERT_TRUE(eventually([&] { return published_mic().has_value(); }));
    EXPECT_EQ(published_mic()->muted, !c.on);
    const auto& switches = *bus_->capture_switches();
    EXPECT_EQ(with_state([](EngineState& s) { return s.capture; }), bus_->capture_switches());
    // One comparison covers both directions: the current sink must be the call's tap when the
    // microphone is on and must not be when it is off.
    EXPECT_EQ(current_mic_sink(switches) == with_state([](EngineState& s) { return s.mic_sink; }),
              c.on)
        << "the call's tap hears the microphone only while it is on";
    EXPECT_EQ(switches.silenced(), !c.on) << "a muted microphone sends silence";
    EXPECT_EQ(switches.voice() != nullptr, !c.on) << "and is listened to for speech";
    engine_->leave_call();
    // There is no wait before these checks: `leave_call` must take out the tap and the watch
    // before it returns.
    EXPECT_FALSE(current_mic_sink(switches)) << "leaving takes the tap out";
    EXPECT_FALSE(switches.voice()) << "and the watch";
    TearDown();
    // After the last case this leaves a started engine for the TearDown that gtest itself runs.
    SetUp();
  }
}

// Each connection with a microphone sets noise suppression up before the microphone is published:
// the device's own suppressor is on for WebRTC's mode (and for the neural mode, which falls back
// to it when this build has no model) and off when suppression is off.
TEST_F(CallMic, NoiseSuppressionIsSetUpBeforeTheMicrophone) {
  struct Case {
    const char* mode;  // ORVIX_DENOISE
    bool device_ns;
  };
  const Case cases[] = {{"off", false}, {"webrtc", true}, {nullptr, true}, {"off", false}};
  const char* old = std::getenv("ORVIX_DENOISE");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode ? c.mode : "unset");
    if (c.mode)
      setenv("ORVIX_DENOISE", c.mode, 1);
    else
      unsetenv("ORVIX_DENOISE");
    auto& switches = *bus_->capture_switches();
    // The switch is first set to the opposite of the expected value, so a connection that never
    // touches it fails the case.
    switches.set_device_ns_enabled(!c.device_ns);
    join();
    ASSERT_TRUE(events_->wait_for<event::MicChanged>());
    // MicChanged follows the publishing, and suppression is set up before that, so the switch
    // already has its final value here.
    EXPECT_EQ(switches.device_ns_enabled(), c.device_ns);
    EXPECT_TRUE(switches.device_agc_enabled());
    engine_->leave_call();
    TearDown();
    SetUp();
  }
  if (saved)
    setenv("ORVIX_DENOISE", saved->c_str(), 1);
  else
    unsetenv("ORVIX_DENOISE");
}

TEST_F(CallMic, SetMicMutesThePublishedTrackAndReportsEveryTime) {
  join();
  ASSERT_TRUE(events_->wait_for<event::MicChanged>());
  // Each value comes twice, so the second command of a pair changes nothing and must still be
  // reported.
  for (bool on : {false, false, true, true}) {
    engine_->set_mic(on);
    // The mute is visible at once: `set_mic` applies it to the published track before it returns.
    EXPECT_EQ(published_mic()->muted, !on);
    EXPECT_FALSE(with_state([](EngineState& s) { return s.mic_off; }))
        << "with a track the wish is not recorded";
  }
  // The event received after the join is counted too: 1 from publishing plus 4 commands makes 5.
  EXPECT_EQ(events_->count<event::MicChanged>(), 5u) << "one at publishing, one per command";
  EXPECT_TRUE(current_mic_sink(*bus_->capture_switches()));
}

TEST_F(CallMic, ACallLeftDuringPublishingGetsNoMicrophone) {
  struct Case {
    const char* name;
    bool accepted;
  };
  for (const auto& c : {Case{"published", true}, Case{"refused", false}}) {
    SCOPED_TRACE(c.name);
    auto room = std::make_shared<test::StubRoom>();
    room->participant.gate_publish = true;
    room->participant.publish_accepted = c.accepted;
    // With the stub as the state's room, the task spawned below belongs to the current call until
    // `leave_call` takes the room out.
    with_state([&](EngineState& s) { s.room = room; });
    (void)engine_->context()->tasks.spawn(microphone_task(engine_->context(), room));
    // The publish must be in flight before the call is left, and the gate opens only after that;
    // this order puts the end of the publish into a call that is already over.
    ASSERT_TRUE(eventually([&] { return room->participant.publishing.load() == 1; }));
    engine_->leave_call();
    room->participant.publish_gate.set();
    std::this_thread::sleep_for(50ms);
    // Both outcomes must stay silent: an accepted publish leaves no track in the state, and a
    // refused one is no problem to report for a call that has ended.
    EXPECT_FALSE(with_state([](EngineState& s) { return s.mic_track.has_value(); }));
    EXPECT_EQ(events_->count<event::MicChanged>(), 0u);
    EXPECT_EQ(events_->count<event::MediaProblem>(), 0u);
  }
}

TEST_F(CallMic, APublishingFailureOfTheCurrentCallIsAMediaProblem) {
  // The stub refuses to publish as it stands, and here the room stays current, so the same failure
  // is reported.
  auto room = std::make_shared<test::StubRoom>();
  with_state([&](EngineState& s) { s.room = room; });
  (void)engine_->context()->tasks.spawn(microphone_task(engine_->context(), room));
  auto problem = events_->wait_for<event::MediaProblem>();
  ASSERT_TRUE(problem);
  EXPECT_EQ(problem->message, "microphone: no tracks here");
  engine_->set_mic(false);
  // The failed publish left no track to mute, so the command records the wish and sends no event.
  EXPECT_TRUE(with_state([](EngineState& s) { return s.mic_off; }));
  EXPECT_EQ(events_->count<event::MicChanged>(), 0u);
  with_state([&](EngineState& s) { s.room.reset(); });
}

TEST_F(CallMic, WithoutAMicrophoneTheCallStillConnects) {
  LogCapture log;
  // An empty value is enough. It is set after the engine has started, so this also shows that the
  // switch is obeyed at the join.
  MicEnv env("", nullptr);
  join();
  EXPECT_TRUE(log.wait_for("ORVIX_NO_MIC set: no microphone, no speaker"));
  // The 100 ms leave time for a late event, since the absence of one cannot be awaited.
  EXPECT_EQ(events_->count<event::MicChanged>(100ms), 0u);
  EXPECT_FALSE(published_mic());
  EXPECT_FALSE(with_state([](EngineState& s) { return s.audio != nullptr; }));
}

}  // namespace
}  // namespace orvix_core::call
