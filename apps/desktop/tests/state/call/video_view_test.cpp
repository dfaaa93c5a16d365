// Video views: the sink's pacing and checks, and the repaint that one burst of frames causes.
#include "apps/desktop/src/state/call/video_view.h"

#include <gtest/gtest.h>

#include <QImage>

#include "apps/desktop/src/state/call/member.h"
#include "apps/desktop/src/state/call/member_ops.h"
#include "apps/desktop/src/ui/tile_parts.h"
#include "platform/kit/app/window.h"
#include "platform/kit/app/app.h"
#include "platform/kit/testing/fake_executor.h"
#include "platform/kit/testing/fake_window_system.h"
#include "platform/livekit/track.h"

namespace orvix_desktop::call {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Builds an I420 frame: width times height luma bytes, then two chroma planes with each side
// halved and rounded up. A 4x4 frame holds 16 + 2 * 2 * 2 = 24 bytes. Sizes of zero or less are
// clamped before the sum, so they give an empty buffer instead of a huge unsigned count.
livekit::VideoFrame frame(int width, int height, std::uint8_t luma = 128) {
  livekit::VideoFrame f{.width = width, .height = height};
  const std::size_t w = width > 0 ? width : 0, h = height > 0 ? height : 0;
  f.i420.assign(w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2), 128);
  // The assign above set every plane to 128, the neutral chroma value, so changing the luma alone
  // gives a grey picture.
  std::fill(f.i420.begin(), f.i420.begin() + static_cast<std::ptrdiff_t>(w * h), luma);
  return f;
}

// Time that moves only when a test sets it. The sink reads it through a lambda that captures it by
// reference, so it is declared before the sink and outlives it.
struct Clock {
  steady_clock::time_point now = steady_clock::time_point(std::chrono::hours(1));
};

// The interval runs from the last stored frame, not along a fixed grid. After 0 the next frame is
// due at 66.3 ms, so the one at 70 is taken; from there 136.3 leads to 140 and 206.3 to 210. A
// fixed grid would be due at about 199 ms and take the frame at 200.
TEST(VideoSinkTest, APacedSinkStoresEverySeventhFrameOfAHundredPerSecond) {
  Clock clock;
  video::VideoSink sink({.label = "self-screen",
                         .min_interval = std::chrono::nanoseconds(66'322'602),
                         .now = [&] { return clock.now; }});
  std::vector<int> stored_at;
  for (int ms = 0; ms <= 210; ms += 10) {
    clock.now = steady_clock::time_point(std::chrono::hours(1)) + milliseconds(ms);
    // A dropped frame leaves the counter alone, so a rise shows that this frame was stored.
    const auto before = sink.frames();
    sink.paint_video_frames(frame(4, 4));
    if (sink.frames() > before) stored_at.push_back(ms);
  }
  EXPECT_EQ(stored_at, (std::vector<int>{0, 70, 140, 210}));
}

TEST(VideoSinkTest, UnpacedSinkStoresEveryFrameAndTracksItsSize) {
  video::VideoSink sink({.label = "ann/camera"});
  sink.paint_video_frames(frame(0, 720));    // empty: ignored
  sink.paint_video_frames(frame(20000, 2));  // wider than any screen: refused
  // An 8x8 frame needs 64 luma and 2 * 16 chroma bytes, 96 in all, so 10 bytes cannot cover even
  // the luma plane.
  livekit::VideoFrame short_frame = frame(8, 8);
  short_frame.i420.resize(10);  // plane data missing: refused
  sink.paint_video_frames(short_frame);
  EXPECT_EQ(sink.frames(), 0u);
  EXPECT_FALSE(sink.newest().image);

  sink.paint_video_frames(frame(1280, 720));
  sink.paint_video_frames(frame(1281, 721));  // odd sizes have rounded-up chroma planes
  EXPECT_EQ(sink.frames(), 2u);
  // One number carries both sides, the width in the high 32 bits and the height in the low ones.
  EXPECT_EQ(sink.size(), (std::uint64_t{1281} << 32) | 721);
  const auto newest = sink.newest();
  // Ends the test here if there is no image, since the next lines dereference it.
  ASSERT_TRUE(newest.image);
  EXPECT_EQ(newest.image->width, 1281u);
  EXPECT_EQ(newest.image->pixels.size(), 1281u * 721u * 4u);
  EXPECT_EQ(newest.image->pixels[3], 255);  // opaque
  EXPECT_FALSE(newest.liveness.expired());
  EXPECT_EQ(newest.sink_number, sink.number());
}

TEST(VideoSinkTest, EachSinkHasItsOwnNumberAndPaintersSeeItGo) {
  auto a = std::make_unique<video::VideoSink>(video::VideoSinkOptions{.label = "a"});
  video::VideoSink b({.label = "b"});
  EXPECT_NE(a->number(), b.number());
  a->paint_video_frames(frame(2, 2));
  // The copy has its own hold on the image but only watches the sink, so it can tell that the sink
  // is gone without keeping it alive.
  const auto kept = a->newest();
  a.reset();
  EXPECT_TRUE(kept.liveness.expired());
  EXPECT_TRUE(kept.image);  // a painter's copy stays paintable
}

class VideoViewTest : public ::testing::Test {
 protected:
  kit::testing::FakeExecutor executor;
  kit::App app{{.executor = executor}};
};

TEST_F(VideoViewTest, ABurstOfFramesCausesOneRepaintShowingTheLast) {
  auto member = app.insert(Member{.identity = "ann:1"});
  int notifies = 0;
  auto watch = app.observe(member.id(), [&](kit::App&) { ++notifies; });
  auto [view, sink] =
      open_self_video(app, "ann:1/camera", VideoPacing::Display, nullptr, member.downgrade());
  // Runs whatever opening the view queued. After this the executor stands still until all ten
  // frames are in, which lets their wakes merge into one.
  executor.run_until_idle();
  for (int i = 1; i <= 10; ++i)
    sink->paint_video_frames(frame(2, 2, static_cast<std::uint8_t>(i * 20)));
  executor.run_until_idle();
  EXPECT_EQ(notifies, 1);
  EXPECT_EQ(sink->frames(), 10u);
  // The last frame of the burst has luma 10 * 20 = 200. A second sink converts the same frame, so
  // the comparison does not depend on the colour formula.
  const auto tenth = frame(2, 2, 200);
  video::VideoSink reference({.label = "reference"});
  reference.paint_video_frames(tenth);
  EXPECT_EQ(sink->newest().image->pixels, reference.newest().image->pixels);

  // A frame during the repaint wakes it once more (one of a new size notifies the member).
  sink->paint_video_frames(frame(4, 4));
  executor.run_until_idle();
  EXPECT_EQ(notifies, 2);
}

// A window showing a member's camera in a tile.
struct CameraTile {
  kit::Entity<Member> member;
  // While the camera has no frame to show, shown_frame gives nothing and the tile is an empty box.
  kit::Element render(kit::Window&, kit::Context<CameraTile>& cx) {
    auto root = kit::div().size_full();
    if (auto shown = shown_frame(cx.app().read(member).camera)) {
      root.child(ui::build_tile_canvas(std::move(*shown), ui::kTileRadius,
                                       video::ImageFit::Fill));
    }
    return root;
  }
};

// The member renders the camera's first frame and each new size; the frames between change the
// tile's pixels only, and the window repaints them without rendering the member again.
TEST_F(VideoViewTest, AFrameOfTheSameSizeRepaintsTheTileWithoutRendering) {
  kit::testing::FakeWindowSystem system;
  kit::App windows{{.executor = executor, .window_system = &system}};
  auto member = windows.insert(Member{.identity = "ann:1"});
  int notifies = 0;
  auto watch = windows.observe(member.id(), [&](kit::App&) { ++notifies; });
  auto [view, sink] =
      open_self_video(windows, "ann:1/camera", VideoPacing::Display, nullptr, member.downgrade());
  windows.update(member,
                 [v = std::move(view)](Member& m, auto&) mutable { m.camera = std::move(v); });
  // Opened before any frame arrives, so the first step below brings the camera's first picture.
  auto tile = windows.open_window<CameraTile>(
      {.title = "Tile", .size = {80, 60}},
      [&](kit::Window&, kit::App& app) { return app.insert(CameraTile{member}); });
  ASSERT_TRUE(tile);
  kit::Window& w = *windows.window(tile->id());
  auto& host = *system.hosts().back();
  executor.run_until_idle();
  (void)w.paint_changes();
  // Steps are judged by what they add, so anything counted during set-up is dropped.
  notifies = 0;

  struct Step {
    const char* name;
    int width;
    std::uint8_t luma;
    bool renders;
  };
  // The order matters, as each step is judged against the size before it: 80 wide three times,
  // where the first frame alone renders, then 96, a new size that renders again.
  const Step steps[] = {
      {"the first frame", 80, 40, true},
      {"a brighter frame", 80, 200, false},
      {"a darker one", 80, 90, false},
      {"a wider frame", 96, 200, true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    const int renders = w.render_count();
    // Taken before the frame, so that a repaint request shows up even in the steps where no render
    // follows.
    const int requests = host.frame_requests;
    sink->paint_video_frames(frame(step.width, 60, step.luma));
    executor.run_until_idle();
    EXPECT_GT(host.frame_requests, requests);
    const QRegion changed = w.paint_changes();
    // The middle of the 80x60 window: columns 20 to 59 and rows 20 to 39.
    EXPECT_TRUE(changed.contains(QRect(20, 20, 40, 20))) << "the picture is repainted";
    EXPECT_EQ(w.render_count() > renders, step.renders);
    EXPECT_EQ(notifies > 0, step.renders);
    notifies = 0;
    // Every pixel of a frame of one luma is the same: B, G, R, A bytes.
    const auto& pixels = sink->newest().image->pixels;
    const QRgb centre = w.back_buffer().pixel(40, 30);
    // Alpha is left out: qRgb makes both sides opaque, so the colours alone are compared.
    EXPECT_EQ(qRgb(qRed(centre), qGreen(centre), qBlue(centre)),
              qRgb(pixels[2], pixels[1], pixels[0]))
        << "the tile shows the newest frame";
  }
}

TEST_F(VideoViewTest, ADroppedViewRepaintsNothingAlthoughTheEngineStillDelivers) {
  auto member = app.insert(Member{.identity = "ann:1"});
  int notifies = 0;
  auto watch = app.observe(member.id(), [&](kit::App&) { ++notifies; });
  // The sink comes back separately from the view, so the test can go on delivering to it after the
  // member has dropped the view.
  auto [view, engine_sink] =
      open_self_video(app, "ann:1/camera", VideoPacing::Display, nullptr, member.downgrade());
  app.update(member,
             [&, v = std::move(view)](Member& m, auto&) mutable { m.camera = std::move(v); });
  executor.run_until_idle();
  app.update(member, [](Member& m, auto&) { m.camera.reset(); });
  engine_sink->paint_video_frames(frame(2, 2));  // a frame already in flight
  executor.run_until_idle();
  // Zero over the whole test: the two updates change the member without asking for a notification,
  // and the late frame has no view left to repaint.
  EXPECT_EQ(notifies, 0);
}

TEST(VideoViewPacing, FramesFasterThanTheFastestDisplayRefreshesAreDropped) {
  const auto display = [](double hz) {
    return kit::Display{.id = 1, .bounds = kit::rect(0, 0, 1920, 1080), .refresh_hz = hz};
  };
  struct Case {
    const char* name;
    VideoPacing pacing;
    std::vector<kit::Display> displays;
    std::chrono::nanoseconds interval;
  };
  // The interval is three quarters of the fastest display's refresh period: 1/60 s is 16,666,667
  // ns and gives 12,500,000; 1/144 s is 6,944,444 ns and gives 5,208,333. Without a known rate it
  // is 0, which sets no pace. The preview keeps its longer interval even on a 144 Hz display.
  const Case cases[] = {
      {"60 Hz", VideoPacing::Display, {display(60)}, std::chrono::nanoseconds(12'500'000)},
      {"the fastest of two",
       VideoPacing::Display,
       {display(60), display(144)},
       std::chrono::nanoseconds(5'208'333)},
      {"no refresh reported", VideoPacing::Display, {display(0)}, std::chrono::nanoseconds(0)},
      {"no display", VideoPacing::Display, {}, std::chrono::nanoseconds(0)},
      {"own screen preview",
       VideoPacing::ScreenPreview,
       {display(144)},
       std::chrono::nanoseconds(66'322'602)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(frame_interval(c.pacing, c.displays), c.interval) << c.name;
  }
}

TEST(VideoViewPacing, AViewIsPacedByTheDisplaysOfItsApp) {
  kit::testing::FakeExecutor executor;
  kit::testing::FakeWindowSystem windows;
  // Set before the view is opened, which takes its interval from the app's displays; 60 Hz gives
  // the same 12.5 ms as in the table above.
  windows.set_displays({kit::Display{.id = 1, .primary = true, .refresh_hz = 60}});
  kit::App app{{.executor = executor, .window_system = &windows}};
  auto member = app.insert(Member{});
  auto camera =
      open_self_video(app, "self-view", VideoPacing::Display, nullptr, member.downgrade());
  EXPECT_EQ(camera.second->min_interval(), std::chrono::nanoseconds(12'500'000));
}

}  // namespace
}  // namespace orvix_desktop::call
