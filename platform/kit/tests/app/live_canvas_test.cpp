// A live canvas's new content repaints its box alone; a change of the view still repaints what
// it changed.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/kit/app/window.h"
#include "platform/kit/testing/fake_executor.h"
#include "platform/kit/testing/fake_window_system.h"
#include "platform/kit/tests/qt_app.h"

namespace {

using kit::App;
using kit::Context;
using kit::Element;
using kit::Window;

// A picture source: a colour that changes without any entity changing.
struct Picture {
  // The id that live_content_changed() is called with to say that this picture has new content.
  std::uint64_t source = 0;
  // The top byte is alpha, as QColor::fromRgba() reads it.
  std::uint32_t colour = 0xFF336699;
};

class PictureContent final : public kit::LiveContent {
 public:
  explicit PictureContent(std::shared_ptr<const Picture> picture) : picture_(std::move(picture)) {}
  std::uint64_t source() const override { return picture_->source; }
  // Takes the colour once for the coming paint and returns it as the mark of the content. paint()
  // uses only the latched value, so a colour set between the two calls waits for the next latch.
  // An unchanged return value means there is nothing new to show, which the "same picture told
  // again" case relies on.
  std::uint64_t latch() override {
    latched_ = picture_->colour;
    return latched_;
  }
  void paint(QPainter& painter, const kit::Rect& b) override {
    painter.fillRect(QRectF(b.origin.x, b.origin.y, b.size.width, b.size.height),
                     QColor::fromRgba(latched_));
  }

 private:
  std::shared_ptr<const Picture> picture_;
  std::uint32_t latched_ = 0;
};

// What the view renders from. Unlike Picture, it is an entity, so a change to it is announced with
// notify() and leads to a new render.
struct Model {
  int bar = 2;       // the bar's length, in tens of pixels
  float tile_x = 10;  // the tile's left edge
};

// A bar that lights up under the pointer, and a rounded tile showing the picture under a badge.
struct Stage {
  kit::Entity<Model> model;
  std::shared_ptr<Picture> picture;
  // Points at a counter owned by the test and raised by the after_layout hook, so the test can
  // tell a plain repaint from a new layout. The counter must live as long as the view can be laid
  // out.
  int* layouts;
  Element render(Window&, Context<Stage>& cx) {
    // The stage never observes the model itself, yet the tests expect a notify() on the model to
    // render it again: reading it here is the only tie between them.
    const Model& m = cx.app().read(model);
    return kit::div()
        .size_full()
        .bg(kit::rgb(0x22242B))
        .after_layout([layouts = layouts](const kit::ElementLayout&, Window&, App&) { ++*layouts; })
        .child(kit::div()
                   .id("bar")
                   .absolute()
                   .left(0)
                   .top(0)
                   .w(static_cast<float>(10 * m.bar))
                   .h(10)
                   .bg(kit::rgb(0x4F8CFF))
                   .hover(kit::StyleRefinement().bg(kit::rgb(0xFFFFFF))))
        .child(kit::div()
                   .absolute()
                   .left(m.tile_x)
                   .top(20)
                   .w(40)
                   .h(30)
                   .rounded(6)
                   .overflow_hidden()
                   .bg(kit::rgb(0x30333C))
                   .child(kit::live_canvas(std::make_shared<PictureContent>(picture)).size_full())
                   .child(kit::div().absolute().left(4).top(20).w(16).h(6).bg(
                       kit::rgba(0x000000, 0.5f))));
  }
};

class LiveCanvasTest : public ::testing::Test {
 protected:
  void SetUp() override { kit_test::ensure_qt_app(); }

  kit::testing::FakeExecutor executor;
  kit::testing::FakeWindowSystem system;
  App app{{.executor = executor, .window_system = &system}};
};

QRect bounding(const QRegion& r) { return r.boundingRect(); }

TEST_F(LiveCanvasTest, ANewPictureRepaintsItsTileOnly) {
  // The tile's box, and the most its repaint may reach (the ink margin of antialiased edges).
  const QRect tile(10, 20, 40, 30);
  // Two pixels more on each side: 8,18 with a size of 44x34.
  const QRect tile_reach = tile.adjusted(-2, -2, 2, 2);
  // Where the tile lies once tile_x is 30.
  const QRect moved_tile(30, 20, 40, 30);
  const QRect bar(0, 0, 20, 10);

  struct Case {
    std::string name;
    std::function<void(App&, Picture&, kit::Entity<Model>&, kit::testing::FakeWindowHost&)>
        change;
    bool asks_frame;          // the window asked its host for a frame
    std::vector<QRect> must;  // repainted
    // An empty QRect() demands that nothing is repainted, since no pixel lies inside it, while
    // nullopt sets no limit.
    std::optional<QRect> within;  // nothing repainted outside it; none: anywhere
    bool renders;             // the view rendered and laid out again
  };
  // Changes the colour first and then names its source to the app. No entity is notified, so the
  // view must not render.
  const auto new_picture = [](App& app, Picture& p) {
    p.colour = 0xFFCC3311;
    app.live_content_changed(p.source);
  };
  // Asking for a frame and repainting are checked apart. The same picture told again asks for a
  // frame, but its latch gives the same colour and nothing is painted; a source that the window
  // does not show does not even ask for the frame.
  const std::vector<Case> cases{
      {"a new picture",
       [&](App& app, Picture& p, auto&, auto&) { new_picture(app, p); },
       true, {tile}, tile_reach, false},
      {"the same picture told again",
       [](App& app, Picture& p, auto&, auto&) { app.live_content_changed(p.source); },
       true, {}, QRect(), false},
      {"another source's picture",
       [](App& app, Picture& p, auto&, auto&) { app.live_content_changed(p.source + 1); },
       false, {}, QRect(), false},
      {"a longer bar",
       [](App& app, Picture&, kit::Entity<Model>& model, auto&) {
         // The bar grows from 20 to 50 pixels, so only the strip from x 20 to 50 has to be
         // painted. The limit of 52x12 is the whole new bar with the two-pixel margin.
         app.update(model, [](Model& m, Context<Model>& cx) {
           m.bar = 5;
           cx.notify();
         });
       },
       true, {QRect(20, 0, 30, 10)}, QRect(0, 0, 52, 12), true},
      {"the pointer onto the bar",
       [](App&, Picture&, auto&, kit::testing::FakeWindowHost& host) {
         // The point is inside the 20x10 bar, so its hover colour applies. That changes paint
         // only, and no render is expected.
         host.mouse(kit::MouseEvent::Kind::Move, {5, 5});
       },
       true, {bar}, QRect(0, 0, 22, 12), false},
      {"a new picture and the pointer moved over the background",
       [&](App& app, Picture& p, auto&, kit::testing::FakeWindowHost& host) {
         // The point lies right of the tile, which ends at x 50, and below the bar, so no hover
         // style changes and only the tile is due.
         host.mouse(kit::MouseEvent::Kind::Move, {80, 40});
         new_picture(app, p);
       },
       true, {tile}, tile_reach, false},
      {"a new picture and the pointer onto the bar",
       [&](App& app, Picture& p, auto&, kit::testing::FakeWindowHost& host) {
         new_picture(app, p);
         host.mouse(kit::MouseEvent::Kind::Move, {5, 5});
       },
       true, {bar, tile}, std::nullopt, false},
      {"the tile moved, with a new picture",
       [&](App& app, Picture& p, kit::Entity<Model>& model, auto&) {
         // Both places are due: the old box has to show the background again, and the new one the
         // tile.
         new_picture(app, p);
         app.update(model, [](Model& m, Context<Model>& cx) {
           m.tile_x = 30;
           cx.notify();
         });
       },
       true, {tile, moved_tile}, std::nullopt, true},
  };
  // Each case opens its own window on a new picture and model, so no case starts from what another
  // one changed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto picture = std::make_shared<Picture>(Picture{.source = 7});
    auto model = app.insert(Model{});
    int layouts = 0;
    auto stage = app.open_window<Stage>({.title = "Stage", .size = {100, 60}},
                                        [&](Window&, App& app) {
                                          return app.insert(Stage{model, picture, &layouts});
                                        });
    ASSERT_TRUE(stage);
    Window& w = *app.window(stage->id());
    // hosts() is in opening order, so the last one belongs to the window just opened.
    auto& host = *system.hosts().back();
    QImage shown(100, 60, QImage::Format_ARGB32_Premultiplied);
    ASSERT_FALSE(w.host_frame_due().isEmpty()) << "the first frame";
    {
      QPainter painter(&shown);
      (void)w.host_paint(painter);
    }
    // The counts are taken after the first frame, so the comparisons below see only what the
    // change causes.
    const int renders = w.render_count();
    const int laid_out = layouts;
    const int requests = host.frame_requests;

    c.change(app, *picture, model, host);
    EXPECT_EQ(host.frame_requests > requests, c.asks_frame);
    const QRegion due = w.host_frame_due();
    QRegion painted;
    {
      QPainter painter(&shown);
      painter.setClipRegion(due);
      // Both the region that was due before painting and the one host_paint() returns count as
      // repainted.
      painted = due + w.host_paint(painter);
    }
    for (const QRect& r : c.must) {
      EXPECT_TRUE(painted.contains(r)) << "repainted " << bounding(painted).x() << ","
                                       << bounding(painted).y() << " "
                                       << bounding(painted).width() << "x"
                                       << bounding(painted).height();
    }
    if (c.within) {
      EXPECT_TRUE((painted - QRegion(*c.within)).isEmpty())
          << "repainted " << bounding(painted).x() << "," << bounding(painted).y() << " "
          << bounding(painted).width() << "x" << bounding(painted).height();
    }
    EXPECT_EQ(w.render_count() > renders, c.renders);
    EXPECT_EQ(layouts > laid_out, c.renders);
    // shown has gathered the first frame and then the partial repaint, while render_to_image()
    // draws the whole window. A pixel that needed painting but was left out makes the two differ.
    EXPECT_EQ(shown, w.render_to_image()) << "the window shows its frame as it is";
    // Closes the window and runs what that leaves queued before layouts, which the view points at,
    // goes out of scope.
    w.remove();
    executor.run_until_idle();
  }
}

// A picture changing again and again is shown each time, from the same render.
TEST_F(LiveCanvasTest, EveryNewPictureIsShown) {
  auto picture = std::make_shared<Picture>(Picture{.source = 3});
  auto model = app.insert(Model{});
  int layouts = 0;
  auto stage = app.open_window<Stage>(
      {.title = "Stage", .size = {100, 60}},
      [&](Window&, App& app) { return app.insert(Stage{model, picture, &layouts}); });
  ASSERT_TRUE(stage);
  Window& w = *app.window(stage->id());
  (void)w.paint_changes();
  // The third colour equals the first, so a picture must be compared with the one shown last, not
  // with every one shown before.
  for (std::uint32_t colour : {0xFF112233u, 0xFF445566u, 0xFF112233u}) {
    picture->colour = colour;
    app.live_content_changed(picture->source);
    EXPECT_FALSE(w.paint_changes().isEmpty());
    // The point is inside the tile, which spans 10,20 to 50,50, and above the badge, which starts
    // at y 40, so it shows the bare picture colour.
    EXPECT_EQ(w.back_buffer().pixel(30, 30), colour);
  }
  // The single render is the one for the first frame; the three pictures added none.
  EXPECT_EQ(w.render_count(), 1);
}

}  // namespace
