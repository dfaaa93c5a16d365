// The video frame sink: pacing on a virtual clock, refused frames, the pixel conversion, the
// newest-frame slot and the coalesced wake-ups.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "apps/desktop/src/ui/video/video_sink.h"
#include "apps/desktop/tests/support/video_frames.h"
#include "platform/livekit/track.h"

namespace orvix_desktop::video {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A one-slot wake-up the test drains by hand, like the repaint task does.
class SlotWake : public WakeSignal {
 public:
  bool raise() override {
    if (pending) return false;
    pending = true;
    ++raised;
    return true;
  }
  bool take() { return std::exchange(pending, false); }
  bool pending = false;
  int raised = 0;
};

// An I420 frame of one colour, given as Y, U and V.
livekit::VideoFrame frame_of(int width, int height, std::uint8_t y = 81, std::uint8_t u = 90,
                             std::uint8_t v = 240) {
  return orvix_desktop::testing::solid_frame(width, height, y, u, v);
}

// A frame in the decoder's own buffer: rows `stride_y` bytes apart (the chroma rows half that,
// rounded up), the padding past each row's end set to Y 255, U and V 0, which reads as green if
// shown. The buffer is shared, so a test can fill it again as a decoder would.
livekit::VideoFrame shared_frame_of(int width, int height, int stride_y, std::uint8_t y = 81,
                                    std::uint8_t u = 90, std::uint8_t v = 240) {
  const int cw = (width + 1) / 2;
  const int ch = (height + 1) / 2;
  const int stride_c = (stride_y + 1) / 2;
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(
      static_cast<std::size_t>(stride_y) * height + 2 * static_cast<std::size_t>(stride_c) * ch);
  std::uint8_t* py = bytes->data();
  std::uint8_t* pu = py + static_cast<std::size_t>(stride_y) * height;
  std::uint8_t* pv = pu + static_cast<std::size_t>(stride_c) * ch;
  auto plane = [](std::uint8_t* at, int stride, int w, int h, std::uint8_t value, std::uint8_t pad) {
    for (int row = 0; row < h; ++row) {
      std::fill_n(at + row * stride, stride, pad);
      std::fill_n(at + row * stride, w, value);
    }
  };
  plane(py, stride_y, width, height, y, 255);
  plane(pu, stride_c, cw, ch, u, 0);
  plane(pv, stride_c, cw, ch, v, 0);
  livekit::VideoFrame frame{.width = width, .height = height};
  frame.shared_planes = {py, stride_y, pu, stride_c, pv, stride_c};
  frame.shared = std::move(bytes);
  return frame;
}

// Every pixel of the image is red: B and G low, R high.
bool all_red(const VideoImage& image) {
  for (std::size_t at = 0; at + 3 < image.pixels.size(); at += 4) {
    if (image.pixels[at] > 10 || image.pixels[at + 1] > 10 || image.pixels[at + 2] < 240) {
      return false;
    }
  }
  return true;
}

struct SinkFixture {
  explicit SinkFixture(std::chrono::nanoseconds interval = 0ns)
      : sink({.label = "ann/camera", .wake = wake, .min_interval = interval, .now = [this] {
                return now;
              }}) {}
  Clock::time_point now = Clock::time_point(10s);
  std::shared_ptr<SlotWake> wake = std::make_shared<SlotWake>();
  VideoSink sink;
};

TEST(VideoSink, PacedSinkStoresEveryFrameOfItsInterval) {
  constexpr auto kScreenPreview = 66'666'666ns;
  struct Row {
    std::chrono::nanoseconds interval;
    std::chrono::milliseconds step;
    int delivered;
    std::uint64_t stored;
  };
  // Every 10 ms against 66.67 ms: frames at 0, 70, 140, ... 630 ms are kept.
  for (const Row& row : {Row{0ns, 10ms, 64, 64}, Row{kScreenPreview, 10ms, 64, 10},
                         Row{kScreenPreview, 100ms, 5, 5}}) {
    SinkFixture f(row.interval);
    for (int i = 0; i < row.delivered; ++i) {
      f.sink.paint_video_frames(frame_of(4, 4));
      f.now += row.step;
    }
    EXPECT_EQ(f.sink.frames(), row.stored)
        << row.interval.count() << " ns every " << row.step.count() << " ms";
  }
}

TEST(VideoSink, FirstFrameOfAPacedSinkIsAlwaysStored) {
  SinkFixture f(66'666'666ns);
  f.now += 1ms;  // well inside the interval since the sink's creation
  f.sink.paint_video_frames(frame_of(2, 2));
  EXPECT_EQ(f.sink.frames(), 1u);
  f.now += 66'666us;
  f.sink.paint_video_frames(frame_of(2, 2));
  EXPECT_EQ(f.sink.frames(), 2u) << "exactly one interval later is stored";
}

TEST(VideoSink, RefusedFramesNeitherCountNorDelayTheNextGoodOne) {
  SinkFixture f(66'666'666ns);
  livekit::VideoFrame short_data = frame_of(4, 4);
  short_data.i420.resize(10);
  for (const auto& bad : {frame_of(0, 720), frame_of(720, 0), frame_of(-4, 4),
                          livekit::VideoFrame{.width = 20000, .height = 2}, short_data}) {
    f.sink.paint_video_frames(bad);
  }
  EXPECT_EQ(f.sink.frames(), 0u);
  EXPECT_EQ(f.sink.size(), 0u);
  EXPECT_FALSE(f.wake->pending);
  EXPECT_FALSE(f.sink.newest().image);
  f.now += 1ms;
  f.sink.paint_video_frames(frame_of(4, 4));
  EXPECT_EQ(f.sink.frames(), 1u) << "the good frame right after is the first frame";
}

TEST(VideoSink, ConvertsToBlueGreenRedAlphaAndTracksTheSize) {
  SinkFixture f;
  f.sink.paint_video_frames(frame_of(1280, 720));
  EXPECT_EQ(f.sink.size(), (std::uint64_t{1280} << 32) | 720);
  f.sink.paint_video_frames(frame_of(1920, 1080));
  EXPECT_EQ(f.sink.size(), (std::uint64_t{1920} << 32) | 1080);
  // Y 81, U 90, V 240 is BT.601 red.
  f.sink.paint_video_frames(frame_of(3, 3));
  const NewestFrame newest = f.sink.newest();
  ASSERT_TRUE(newest.image);
  EXPECT_EQ(newest.image->width, 3u);
  EXPECT_EQ(newest.image->pixels.size(), 3u * 3u * 4u);
  const auto* px = newest.image->pixels.data();
  EXPECT_LT(px[0], 10) << "blue";
  EXPECT_LT(px[1], 10) << "green";
  EXPECT_GT(px[2], 240) << "red";
  EXPECT_EQ(px[3], 255) << "alpha";
  EXPECT_EQ(newest.sink_number, f.sink.number());
}

// The views painting a sink ask for the size they paint it at; the next frames come scaled
// down to the largest such size (never up), keeping their shape and colour, while the sink's
// size stays that of the frames received.
TEST(VideoSink, FramesComeAtTheLargestSizeTheirViewsAsked) {
  struct Row {
    const char* what;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> asks;
    std::uint32_t width, height;
  };
  const Row rows[] = {
      {"nothing asked: as received", {}, 1280, 720},
      {"one view", {{640, 360}}, 640, 360},
      {"nothing asked since: as the last time", {}, 640, 360},
      {"the larger of two views", {{320, 180}, {641, 361}}, 642, 361},
      {"a shape of another view's: covers it", {{100, 300}}, 533, 300},
      {"larger than received: as received", {{2560, 1440}}, 1280, 720},
  };
  SinkFixture f;
  f.sink.paint_video_frames(frame_of(1280, 720));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const NewestFrame shown = f.sink.newest();
    ASSERT_TRUE(shown.wanted);
    for (const auto& [w, h] : row.asks) shown.wanted->ask(w, h);
    f.sink.paint_video_frames(frame_of(1280, 720));
    const NewestFrame next = f.sink.newest();
    EXPECT_EQ(next.image->width, row.width);
    EXPECT_EQ(next.image->height, row.height);
    EXPECT_EQ(next.image->pixels.size(), std::size_t{row.width} * row.height * 4);
    EXPECT_GT(next.image->pixels[next.image->pixels.size() - 2], 240) << "still red";
    EXPECT_EQ(f.sink.size(), (std::uint64_t{1280} << 32) | 720);
  }
}

TEST(VideoSink, FramesWhileTheUiIsBusyCostOneWakeUpAndShowTheLast) {
  SinkFixture f;
  std::vector<std::uint64_t> ids;
  for (int i = 0; i < 10; ++i) {
    f.sink.paint_video_frames(frame_of(2, 2, static_cast<std::uint8_t>(20 + i * 20)));
    ids.push_back(f.sink.newest().image->id);
  }
  EXPECT_EQ(f.wake->raised, 1);
  EXPECT_TRUE(f.wake->take());
  EXPECT_EQ(f.sink.newest().image->id, ids.back());
  EXPECT_EQ(std::set<std::uint64_t>(ids.begin(), ids.end()).size(), ids.size())
      << "every stored frame is a new image";
  f.sink.paint_video_frames(frame_of(2, 2));
  EXPECT_EQ(f.wake->raised, 2) << "a drained slot wakes again";
}

TEST(VideoSink, APainterKeepsItsCopyAfterTheNewestIsReplaced) {
  auto f = std::make_unique<SinkFixture>();
  f->sink.paint_video_frames(frame_of(2, 2, 50));
  const NewestFrame copy = f->sink.newest();
  f->sink.paint_video_frames(frame_of(2, 2, 200));
  EXPECT_NE(f->sink.newest().image, copy.image);
  EXPECT_EQ(copy.image->pixels.size(), 16u) << "the copied image is still whole";
  EXPECT_FALSE(copy.liveness.expired());
  f.reset();
  EXPECT_TRUE(copy.liveness.expired()) << "painters see the sink gone";
}

// Frames are converted into a few pooled images: one that a painter still holds is never
// written again, one that only the sink holds is converted into again, and a held pool gives
// the next frame an image of its own.
TEST(VideoSink, ReusesOnlyTheImagesNoOneElseHolds) {
  SinkFixture f;
  f.sink.paint_video_frames(frame_of(64, 36, 81, 90, 240));  // red
  NewestFrame painted = f.sink.newest();
  const std::uint8_t* painted_pixels = painted.image->pixels.data();
  std::set<const std::uint8_t*> buffers;
  for (int i = 0; i < 8; ++i) {
    f.sink.paint_video_frames(frame_of(64, 36, 41, 240, 110));  // blue
    buffers.insert(f.sink.newest().image->pixels.data());
  }
  EXPECT_GT(painted.image->pixels[2], 240) << "the held frame is still red";
  EXPECT_LT(painted.image->pixels[0], 10);
  EXPECT_EQ(buffers.count(painted_pixels), 0u) << "a held image is never converted into";
  EXPECT_LE(buffers.size(), kPooledImages) << "the other frames take turns in the pool";

  painted = {};
  std::set<const std::uint8_t*> after;
  for (int i = 0; i < 8; ++i) {
    f.sink.paint_video_frames(frame_of(64, 36));
    after.insert(f.sink.newest().image->pixels.data());
  }
  EXPECT_EQ(after.count(painted_pixels), 1u) << "a let-go image is used again";

  // Every pooled image held: the next frame still arrives, in an image of its own.
  std::vector<NewestFrame> held;
  for (std::size_t i = 0; i < kPooledImages + 1; ++i) {
    f.sink.paint_video_frames(frame_of(64, 36, 81, 90, 240));
    held.push_back(f.sink.newest());
  }
  std::set<const VideoImage*> distinct;
  for (const auto& frame : held) distinct.insert(frame.image.get());
  EXPECT_EQ(distinct.size(), held.size());
  for (const auto& frame : held) EXPECT_GT(frame.image->pixels[2], 240);
}

// Remote video comes in the decoder's own buffer: the sink reads it through its strides at
// whatever size each frame has, scaled or not, and the picture it shows is its own, so the
// decoder filling the buffer again (once the frame has gone) does not change what is painted.
TEST(VideoSink, ReadsTheDecodersBufferInPlaceAndKeepsNothingOfIt) {
  struct Row {
    const char* what;
    int width, height, stride_y;
    std::pair<std::uint32_t, std::uint32_t> asked;  // {0, 0}: nothing asked
    std::uint32_t shown_width, shown_height;
  };
  const Row rows[] = {
      {"full size, padded rows", 1280, 720, 1344, {}, 1280, 720},
      {"smaller, rows as wide as the frame", 640, 360, 640, {}, 640, 360},
      {"odd sides", 99, 55, 128, {}, 99, 55},
      {"scaled to the tile on arrival", 1280, 720, 1344, {320, 180}, 320, 180},
      {"larger again, scaled", 1920, 1080, 1920, {320, 180}, 320, 180},
  };
  SinkFixture f;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.asked.first != 0) {
      const NewestFrame before = f.sink.newest();
      if (before.wanted) before.wanted->ask(row.asked.first, row.asked.second);
    }
    livekit::VideoFrame frame = shared_frame_of(row.width, row.height, row.stride_y);
    auto bytes = std::const_pointer_cast<std::vector<std::uint8_t>>(
        std::static_pointer_cast<const std::vector<std::uint8_t>>(frame.shared));
    f.sink.paint_video_frames(frame);
    const NewestFrame painted = f.sink.newest();
    ASSERT_TRUE(painted.image);
    EXPECT_EQ(painted.image->width, row.shown_width);
    EXPECT_EQ(painted.image->height, row.shown_height);
    EXPECT_EQ(f.sink.size(), (std::uint64_t(row.width) << 32) | std::uint32_t(row.height));
    EXPECT_TRUE(all_red(*painted.image)) << "padding or another plane's bytes were shown";
    frame = {};
    std::fill(bytes->begin(), bytes->end(), 16);  // the decoder's next frame, black
    EXPECT_TRUE(all_red(*painted.image)) << "the painted picture followed the decoder's buffer";
  }

  // A shared frame whose rows are shorter than it, or with a plane missing, is refused.
  const std::uint64_t stored = f.sink.frames();
  livekit::VideoFrame short_rows = shared_frame_of(64, 36, 64);
  short_rows.shared_planes.stride_u = 16;
  livekit::VideoFrame no_plane = shared_frame_of(64, 36, 64);
  no_plane.shared_planes.v = nullptr;
  for (const auto& bad : {short_rows, no_plane}) f.sink.paint_video_frames(bad);
  EXPECT_EQ(f.sink.frames(), stored);
}

}  // namespace
}  // namespace orvix_desktop::video
