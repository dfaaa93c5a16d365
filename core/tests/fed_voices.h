// Voices fed into a call on a development server instead of a microphone device, for the tests
// that check what one engine hears of another: each feed takes frames of 48 kHz mono floats at
// full scale 1.0.
//
//   class Heard : public call::test::FedVoicesSuite { ... };
//   auto bob_feed = call::test::publish_fed_microphone(bob);   // heard by the others
//   auto alice_feed = call::test::tap_feed(alice.tap());       // as her microphone would be
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "core/call/audio_tap.h"
#include "core/runtime/testing/block_on.h"
#include "core/tests/room_member.h"
#include "platform/livekit/audio_source.h"
#include "platform/livekit/testing/devserver_suite.h"

namespace orvix_core::call::test {

using VoiceFeed = std::function<void(std::span<const float>)>;

// A suite whose engines open no capture device: the voices are fed.
class FedVoicesSuite : public livekit::test::DevserverSuite {
 protected:
  static void SetUpTestSuite() {
    setenv("ORVIX_NO_MIC", "1", 1);
    DevserverSuite::SetUpTestSuite();
  }
  static void TearDownTestSuite() {
    DevserverSuite::TearDownTestSuite();
    unsetenv("ORVIX_NO_MIC");
  }
};

// Feeds `tap` as the capture hook feeds it while the microphone is on.
inline VoiceFeed tap_feed(std::shared_ptr<AudioTap> tap) {
  return [tap = std::move(tap)](std::span<const float> frame) {
    std::vector<float> scaled(frame.begin(), frame.end());
    for (auto& s : scaled) s *= 32768.0f;
    on_audio_tap_samples(*tap, scaled.data(), scaled.size(), 48000);
  };
}

// Publishes a microphone track of `member`'s that is fed instead of captured; no feed, with the
// test failed, when it could not be published.
inline VoiceFeed publish_fed_microphone(RoomMember& member) {
  auto source = std::make_shared<livekit::AudioSource>();
  auto track = member.room()->create_audio_track("microphone", source);
  if (!track) {
    ADD_FAILURE() << "no microphone track: " << track.error().message;
    return {};
  }
  auto published = runtime::testing::block_on(
      member.engine->executor(),
      member.room()->local_participant().publish_track(
          *track, livekit::TrackPublishOptions{.source = livekit::TrackSource::Microphone}));
  if (!published || !*published) {
    ADD_FAILURE() << "the fed microphone was not published";
    return {};
  }
  return [source](std::span<const float> frame) {
    std::vector<std::int16_t> samples(frame.size());
    for (std::size_t i = 0; i < frame.size(); ++i) {
      samples[i] = std::int16_t(std::clamp(frame[i] * 32767.0f, -32768.0f, 32767.0f));
    }
    (void)source->capture_frame(samples, 48000, 1);
  };
}

}  // namespace orvix_core::call::test
