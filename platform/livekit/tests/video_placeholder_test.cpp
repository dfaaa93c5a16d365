// Placeholder frames: black frames of the source's size every 100 ms until the first captured
// frame, then nothing more.
#include "platform/livekit/video_source.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>

#include "api/media_stream_interface.h"
#include "api/video/video_frame.h"
#include "api/video/video_sink_interface.h"
#include "brenthal/src/source/video_track_source.h"

namespace livekit {
namespace {

class CountingSink final : public rtc::VideoSinkInterface<webrtc::VideoFrame> {
 public:
  void OnFrame(const webrtc::VideoFrame& frame) override {
    if (captured) return;  // the camera's own frame
    auto i420 = frame.video_frame_buffer()->ToI420();
    EXPECT_EQ(i420->width(), 64);
    EXPECT_EQ(i420->DataY()[0], 0);  // black
    EXPECT_EQ(i420->DataU()[0], 128);
    ++frames;
  }
  std::atomic<int> frames{0};
  std::atomic<bool> captured{false};
};

TEST(VideoPlaceholder, BlackFramesUntilTheFirstCapturedFrame) {
  auto source = std::make_shared<VideoSource>(VideoDimensions{64, 48}, false);
  CountingSink sink;
  source->bridge()->native()->AddOrUpdateSink(&sink, rtc::VideoSinkWants());
  boost::asio::io_context io;
  boost::asio::co_spawn(io, push_placeholder_frames(source), boost::asio::detached);
  boost::asio::steady_timer stop(io, std::chrono::milliseconds(250));
  stop.async_wait([&](auto) {
    EXPECT_GE(sink.frames.load(), 2);  // at 0, 100 and 200 ms
    sink.captured = true;
    VideoFrame captured{64, 48, 1, std::vector<uint8_t>(i420_size(64, 48), 0)};
    source->capture_frame(captured);  // the camera's first picture ends them
  });
  io.run();  // returns once the placeholder loop has ended
  EXPECT_EQ(source->captured_frames(), 1u);
  source->bridge()->native()->RemoveSink(&sink);
}

}  // namespace
}  // namespace livekit
