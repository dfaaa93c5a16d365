// Remote video to the desktop's sink: every frame of the stream in order, and the task ends
// with its stream.
#include "core/video/pump_video_frames.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/runtime/task.h"
#include "core/tests/runtime_fixture.h"

namespace orvix_core::video {
namespace {

class VideoPump : public runtime::testing::RuntimeFixture {
 protected:
  VideoPump() : RuntimeFixture({.name = "pump-test", .workers = 1}) {}
};

TEST_F(VideoPump, HandsOnEveryFrameAndEndsWithTheStream) {
  auto stream = std::make_shared<livekit::VideoFrameStream>(runtime_->executor(), 4);
  for (int i = 1; i <= 3; ++i) stream->push({2, 2, i, std::vector<std::uint8_t>(6)});
  std::vector<std::int64_t> seen;  // only the pump's strand touches it until the join
  auto sink = std::make_shared<const VideoSink>(
      [&seen](const livekit::VideoFrame& f) { seen.push_back(f.timestamp_us); });
  auto handle = runtime::spawn(runtime_->executor(), pump_video_frames(stream, sink));
  stream->close();  // the track went away
  ASSERT_TRUE(join(std::move(handle)));
  EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2, 3}));
}

}  // namespace
}  // namespace orvix_core::video
