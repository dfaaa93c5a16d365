// Decoded frames as a bridge track's streams hand them over: a shared stream gives the decoder's
// own buffer, held until every copy of the frame is gone, and a packed stream a tight copy. A
// local track stands in for a remote one: its sinks get frames the way a decoder's do. The
// buffers come from libwebrtc's frame buffer pool, which is how a decoder gets them: the pool
// hands a buffer out again as soon as no one else holds it.
#include "platform/livekit/bridge_tracks.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <cstring>
#include <memory>
#include <optional>

#include "brenthal/src/peer/peer_connection_factory.h"
#include "brenthal/src/track/video_track.h"
#include "brenthal/src/video/video_frame.h"
#include "brenthal/src/video/video_frame_buffer.h"
#include "common_video/include/video_frame_buffer_pool.h"
#include "platform/livekit/rtc_session_state.h"
#include "platform/livekit/video_source.h"

namespace livekit {
namespace {

// Fills a buffer's visible pixels with `luma` and its chroma with 100 and 200, and the bytes
// past each row's end (the stride's padding) with 7, which no reader may show.
void fill(webrtc::I420Buffer& buffer, uint8_t luma) {
  auto plane = [](uint8_t* data, int stride, int width, int height, uint8_t value) {
    for (int row = 0; row < height; ++row) {
      std::memset(data + row * stride, 7, stride);
      std::memset(data + row * stride, value, width);
    }
  };
  plane(buffer.MutableDataY(), buffer.StrideY(), buffer.width(), buffer.height(), luma);
  plane(buffer.MutableDataU(), buffer.StrideU(), buffer.ChromaWidth(), buffer.ChromaHeight(), 100);
  plane(buffer.MutableDataV(), buffer.StrideV(), buffer.ChromaWidth(), buffer.ChromaHeight(), 200);
}

// The frame's planes hold `luma`, 100 and 200 on every visible pixel, read through their strides.
void expect_picture(const VideoFrame& frame, uint8_t luma) {
  const auto planes = i420_planes(frame);
  ASSERT_TRUE(planes);
  const int cw = (frame.width + 1) / 2;
  const int ch = (frame.height + 1) / 2;
  for (int row = 0; row < frame.height; ++row) {
    for (int x = 0; x < frame.width; ++x) {
      ASSERT_EQ(planes->y[row * planes->stride_y + x], luma) << "at " << x << "," << row;
    }
  }
  for (int row = 0; row < ch; ++row) {
    for (int x = 0; x < cw; ++x) {
      ASSERT_EQ(planes->u[row * planes->stride_u + x], 100);
      ASSERT_EQ(planes->v[row * planes->stride_v + x], 200);
    }
  }
}

class BridgeVideoFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    auto factory = rtc_detail::shared_factory();
    ASSERT_TRUE(factory);
    auto bridge = factory->create_video_track("camera", *source_->bridge());
    ASSERT_TRUE(bridge);
    track_ = std::make_shared<RemoteBridgeTrack>(std::move(bridge), "TR_video");
  }

  // Pushes a buffer of `width` x `height` through the track: one of the pool's, or, given a
  // luma stride, one with rows padded to it (as some decoders' are).
  rtc::scoped_refptr<webrtc::I420Buffer> push(int width, int height, uint8_t luma,
                                              int stride_y = 0) {
    auto buffer = stride_y == 0 ? pool_.CreateI420Buffer(width, height)
                                : webrtc::I420Buffer::Create(width, height, stride_y,
                                                             stride_y / 2, stride_y / 2);
    fill(*buffer, luma);
    auto builder = brenthal::new_video_frame_builder();
    builder->set_video_frame_buffer(brenthal::VideoFrameBuffer(buffer.get()));
    builder->set_timestamp_us(++timestamp_us_);
    EXPECT_TRUE(source_->capture_native(*builder->build()));
    return buffer;
  }

  boost::asio::io_context io_;
  std::shared_ptr<VideoSource> source_ = std::make_shared<VideoSource>(VideoDimensions{}, false);
  std::shared_ptr<RemoteBridgeTrack> track_;
  webrtc::VideoFrameBufferPool pool_{false, 8};
  int64_t timestamp_us_ = 0;
};

TEST_F(BridgeVideoFrames, ASharedFrameIsTheDecodersBufferWhichIsNotReusedWhileTheFrameLives) {
  auto stream = track_->open_video(io_.get_executor(), 1, VideoFrameForm::Shared);
  std::optional<VideoFrame> shown;
  // The size changes from frame to frame, as a sender's does when its bandwidth grows.
  struct Case {
    int width, height;
    uint8_t luma;
    int stride_y;  // 0: a pooled buffer, rows as wide as the frame
  };
  for (const Case c : {Case{64, 36, 40, 0}, Case{640, 360, 90, 0}, Case{100, 60, 120, 128},
                       Case{1280, 720, 160, 0}, Case{320, 180, 220, 0}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    auto sent = push(c.width, c.height, c.luma, c.stride_y);
    std::optional<VideoFrame> frame = stream->try_next();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width, c.width);
    EXPECT_EQ(frame->height, c.height);
    EXPECT_TRUE(frame->i420.empty()) << "the planes were copied";
    EXPECT_EQ(frame->shared_planes.y, sent->DataY());
    EXPECT_EQ(frame->shared_planes.stride_y, sent->StrideY());
    EXPECT_EQ(frame->shared_planes.u, sent->DataU());
    EXPECT_EQ(frame->shared_planes.stride_v, sent->StrideV());
    sent = nullptr;

    // The frame being shown holds its buffer: the decoder's next buffer is another one, so the
    // picture keeps its pixels while the next frame is decoded into the pool.
    if (c.stride_y == 0) {
      auto next = pool_.CreateI420Buffer(c.width, c.height);
      EXPECT_NE(next->DataY(), frame->shared_planes.y);
      fill(*next, 1);
    }
    expect_picture(*frame, c.luma);
    shown = std::move(frame);  // the frame shown before goes
  }
  // Once the last frame goes, its buffer is the decoder's again.
  const uint8_t* held = shown->shared_planes.y;
  shown.reset();
  EXPECT_EQ(pool_.CreateI420Buffer(320, 180)->DataY(), held)
      << "the last frame's buffer was kept after the frame went";
}

TEST_F(BridgeVideoFrames, APackedFrameIsATightCopyThatOutlivesTheDecodersBuffer) {
  auto packed = track_->open_video(io_.get_executor(), 1, VideoFrameForm::Packed);
  auto sent = push(100, 60, 77, 128);
  auto frame = packed->try_next();
  ASSERT_TRUE(frame);
  EXPECT_FALSE(frame->shared);
  ASSERT_EQ(frame->i420.size(), i420_size(100, 60));
  fill(*sent, 3);  // the decoder fills the buffer again
  sent = nullptr;
  expect_picture(*frame, 77);
}

}  // namespace
}  // namespace livekit
