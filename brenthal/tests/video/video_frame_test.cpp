// Frames built by the bridge share their buffer and keep their timing and rotation.

#include <gtest/gtest.h>

#include "brenthal/src/video/video_frame.h"

namespace brenthal {
namespace {

TEST(VideoFrameBuilder, BuildsFramesThatShareOneBuffer) {
  auto builder = new_video_frame_builder();
  EXPECT_EQ(builder->build(), nullptr);  // no buffer yet
  {
    auto buffer = new_i420_buffer(64, 48);
    builder->set_video_frame_buffer(buffer);
  }  // the caller's buffer object is gone; the builder keeps its own reference
  builder->set_timestamp_us(1'234'567);
  builder->set_rotation(90);
  auto first = builder->build();
  auto second = builder->build();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->video_frame_buffer().native(), second->video_frame_buffer().native());
  EXPECT_EQ(first->video_frame_buffer().width(), 64);
  EXPECT_EQ(first->video_frame_buffer().height(), 48);
  EXPECT_EQ(first->video_frame_buffer().type(), 1);  // I420
  EXPECT_EQ(first->timestamp_us(), 1'234'567);
  EXPECT_EQ(first->rotation(), 90);
  EXPECT_EQ(first->rtp_timestamp(), 0u);

  builder->set_rotation(270);
  EXPECT_EQ(builder->build()->rotation(), 270);
  EXPECT_EQ(first->rotation(), 90);
}

}  // namespace
}  // namespace brenthal
