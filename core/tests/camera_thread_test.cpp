// The capture thread: start and first picture, the synthetic camera's picture and pace of
// delivery, errors before and after the first picture, and the stop's watchdog.
#include "core/camera/camera_thread.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

#include "core/camera/synthetic_camera.h"
#include "core/camera/testing/scripted_camera.h"
#include "core/testing/call_test_support.h"
#include "platform/livekit/video_source.h"

namespace orvix_core::camera {
namespace {

using orvix_core::testing::eventually;
using orvix_core::testing::LogCapture;
using namespace std::chrono_literals;
using testing::CameraScript;
using testing::FrameKind;

// A self view that keeps the frames it is shown.
struct SeenFrames {
  // Guards the frames, which the capture thread adds while the test reads them.
  std::mutex mutex;
  std::vector<livekit::VideoFrame> frames;

  video::SharedVideoSink sink() {
    // The sink holds a plain pointer to this object, so the object must outlive the capture that
    // feeds it.
    return std::make_shared<const video::VideoSink>([this](const livekit::VideoFrame& f) {
      std::lock_guard lock(mutex);
      // At most eight frames are kept, so count() stops at 8 and a wait for more than that would
      // never end.
      if (frames.size() < 8) frames.push_back(f);
    });
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return frames.size();
  }
};

class CameraThread : public ::testing::Test {
 protected:
  // The time limit for the first picture is a parameter so that the failure cases, one of which
  // has to run into it, can use a short one.
  CameraThreadDeps deps(std::chrono::milliseconds first_picture = 2s) {
    return {.open = script_->opener(), .first_picture_limit = first_picture};
  }

  std::shared_ptr<CameraScript> script_ = std::make_shared<CameraScript>();
  // One source serves the whole test, so its frame count adds up over all the captures a test
  // starts.
  std::shared_ptr<livekit::VideoSource> source_ =
      std::make_shared<livekit::VideoSource>(livekit::VideoDimensions{1280, 720}, false);
  LogCapture log_{"orvix_core::camera::platform"};
};

TEST_F(CameraThread, StartsWithTheChosenModeAndFeedsSourceAndSelfView) {
  script_->modes = {{32, 24, 30, PixelFormat::I420}, {64, 48, 30, PixelFormat::I420}};
  SeenFrames seen;
  auto capture = start_camera_thread(source_, seen.sink(), deps());
  ASSERT_TRUE(capture) << capture.error();
  EXPECT_EQ(script_->started->width, 64u);  // the larger of two small modes
  // Three frames are needed because the timestamps of frames 0 and 2 are compared below.
  ASSERT_TRUE(eventually([&] { return seen.count() >= 3; }));
  EXPECT_GE(source_->captured_frames(), 3u);
  {
    // The capture is still running: without the lock, a frame added meanwhile could move the
    // vector's storage and leave the reference to the first frame dangling.
    std::lock_guard lock(seen.mutex);
    const auto& first = seen.frames[0];
    EXPECT_EQ(first.width, 64);
    const auto planes = livekit::i420_planes(first);
    ASSERT_TRUE(planes);
    EXPECT_EQ(planes->y[0], 200);
    EXPECT_TRUE(first.shared && first.i420.empty()) << "the captured buffer itself, not a copy";
    EXPECT_LT(seen.frames[0].timestamp_us, seen.frames[2].timestamp_us);
  }
  // Logged once, although at least three frames have come through by now.
  EXPECT_EQ(log_.count("first camera frame width=64 height=48"), 1u);
  (*capture)->stop();
  // Checked without polling: when stop() returns from an ordinary stop, the device is already
  // closed.
  EXPECT_TRUE(script_->destroyed);
}

TEST_F(CameraThread, FailuresBeforeTheFirstPictureAreTheStartsError) {
  struct Case {
    const char* name;
    std::function<void(CameraScript&)> script;
    std::string error;
  };
  // The last case runs into the time limit, since its frames are all dropped. Its message says 0s
  // because the limit of 300 ms is given in whole seconds.
  const Case cases[] = {
      {"no_camera", [](CameraScript& s) { s.open_error = "no camera found"; }, "no camera found"},
      {"no_mode", [](CameraScript& s) { s.modes.clear(); }, "the camera offers no video mode"},
      {"busy", [](CameraScript& s) { s.start_error = "the camera is in use by another app"; },
       "the camera is in use by another app"},
      {"read_fails", [](CameraScript& s) { s.frames = FrameKind::Fail; },
       "the camera stopped delivering frames"},
      {"never_a_fitting_frame", [](CameraScript& s) { s.frames = FrameKind::Unfitting; },
       "the camera sent no picture in 0s"},
  };
  for (const auto& c : cases) {
    script_ = std::make_shared<CameraScript>();
    c.script(*script_);
    auto capture = start_camera_thread(source_, nullptr, deps(300ms));
    ASSERT_FALSE(capture) << c.name;
    EXPECT_EQ(capture.error(), c.error) << c.name;
    // When opening fails there is no device to close. In the other cases the device must be gone
    // by the time the error is returned.
    EXPECT_TRUE(script_->destroyed || script_->open_error) << c.name;
  }
  // One line for the whole run of dropped frames, not one for each.
  EXPECT_EQ(log_.count("camera frames don't fit their format; dropping them format=Format { "
                       "width: 64, height: 48, stride: 64 }"),
            1u);
  // Covers all five cases: a frame that doesn't fit its format never reaches the source.
  EXPECT_EQ(source_->captured_frames(), 0u);
}

TEST_F(CameraThread, AnErrorAfterTheFirstPictureIsOnlyLogged) {
  auto capture = start_camera_thread(source_, nullptr, deps());
  ASSERT_TRUE(capture);
  // The start has already returned success, so this failure has no caller left to go to and shows
  // up in the log instead.
  script_->set_frames(FrameKind::Fail);
  EXPECT_TRUE(log_.wait_for("camera stopped: the camera stopped delivering frames"));
  (*capture)->stop();
}

TEST_F(CameraThread, AStuckReadIsInterruptedAndAWedgedOneLeftBehind) {
  auto stuck = start_camera_thread(source_, nullptr, deps());
  ASSERT_TRUE(stuck);
  script_->set_frames(FrameKind::Stuck);
  const int reads = script_->reads;
  ASSERT_TRUE(eventually([&] { return script_->reads > reads; }));
  (*stuck)->stop();
  // The one interrupt was enough to end the read, after which the thread closed the device as in
  // an ordinary stop.
  EXPECT_EQ(script_->interrupts, 1);
  EXPECT_TRUE(script_->destroyed);
  EXPECT_EQ(log_.count("camera: a read is stuck; shutting the camera down"), 1u);

  script_ = std::make_shared<CameraScript>();
  // Both waits of the stop are cut to 50 ms, so that giving up on the thread doesn't hold up the
  // test.
  auto wedged = start_camera_thread(
      source_, nullptr, {.open = script_->opener(), .stop_grace = 50ms, .stuck_grace = 50ms});
  ASSERT_TRUE(wedged);
  script_->set_frames(FrameKind::Wedged);
  const int wedged_reads = script_->reads;
  ASSERT_TRUE(eventually([&] { return script_->reads > wedged_reads; }));
  (*wedged)->stop();  // returns with the thread left alone
  EXPECT_EQ(log_.count("camera: still stuck; not waiting"), 1u);
  // The thread left behind still uses the device, so stop() must not close it from outside.
  EXPECT_FALSE(script_->destroyed);
  script_->release();  // the detached thread ends by itself and closes the device
  EXPECT_TRUE(eventually([&] { return script_->destroyed.load(); }));
}

TEST(SyntheticCamera, PaintsTheRampAndTheMovingBands) {
  // Luma is a third of the row, rounded down: row 5 gives 1 and row 719 gives 239. In frame 1 the
  // shift of 4 makes row 5 count as 9, which gives 3.
  EXPECT_EQ(synthetic_luma(0, 0), 0);
  EXPECT_EQ(synthetic_luma(0, 5), 1);
  EXPECT_EQ(synthetic_luma(1, 5), 3);  // moved up 4 rows
  EXPECT_EQ(synthetic_luma(0, 719), 239);
  // Chroma has half as many rows as luma, so row 359 is the last one of a picture 720 lines high.
  // Row 45 already lies in another band than row 0.
  EXPECT_EQ(synthetic_chroma(0, 0), std::make_pair(std::uint8_t{104}, std::uint8_t{176}));
  EXPECT_EQ(synthetic_chroma(0, 45), std::make_pair(std::uint8_t{128}, std::uint8_t{152}));
  EXPECT_EQ(synthetic_chroma(0, 359), std::make_pair(std::uint8_t{176}, std::uint8_t{104}));
  EXPECT_EQ(synthetic_chroma(30, 0), synthetic_chroma(0, 45));  // one band on every 30 frames

  SyntheticCamera camera;
  const auto modes = camera.modes();
  ASSERT_TRUE(camera.start(modes[0]));
  auto first = camera.read();
  // Two checks in one: the outer value says that the read did not fail, the inner one that it
  // brought a frame.
  ASSERT_TRUE(first && *first);
  EXPECT_EQ((*first)->format.width, kSyntheticWidth);
  // I420 takes one byte of luma per pixel and two chroma planes of a quarter of that each: 921600
  // + 2 * 230400 = 1382400 bytes.
  EXPECT_EQ((*first)->bytes.size(), 1280u * 720 * 3 / 2);
  camera.interrupt();
  auto after = camera.read();  // returns at once, without a frame
  // An interrupted read is not an error: the result holds a value, and that value is empty.
  ASSERT_TRUE(after);
  EXPECT_FALSE(*after);
}

TEST(SyntheticCamera, ChosenByTheEnvironmentWhateverTheValue) {
  const char* saved = std::getenv("ORVIX_FAKE_CAMERA");
  // Copied at once, because the pointer from getenv may become invalid when the environment is
  // changed below.
  const std::string kept = saved ? saved : "";
  // Either variable switches the synthetic camera on, so both must be unset before the first
  // check.
  unsetenv("ORVIX_FAKE_CAMERA");
  unsetenv("YANTCALL_FAKE_CAMERA");
  EXPECT_FALSE(synthetic_camera_wanted());
  // Set but empty still counts as set, and so does the 0 given to the other variable below.
  setenv("ORVIX_FAKE_CAMERA", "", 1);
  EXPECT_TRUE(synthetic_camera_wanted());
  unsetenv("ORVIX_FAKE_CAMERA");
  setenv("YANTCALL_FAKE_CAMERA", "0", 1);
  EXPECT_TRUE(synthetic_camera_wanted());
  unsetenv("YANTCALL_FAKE_CAMERA");
  // Restored only if it was set before: putting back an empty value would switch the synthetic
  // camera on for whatever runs next in this process.
  if (saved) setenv("ORVIX_FAKE_CAMERA", kept.c_str(), 1);
}

}  // namespace
}  // namespace orvix_core::camera
