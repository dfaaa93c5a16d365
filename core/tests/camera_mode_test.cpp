// Which camera mode is opened: the choice itself, and the modes read from a V4L2 camera's
// recorded VIDIOC_ENUM_* answers.
#include "core/camera/camera_mode.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cerrno>
#include <map>
#include <tuple>

#include "core/camera/v4l2_modes.h"

namespace orvix_core::camera {
namespace {

using Fmt = PixelFormat;

// Checks the camera mode choice in two stages. Hand-written mode lists first pin the order of the
// selection rules, with the expected result given as an index into the list. A fake device then
// answers the V4L2 enumeration requests, list_v4l2_modes turns the answers into modes, and those
// go through the same choice. The remaining tests cover a device whose enumeration has no end and
// the wording of errors.
struct ChoiceCase {
  const char* name;
  std::vector<CameraMode> modes;
  std::optional<std::size_t> chosen;
};

// Each case lets one rule decide. In nearest_thirty both rates count as fast enough, so distance
// decides: 25 is 5 away from thirty and 60 is 30 away. In wide_but_short_is_small a height of 700
// makes the mode small despite its width of 1920, so 1280 x 720 wins even as MJPEG.
TEST(CameraMode, ChoosesByRateThenSizeThenLayoutThenNearestThirty) {
  const ChoiceCase cases[] = {
      {"rate_before_size",
       {{640, 480, 30, Fmt::Nv12}, {1920, 1080, 30, Fmt::Mjpeg}, {1280, 720, 15, Fmt::Nv12}},
       1},
      {"smallest_adequate", {{1920, 1080, 30, Fmt::Nv12}, {1280, 720, 30, Fmt::Nv12}}, 1},
      {"largest_small", {{320, 240, 30, Fmt::Nv12}, {640, 480, 30, Fmt::Nv12}}, 1},
      {"wide_but_short_is_small", {{1920, 700, 30, Fmt::Nv12}, {1280, 720, 30, Fmt::Mjpeg}}, 1},
      {"layout_rank", {{1280, 720, 30, Fmt::Mjpeg}, {1280, 720, 30, Fmt::Yuyv}}, 1},
      {"nearest_thirty", {{1280, 720, 60, Fmt::Nv12}, {1280, 720, 25, Fmt::Nv12}}, 1},
      {"unknown_rate_is_slow", {{1280, 720, 0, Fmt::Nv12}, {320, 240, 30, Fmt::Other}}, 1},
      {"equal_keys_keep_the_first", {{1280, 720, 30, Fmt::Nv12}, {1280, 720, 30, Fmt::Nv12}}, 0},
      {"empty", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_camera_mode(c.modes), c.chosen) << c.name;
  }
}

// A camera's answers, as a USB webcam gave them: YUYV at two sizes, MJPEG at two, an H.264
// stream that cannot be converted, and one stepwise NV12 entry.
class RecordedCamera {
 public:
  // Follows the ioctl convention: 0 on success, or -1 with the error code stored through error,
  // which may be null. EINVAL for an index past the end is how V4L2 says an enumeration is over,
  // so the caller's loops depend on it.
  int ioctl(unsigned long request, void* arg, int* error) {
    auto fail = [error] {
      if (error) *error = EINVAL;
      return -1;
    };
    if (request == VIDIOC_ENUM_FMT) {
      auto* f = static_cast<v4l2_fmtdesc*>(arg);
      if (f->index >= formats_.size()) return fail();
      f->pixelformat = formats_[f->index];
      return 0;
    }
    if (request == VIDIOC_ENUM_FRAMESIZES) {
      auto* s = static_cast<v4l2_frmsizeenum*>(arg);
      if (s->pixel_format == V4L2_PIX_FMT_NV12) {
        // A stepwise range is a single entry, so only index 0 has an answer.
        if (s->index > 0) return fail();
        s->type = V4L2_FRMSIZE_TYPE_STEPWISE;
        // Widths 160 to 1920 in steps of 16, heights 120 to 1080 in steps of 8. 1280 x 720 lies on
        // this grid: 160 + 70 * 16 and 120 + 75 * 8.
        s->stepwise = {160, 1920, 16, 120, 1080, 8};
        return 0;
      }
      // An unknown format gets an empty list from operator[], so index 0 already fails.
      const auto& sizes = sizes_[s->pixel_format];
      if (s->index >= sizes.size()) return fail();
      s->type = V4L2_FRMSIZE_TYPE_DISCRETE;
      s->discrete = {sizes[s->index].first, sizes[s->index].second};
      return 0;
    }
    if (request == VIDIOC_ENUM_FRAMEINTERVALS) {
      auto* i = static_cast<v4l2_frmivalenum*>(arg);
      if (i->pixel_format == V4L2_PIX_FMT_NV12) return fail();  // says nothing about rates
      // The key leaves out the height, which works while each format lists a width only once.
      const auto& rates = rates_[{i->pixel_format, i->width}];
      if (i->index >= rates.size()) return fail();
      i->type = V4L2_FRMIVAL_TYPE_DISCRETE;
      // An interval is seconds per frame, so 1/30 means 30 frames per second.
      i->discrete = {1, rates[i->index]};
      return 0;
    }
    return fail();
  }

 private:
  std::vector<std::uint32_t> formats_{V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_H264, V4L2_PIX_FMT_MJPEG,
                                      V4L2_PIX_FMT_NV12};
  std::map<std::uint32_t, std::vector<std::pair<std::uint32_t, std::uint32_t>>> sizes_{
      {V4L2_PIX_FMT_YUYV, {{640, 480}, {1280, 720}}},
      {V4L2_PIX_FMT_H264, {{1280, 720}}},
      {V4L2_PIX_FMT_MJPEG, {{1280, 720}, {1920, 1080}}}};
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::uint32_t>> rates_{
      {{V4L2_PIX_FMT_YUYV, 640}, {30, 15}},
      {{V4L2_PIX_FMT_YUYV, 1280}, {10}},
      {{V4L2_PIX_FMT_H264, 1280}, {30}},
      {{V4L2_PIX_FMT_MJPEG, 1280}, {30}},
      {{V4L2_PIX_FMT_MJPEG, 1920}, {30}}};
};

TEST(V4l2Modes, ReadsARecordedCameraAndPicksItsBestMode) {
  RecordedCamera camera;
  const auto modes =
      list_v4l2_modes([&](unsigned long r, void* a, int* e) { return camera.ioctl(r, a, e); });
  std::vector<std::tuple<std::uint32_t, std::uint32_t, double, PixelFormat>> seen;
  for (const auto& m : modes) {
    seen.emplace_back(m.mode.width, m.mode.height, m.mode.fps, m.mode.format);
  }
  // Modes keep the device's order: format, then size, then rate. H.264 is dropped although it has
  // sizes and rates. The NV12 range becomes its smallest size, 1280 x 720 and its largest, with
  // fps 0 because the device gave no intervals.
  const std::vector<std::tuple<std::uint32_t, std::uint32_t, double, PixelFormat>> expected{
      {640, 480, 30, Fmt::Yuyv},   {640, 480, 15, Fmt::Yuyv},    {1280, 720, 10, Fmt::Yuyv},
      {1280, 720, 30, Fmt::Mjpeg}, {1920, 1080, 30, Fmt::Mjpeg}, {160, 120, 0, Fmt::Nv12},
      {1280, 720, 0, Fmt::Nv12},   {1920, 1080, 0, Fmt::Nv12}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(modes[3].interval_numerator, 1u);
  EXPECT_EQ(modes[3].interval_denominator, 30u);

  std::vector<CameraMode> plain;
  for (const auto& m : modes) plain.push_back(m.mode);
  // YUYV reaches 1280 x 720 only at 10 and NV12 has no known rate, so both lose on rate. Of the
  // modes at 30, 640 x 480 is small and 1920 x 1080 is larger than needed.
  EXPECT_EQ(choose_camera_mode(plain), 3u);  // MJPEG 1280 x 720 at 30
}

// The callback returns 0 for every index, so the loops get no EINVAL and only the reader's own
// limits can end them.
TEST(V4l2Modes, ADeviceThatNeverStopsAnsweringIsBounded) {
  const auto modes = list_v4l2_modes([](unsigned long request, void* arg, int*) {
    if (request == VIDIOC_ENUM_FMT)
      static_cast<v4l2_fmtdesc*>(arg)->pixelformat = V4L2_PIX_FMT_YUYV;
    if (request == VIDIOC_ENUM_FRAMESIZES) {
      auto* s = static_cast<v4l2_frmsizeenum*>(arg);
      s->type = V4L2_FRMSIZE_TYPE_DISCRETE;
      s->discrete = {s->index % 2 ? 640u : 100'000u, 480};  // every other size is absurd
    }
    if (request == VIDIOC_ENUM_FRAMEINTERVALS) {
      auto* i = static_cast<v4l2_frmivalenum*>(arg);
      i->type = V4L2_FRMIVAL_TYPE_DISCRETE;
      i->discrete = {1, 30};
    }
    return 0;
  });
  // Reaching the full cap with nothing but 640-wide modes shows that the sizes 100,000 wide were
  // skipped and did not end the listing.
  EXPECT_EQ(modes.size(), kMaxV4l2Modes);
  for (const auto& m : modes) ASSERT_EQ(m.mode.width, 640u);
}

// The first three codes have a fixed sentence that ignores the action passed in. EIO shows the
// fallback: the action, a colon and the system's text for the code.
TEST(V4l2Modes, ErrorsBecomeTheUsersSentences) {
  const std::pair<int, std::string> cases[] = {
      {EACCES, "camera access is off. Allow Orvix to use the camera in your system settings"},
      {EBUSY, "the camera is in use by another app"},
      {ENODEV, "the camera was disconnected"},
      {EIO, "read from the camera: Input/output error"},
  };
  for (const auto& [error, text] : cases) {
    EXPECT_EQ(describe_v4l2_error(error, "read from the camera"), text);
  }
}

}  // namespace
}  // namespace orvix_core::camera
