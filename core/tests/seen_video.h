// What a video sink of a test saw, for the tests that check the pictures one engine receives.
//
//   auto seen = std::make_shared<call::test::SeenVideo>();
//   auto pump = tasks.spawn(video::pump_video_frames(stream, call::test::sink_into(seen)));
//   ASSERT_TRUE(call::test::saw(seen, 10));
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "core/testing/call_test_support.h"
#include "core/video/video_sink.h"
#include "platform/livekit/track.h"

namespace orvix_core::call::test {

// Shared with the sink, which the engine may still call while it is torn down.
struct SeenVideo {
  std::mutex mutex;
  std::optional<livekit::VideoFrame> last;  // guarded by mutex
  int frames = 0;                           // guarded by mutex
};

inline video::SharedVideoSink sink_into(const std::shared_ptr<SeenVideo>& seen) {
  return std::make_shared<const video::VideoSink>([seen](const livekit::VideoFrame& f) {
    std::lock_guard lock(seen->mutex);
    ++seen->frames;
    seen->last = f;
  });
}

// Whether the sink has seen `frames` pictures, waiting up to 20 s for them.
inline bool saw(const std::shared_ptr<SeenVideo>& seen, int frames) {
  return orvix_core::testing::eventually(
      [&] {
        std::lock_guard lock(seen->mutex);
        return seen->frames >= frames;
      },
      std::chrono::seconds(20));
}

}  // namespace orvix_core::call::test
