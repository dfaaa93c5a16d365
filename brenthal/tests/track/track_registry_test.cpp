// The track registry: one bridge object per libwebrtc track while it lives, and no entry left
// behind by a track that has gone.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "brenthal/src/peer/peer_connection_factory.h"
#include "brenthal/src/rtp/rtp_sender.h"
#include "brenthal/src/rtp/rtp_transceiver.h"
#include "brenthal/src/source/video_track_source.h"
#include "brenthal/src/track/audio_track.h"
#include "brenthal/src/track/track_registry.h"
#include "brenthal/src/track/video_track.h"
#include "brenthal/testing/loopback_harness.h"

namespace brenthal {
namespace {

TEST(TrackRegistry, OneBridgeObjectPerLibwebrtcTrackWhileItLives) {
  testing::LoopbackPair loop;
  const auto& registry = loop.factory->tracks();
  ASSERT_TRUE(loop.a->add_transceiver_for_media(MediaType::Audio, {}).has_value());
  ASSERT_TRUE(loop.a->add_transceiver_for_media(MediaType::Video, {}).has_value());
  ASSERT_TRUE(loop.negotiate());
  ASSERT_TRUE(loop.b_events->log.wait_until(
      [](const auto& events) { return std::count(events.begin(), events.end(), "track") == 2; }));
  auto transceivers = loop.b_events->tracks();
  auto audio = transceivers[0]->receiver()->track();
  auto video = transceivers[1]->receiver()->track();
  EXPECT_TRUE(std::dynamic_pointer_cast<AudioTrack>(audio));
  EXPECT_TRUE(std::dynamic_pointer_cast<VideoTrack>(video));
  EXPECT_EQ(audio->kind(), "audio");
  EXPECT_EQ(transceivers[0]->receiver()->track(), audio);
  EXPECT_EQ(registry->size(), 2u);

  std::weak_ptr<MediaStreamTrack> first = audio;
  auto* native = audio->native();
  audio.reset();
  EXPECT_TRUE(first.expired());
  EXPECT_EQ(registry->size(), 1u);
  auto again = transceivers[0]->receiver()->track();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->native(), native);
  EXPECT_TRUE(again->enabled());
  EXPECT_EQ(registry->size(), 2u);

  // An object whose destructor runs late, after a new object took its native track's entry,
  // leaves that entry.
  const MediaStreamTrack* late = nullptr;
  registry->forget(native, late);
  EXPECT_EQ(transceivers[0]->receiver()->track(), again);
  EXPECT_EQ(registry->size(), 2u);
}

// A long call turns the camera on and off, or shares and stops, many times: each time a new
// track is made, sent and let go. The registry holds only the tracks still alive, and a track
// kept past the end of the call keeps what it needs.
TEST(TrackRegistry, EntriesGoWithTheirTracksOverManySwitches) {
  std::shared_ptr<VideoTrack> kept;
  {
    testing::LoopbackPair loop;
    const auto registry = loop.factory->tracks();
    auto source = new_video_track_source({320, 240}, false);
    kept = loop.factory->create_video_track("screen", *source);
    ASSERT_TRUE(kept);
    for (int i = 0; i < 20; ++i) {
      auto camera = loop.factory->create_video_track("camera-" + std::to_string(i), *source);
      ASSERT_TRUE(camera);
      auto sent = loop.a->add_transceiver(
          camera, {.direction = 1, .stream_ids = {"cam"}, .send_encodings = {}});
      ASSERT_TRUE(sent.has_value()) << sent.error();
      auto sender = (*sent)->sender();
      EXPECT_EQ(sender->track(), camera);
      EXPECT_EQ(registry->size(), 2u);
      ASSERT_TRUE(loop.a->remove_track(sender).has_value());
    }
    EXPECT_EQ(registry->size(), 1u);
  }
  EXPECT_EQ(kept->kind(), "video");
  EXPECT_TRUE(kept->set_enabled(false));
}

}  // namespace
}  // namespace brenthal
