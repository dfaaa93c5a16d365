// The call's audio device off the happy path: no sound server at all, a microphone that cannot
// be opened, speakers that cannot, and a chosen device that gave way to the system default. The
// call joins in every case; the microphone shows off with a sentence whenever nothing records,
// and stays off when asked on until a microphone opens again.
#include "core/call/call_audio.h"

#include <gtest/gtest.h>

#include "core/call/engine.h"
#include "core/call/engine_state.h"
#include "core/testing/call_test_support.h"
#include "core/tests/call_engine_fixture.h"
#include "platform/livekit/testing/fake_room.h"

namespace orvix_core::call {
namespace {

using orvix_core::testing::eventually;
using namespace std::chrono_literals;
using Notice = livekit::AudioDeviceNotice;
using livekit::AudioDirection;

// The fake rooms' connector, with a sound server that does not answer.
class NoSoundServer final : public livekit::RoomConnector {
 public:
  explicit NoSoundServer(std::shared_ptr<livekit::RoomConnector> inner) : inner_(std::move(inner)) {}
  boost::asio::awaitable<livekit::Result<livekit::Connection>> connect(
      std::string url, std::string token, livekit::RoomOptions options) override {
    return inner_->connect(std::move(url), std::move(token), std::move(options));
  }
  livekit::Result<std::shared_ptr<livekit::PlatformAudio>> open_platform_audio() override {
    return livekit::make_error(livekit::ErrorKind::Internal, "Failed to initialize platform audio");
  }

 private:
  std::shared_ptr<livekit::RoomConnector> inner_;
};

class CallAudioDevice : public test::EngineTest {
 protected:
  void start(bool sound_server) {
    bus_->add_token("tok-a", {.room = "r1", .identity = "alice", .name = "Alice"});
    bus_->add_participant("r1", {.identity = "bob"});
    std::shared_ptr<livekit::RoomConnector> connector = bus_->connector();
    if (!sound_server) connector = std::make_shared<NoSoundServer>(connector);
    EngineTest::start({.connector = connector});
    engine_->init_state();
    engine_->join_room({.identity = "alice", .url = "wss://m.test", .token = "tok-a"});
    ASSERT_TRUE(events_->wait_for<event::Connected>()) << "the call did not join";
  }
  // The problems shown so far with this text.
  std::size_t problems(std::string_view text) {
    (void)events_->count<event::MediaProblem>(50ms);
    std::size_t n = 0;
    events_->for_each([&](const EngineEvent& e) {
      if (auto* p = std::get_if<event::MediaProblem>(&e); p && p->message == text) ++n;
    });
    return n;
  }
  // The last MicChanged so far.
  std::optional<bool> mic_shown() {
    (void)events_->count<event::MicChanged>(50ms);
    std::optional<bool> on;
    events_->for_each([&](const EngineEvent& e) {
      if (auto* m = std::get_if<event::MicChanged>(&e)) on = m->on;
    });
    return on;
  }
  std::optional<livekit::TrackPublication> published_mic() {
    auto alice = bus_->participant("r1", "alice");
    if (!alice) return std::nullopt;
    for (const auto& t : alice->tracks)
      if (t.source == livekit::TrackSource::Microphone) return t;
    return std::nullopt;
  }
};

TEST_F(CallAudioDevice, WithoutASoundServerTheCallJoinsWithTheMicrophoneOffAndSaysWhy) {
  start(false);
  ASSERT_TRUE(events_->wait_for<event::MediaProblem>(
      [](const event::MediaProblem& p) { return p.message == kNoSoundServer; }));
  EXPECT_EQ(mic_shown(), false);
  EXPECT_FALSE(published_mic()) << "no microphone track without a device";
  EXPECT_EQ(events_->count<event::ConnectFailed>(0ms), 0u);

  // Asked on, it stays off and says why again.
  engine_->set_mic(true);
  ASSERT_TRUE(eventually([&] { return problems(kNoSoundServer) == 2; }));
  EXPECT_EQ(mic_shown(), false);
}

TEST_F(CallAudioDevice, WhatTheDeviceSaysReachesTheCall) {
  start(true);
  ASSERT_TRUE(events_->wait_for<event::MicChanged>([](auto& m) { return m.on; }));
  ASSERT_TRUE(eventually([&] { return published_mic().has_value(); }));

  // A chosen device that went: said once per notice, the microphone stays as it was.
  apply_audio_notice(engine_->context(),
                     {AudioDirection::Microphone, Notice::Kind::MovedToDefault, "usb-mic"});
  apply_audio_notice(engine_->context(),
                     {AudioDirection::Speaker, Notice::Kind::MovedToDefault, "usb-headset"});
  ASSERT_TRUE(eventually([&] { return problems(kMicrophoneMovedToDefault) == 1; }));
  ASSERT_TRUE(eventually([&] { return problems(kSpeakerMovedToDefault) == 1; }));
  EXPECT_EQ(mic_shown(), true);

  // Speakers that cannot open: said; the microphone goes on.
  apply_audio_notice(engine_->context(), {AudioDirection::Speaker, Notice::Kind::CannotOpen, {}});
  ASSERT_TRUE(eventually([&] { return problems(kSpeakerUnavailable) == 1; }));
  EXPECT_EQ(mic_shown(), true);

  // A microphone that cannot open: off (and muted for the others), said, and kept off.
  apply_audio_notice(engine_->context(),
                     {AudioDirection::Microphone, Notice::Kind::CannotOpen, {}});
  ASSERT_TRUE(eventually([&] { return problems(kMicrophoneUnavailable) == 1; }));
  EXPECT_EQ(mic_shown(), false);
  ASSERT_TRUE(eventually([&] { return published_mic() && published_mic()->muted; }));
  engine_->set_mic(true);
  ASSERT_TRUE(eventually([&] { return problems(kMicrophoneUnavailable) == 2; }));
  EXPECT_EQ(mic_shown(), false);

  // One opens again (another was chosen): it can be turned on.
  apply_audio_notice(engine_->context(), {AudioDirection::Microphone, Notice::Kind::Opened, {}});
  engine_->set_mic(true);
  ASSERT_TRUE(eventually([&] { return mic_shown() == true; }));
  ASSERT_TRUE(eventually([&] { return published_mic() && !published_mic()->muted; }));
  EXPECT_EQ(problems(kMicrophoneUnavailable), 2u);
}

}  // namespace
}  // namespace orvix_core::call
