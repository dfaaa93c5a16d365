// Video over the bridge: a caller-fed source adopts its size and hands frames to libwebrtc;
// sinks on a track see its frames and their constraints; over a loopback call, synthetic
// frames pushed on one side arrive decoded, at their size and with their picture, on the other.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "api/video_track_source_constraints.h"
#include "brenthal/src/rtp/rtp_transceiver.h"
#include "brenthal/src/source/video_track_source.h"
#include "brenthal/src/track/native_video_sink.h"
#include "brenthal/src/track/video_track.h"
#include "brenthal/src/video/video_frame.h"
#include "brenthal/testing/loopback_harness.h"

namespace brenthal::testing {
namespace {

// A frame whose left half is bright and right half dark, so that the picture can be told apart
// from a black or grey placeholder after encoding.
std::unique_ptr<VideoFrame> split_frame(int width, int height, int64_t timestamp_us) {
  auto i420 = new_i420_buffer(width, height).to_i420();
  // Only the luma plane is written. Each row starts at y times the stride, which may be larger
  // than the width. At width 64, columns 0 to 31 get 220 and columns 32 to 63 get 30.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      i420.mutable_data_y()[y * i420.stride_y() + x] = x < width / 2 ? 220 : 30;
  auto builder = new_video_frame_builder();
  builder->set_video_frame_buffer(i420.buffer());
  builder->set_timestamp_us(timestamp_us);
  return builder->build();
}

// What is kept of a frame: its size and one brightness sample from each half, so no pixel buffer
// outlives the callback.
struct Seen {
  int width = 0;
  int height = 0;
  int left_luma = 0;
  int right_luma = 0;
};

// Frames may be delivered on another thread while the test waits, so the mutex guards both the
// list and the constraints, and the accessors return copies.
class FrameRecorder : public VideoSinkObserver {
 public:
  void on_frame(std::unique_ptr<VideoFrame> frame) override {
    auto i420 = frame->video_frame_buffer().to_i420();
    // The samples come from the middle row at a quarter and three quarters of the width, far from
    // the bright-dark edge that a codec may smear. For 320x240 that is row 120, columns 80 and
    // 240.
    const int row = i420.height() / 2;
    Seen seen{i420.width(), i420.height(), i420.data_y()[row * i420.stride_y() + i420.width() / 4],
              i420.data_y()[row * i420.stride_y() + i420.width() * 3 / 4]};
    // The lock is taken only after the conversion and sampling, so readers are not held up by
    // pixel work.
    std::lock_guard lock(mutex_);
    frames_.push_back(seen);
    changed_.notify_all();
  }
  // The latest constraints replace earlier ones and nobody is notified, so a test must read them
  // after the call that delivers them has returned.
  void on_constraints_changed(VideoSourceConstraints constraints) override {
    std::lock_guard lock(mutex_);
    constraints_ = constraints;
  }

  std::optional<Seen> wait_for_frame(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // The predicate also covers frames recorded before the wait began, so an early frame is not
    // missed. After the limit with an empty list the result is empty; otherwise it is the newest
    // frame, not the first.
    if (!changed_.wait_for(lock, limit, [&] { return !frames_.empty(); })) return std::nullopt;
    return frames_.back();
  }
  size_t count() {
    std::lock_guard lock(mutex_);
    return frames_.size();
  }
  std::optional<VideoSourceConstraints> constraints() {
    std::lock_guard lock(mutex_);
    return constraints_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Seen> frames_;
  std::optional<VideoSourceConstraints> constraints_;
};

TEST(VideoTrackSource, TakesItsSizeFromTheFirstFrameAndFeedsOnlyWatchedTracks) {
  auto factory = create_peer_connection_factory({.loopback_candidates = true});
  // A size of 0x0 stands for not yet known, and the first captured frame fills it in, even when
  // that frame is dropped for want of a sink.
  auto source = new_video_track_source({0, 0}, false);
  EXPECT_EQ(source->video_resolution(), (VideoResolution{0, 0}));
  EXPECT_FALSE(source->on_captured_frame(*split_frame(64, 48, 1000)));  // no sink: dropped
  EXPECT_EQ(source->video_resolution(), (VideoResolution{64, 48}));
  source->on_captured_frame(*split_frame(32, 24, 2000));
  EXPECT_EQ(source->video_resolution(), (VideoResolution{64, 48}));  // the first size stays
  // A size given at creation is reported at once, before any frame has come.
  EXPECT_EQ(new_video_track_source({1280, 720}, true)->video_resolution(),
            (VideoResolution{1280, 720}));

  auto track = factory->create_video_track("camera", *source);
  ASSERT_TRUE(track);
  EXPECT_EQ(track->kind(), "video");
  auto recorder = std::make_shared<FrameRecorder>();
  auto sink = new_native_video_sink(std::make_unique<VideoSinkWrapper>(recorder));
  // The same sink is attached twice on purpose, to show below that a single removal clears both
  // entries.
  track->add_sink(sink);
  track->add_sink(sink);
  EXPECT_TRUE(source->on_captured_frame(*split_frame(64, 48, 3000)));
  auto seen = recorder->wait_for_frame(1s);
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->width, 64);
  // No codec lies between source and sink here, so the luma values must match exactly.
  EXPECT_EQ(seen->left_luma, 220);
  EXPECT_EQ(seen->right_luma, 30);

  track->remove_sink(sink);  // both entries go
  // The comparison is relative because the doubled registration leaves open how many entries the
  // one frame produced.
  const auto before = recorder->count();
  source->on_captured_frame(*split_frame(64, 48, 4000));
  EXPECT_EQ(recorder->count(), before);

  track->add_sink(sink);
  track.reset();  // the wrapper detaches what is still attached
  source->on_captured_frame(*split_frame(64, 48, 5000));
  EXPECT_EQ(recorder->count(), before);
  // Only the local pointer is left, so neither the destroyed track nor the source still holds the
  // sink.
  EXPECT_EQ(sink.use_count(), 1);
}

TEST(NativeVideoSink, PassesConstraintsWithAbsentValuesAsZero) {
  auto recorder = std::make_shared<FrameRecorder>();
  // The sink is driven directly, without a track, so the constraints are recorded by the time each
  // call returns.
  NativeVideoSink sink(std::make_unique<VideoSinkWrapper>(recorder));
  webrtc::VideoTrackSourceConstraints only_max;
  only_max.max_fps = 15;
  sink.OnConstraintsChanged(only_max);
  // The fields pair a presence flag with a value, minimum first: an absent minimum reads as false
  // and 0, the set maximum as true and 15.
  EXPECT_EQ(recorder->constraints(), (VideoSourceConstraints{false, 0, true, 15}));
  webrtc::VideoTrackSourceConstraints both;
  both.min_fps = 5;
  both.max_fps = 30;
  sink.OnConstraintsChanged(both);
  EXPECT_EQ(recorder->constraints(), (VideoSourceConstraints{true, 5, true, 30}));
}

TEST(VideoCall, SyntheticFramesArriveDecodedAtTheirSize) {
  LoopbackPair loop;
  auto source = new_video_track_source({320, 240}, false);
  auto track = loop.factory->create_video_track("camera", *source);
  ASSERT_TRUE(track);
  auto sender =
      loop.a->add_transceiver(track, {.direction = 1, .stream_ids = {"cam"}, .send_encodings = {}});
  ASSERT_TRUE(sender.has_value()) << sender.error();
  ASSERT_TRUE(loop.negotiate());
  // The remote track exists only once this event has come; taking the front of the list earlier
  // could hit an empty one.
  ASSERT_TRUE(loop.b_events->log.wait_for("track"));
  auto remote =
      std::dynamic_pointer_cast<VideoTrack>(loop.b_events->tracks().front()->receiver()->track());
  ASSERT_TRUE(remote);
  auto recorder = std::make_shared<FrameRecorder>();
  auto sink = new_native_video_sink(std::make_unique<VideoSinkWrapper>(recorder));
  // The sink is attached before the connection is awaited, so that the first decoded frames are
  // not lost.
  remote->add_sink(sink);
  ASSERT_TRUE(loop.wait_connected());

  // 30 frames a second until a few have been decoded (at most 10 s).
  const auto start = std::chrono::steady_clock::now();
  // Sleeping until absolute times keeps the pace at 33 ms a frame, since time spent building and
  // pushing a frame does not add to the interval.
  auto next = start;
  for (int i = 0; i < 300 && recorder->count() < 5; ++i) {
    source->on_captured_frame(*split_frame(320, 240, i * 33'333));
    next += std::chrono::milliseconds(33);
    std::this_thread::sleep_until(next);
  }
  auto seen = recorder->wait_for_frame(1s);
  ASSERT_TRUE(seen) << "no frame decoded";
  // The wait above is satisfied by a single frame, so this check is what demands that five were
  // decoded.
  EXPECT_GE(recorder->count(), 5u);
  EXPECT_EQ(seen->width, 320);
  EXPECT_EQ(seen->height, 240);
  // Lossy coding shifts the values, so each bound leaves 40 levels of room from 220 and 30. A
  // uniform grey of 128 would fail both.
  EXPECT_GT(seen->left_luma, 180);  // the picture survived the codec
  EXPECT_LT(seen->right_luma, 70);
  remote->remove_sink(sink);
}

}  // namespace
}  // namespace brenthal::testing
