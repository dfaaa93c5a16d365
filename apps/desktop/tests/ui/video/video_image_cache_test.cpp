// What the video image cache keeps and lets go of, per window and sink, at paint and at sweep;
// and the sweep task that runs while it holds entries.
#include "apps/desktop/src/ui/video/video_image_cache.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "apps/desktop/src/ui/video/video_frame_element.h"
#include "apps/desktop/tests/support/qt_app.h"
#include "platform/kit/app/app.h"
#include "platform/kit/testing/fake_executor.h"

namespace orvix_desktop::video {
namespace {

using namespace std::chrono_literals;
using Clock = kit::Executor::TimePoint;

// A sink stand-in: its liveness and a numbered image per frame.
struct Sink {
  std::uint64_t number;
  std::shared_ptr<const int> life = std::make_shared<const int>(0);
  NewestFrame frame(std::uint64_t image_id) {
    auto image = std::make_shared<VideoImage>();
    image->id = image_id;
    image->width = 2;
    image->height = 2;
    image->pixels.assign(16, 0xFF);
    return {image, std::weak_ptr<const void>(life), number};
  }
};

std::vector<std::uint64_t> ids(const std::vector<ImageRelease>& released) {
  std::vector<std::uint64_t> out;
  for (const auto& r : released) out.push_back(r.image->id);
  return out;
}

TEST(VideoImageCache, ANewerFrameLetsGoOfTheOlderOneInThatWindowOnly) {
  VideoImageCache cache;
  Sink sink{7};
  const Clock t0{};
  const std::vector<kit::WindowId> open = {1, 2};
  EXPECT_TRUE(cache.paint(t0, open, 1, sink.frame(1)).empty());
  EXPECT_EQ(ids(cache.paint(t0 + 10ms, open, 1, sink.frame(2))), std::vector<std::uint64_t>{1});
  EXPECT_TRUE(cache.paint(t0 + 20ms, open, 1, sink.frame(2)).empty()) << "the same frame again";
  EXPECT_EQ(ids(cache.paint(t0 + 30ms, open, 1, sink.frame(3))), std::vector<std::uint64_t>{2});
  ASSERT_EQ(cache.entries().size(), 1u);
  EXPECT_EQ(cache.entries()[0].image->id, 3u);

  // The same sink in a second window keeps an entry of its own.
  EXPECT_TRUE(cache.paint(t0 + 40ms, open, 2, sink.frame(3)).empty());
  EXPECT_EQ(cache.entries().size(), 2u);
  // Window 2 closes: its entry goes at the next paint elsewhere, with nothing to release.
  EXPECT_TRUE(cache.paint(t0 + 50ms, std::vector<kit::WindowId>{1}, 1, sink.frame(3)).empty());
  ASSERT_EQ(cache.entries().size(), 1u);
  EXPECT_EQ(cache.entries()[0].window, 1u);
}

TEST(VideoImageCache, AGoneSinkIsLetGoAtTheNextPaintOrSweep) {
  const std::vector<kit::WindowId> open = {1, 2};
  {
    VideoImageCache cache;
    Sink gone{1}, live{2};
    (void)cache.paint({}, open, 1, gone.frame(10));
    gone.life.reset();
    const auto released = cache.paint({}, open, 1, live.frame(20));
    EXPECT_EQ(ids(released), std::vector<std::uint64_t>{10});
    EXPECT_EQ(released[0].window, 1u);
  }
  {
    VideoImageCache cache;
    Sink gone{1};
    (void)cache.paint({}, open, 2, gone.frame(10));
    gone.life.reset();
    const auto released = cache.sweep(open);
    EXPECT_EQ(ids(released), std::vector<std::uint64_t>{10});
    EXPECT_EQ(released[0].window, std::nullopt) << "from every open window";
    EXPECT_TRUE(cache.empty());
  }
}

TEST(VideoImageCache, TheSweepDropsWhatItsWindowStoppedPainting) {
  VideoImageCache cache;
  Sink a{1}, b{2}, c{3};
  const Clock t0{};
  const std::vector<kit::WindowId> open = {1, 2};
  (void)cache.paint(t0, open, 1, a.frame(1));
  (void)cache.paint(t0 + 250ms, open, 1, b.frame(2));  // exactly 250 ms newer: a stays
  (void)cache.paint(t0, open, 2, c.frame(3));          // alone in its window: stays
  EXPECT_TRUE(cache.sweep(open).empty());
  (void)cache.paint(t0 + 251ms, open, 1, b.frame(2));
  EXPECT_EQ(ids(cache.sweep(open)), std::vector<std::uint64_t>{1});
  EXPECT_EQ(cache.entries().size(), 2u);
  EXPECT_TRUE(cache.sweep(std::vector<kit::WindowId>{2}).empty()) << "closed: nothing to release";
  EXPECT_EQ(cache.entries().size(), 1u);
}

TEST(VideoImageCache, TheSweepRunsOnlyWhileTheCacheHoldsEntries) {
  desktop_test::ensure_qt_app();
  kit::testing::FakeExecutor executor;
  kit::App app{{.executor = executor}};
  Sink sink{5};
  QImage target(8, 8, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&target);
  const auto paint = [&](std::uint64_t image) {
    paint_latest_video_frame(app, 1, sink.frame(image), painter, kit::rect(0, 0, 8, 8),
                             video::ImageFit::Contain, 0);
  };
  paint(1);
  VideoImageCache& cache = video_image_cache(app);
  EXPECT_TRUE(cache.sweeping);
  // Window 1 is not among the App's windows: the sweep drops its entry and ends.
  executor.advance(2s);
  executor.run_until_idle();
  EXPECT_TRUE(cache.empty());
  EXPECT_FALSE(cache.sweeping);
  paint(2);
  EXPECT_TRUE(cache.sweeping) << "a later paint starts it again";
  EXPECT_EQ(cache.entries().size(), 1u);
}

}  // namespace
}  // namespace orvix_desktop::video
