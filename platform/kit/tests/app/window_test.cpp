// Windows on the fake window system and on Qt's offscreen platform.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QPaintEvent>
#include <QScreen>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/kit/async/qt_executor.h"
#include "platform/kit/window_system/qt_window_system.h"
#include "platform/kit/testing/fake_executor.h"
#include "platform/kit/testing/fake_window_system.h"
#include "platform/kit/tests/qt_app.h"
#include "platform/kit/app/window.h"
#include "platform/kit/app/window_lookup.h"

namespace {

using kit::App;
using kit::Context;
using kit::Element;
using kit::Window;

// Drives kit windows through two hosts. Tests on the fakes step frames, pointer events and the
// clock by hand and look at what the hosts recorded, while tests on Qt spin a real event loop and
// compare pixels. The views turn a shared Model's count into a width or a text, so an update
// followed by notify leads to a new render on the next frame and can be checked as geometry or
// color. Closing a window takes two steps: it leaves the app's list at once, and the closed
// observers run later, from the executor.
struct Model {
  int n = 0;
};

struct Home {
  kit::Entity<Model> model;
  int renders = 0;
  Element render(Window&, Context<Home>& cx) {
    ++renders;
    // Reading the model during render is what ties the window to it: a later notify of the model
    // asks for a new frame, while entities not read here cause none.
    const int n = cx.app().read(model).n;
    // The bar is 10 wide per count, so n = 3 gives 30. The id lets a test find the element in the
    // rendered tree.
    return kit::div()
        .size_full()
        .bg(kit::rgb(0x22242B))
        .child(kit::div().id("count").w(static_cast<float>(10 * n)).h(10).bg(kit::rgb(0x4F8CFF)));
  }
};

// Text, rounded corners and a translucent fill over an opaque ground: what text and edge
// smoothing make of them depends on what they are painted into.
struct Card {
  kit::Entity<Model> model;
  Element render(Window&, Context<Card>& cx) {
    const int n = cx.app().read(model).n;
    // The count changes nothing but the text, so a new frame repaints a part of the card. The
    // boxes of the text (y 34 to 54) and the translucent disc (y 4 to 44) overlap, and the disc,
    // being the later child, is blended over what lies below it.
    return kit::div()
        .size_full()
        .bg(kit::rgb(0x22242B))
        .child(kit::div().absolute().left(6).top(6).w(60).h(24).rounded(8).bg(kit::rgb(0x4F8CFF)))
        .child(kit::text("Count " + std::to_string(n)).absolute().left(10).top(34).w(100).h(20))
        .child(kit::div().absolute().left(70).top(4).w(40).h(40).rounded_full().bg(
            kit::rgba(0xFFFFFF, 0.4f)));
  }
};

// An empty view without a model, for tests where just the window or the type of its root view
// matters.
struct Settings {
  Element render(Window&, Context<Settings>&) { return kit::div(); }
};

// A bar as long as the model's count that lights up under the pointer, with a red tooltip.
struct HoverBar {
  // Its size is fixed, so the rectangle a tooltip covers follows from the pointer position alone.
  struct Tip {
    Element render(Window&, Context<Tip>&) { return kit::div().w(20).h(10).bg(kit::rgb(0xFF0000)); }
  };
  kit::Entity<Model> model;
  Element render(Window&, Context<HoverBar>& cx) {
    const int n = cx.app().read(model).n;
    return kit::div().size_full().bg(kit::rgb(0x22242B)).child(
        kit::div()
            .id("bar")
            .w(static_cast<float>(10 * n))
            .h(10)
            .bg(kit::rgb(0x4F8CFF))
            .hover(kit::StyleRefinement().bg(kit::rgb(0xFFFFFF)))
            .tooltip([](Window&, App& app) { return kit::make_view(app.insert(Tip{})); }));
  }
};

class WindowTest : public ::testing::Test {
 protected:
  // SetUp runs after the fixture's members are built. That is early enough for the fakes; the Qt
  // fixture below needs the application sooner and gets it from a base class.
  void SetUp() override { kit_test::ensure_qt_app(); }

  // The window's root entity shares the fixture's model, so a test changes what the window shows
  // by updating that model.
  kit::WindowHandle<Home> open_home() {
    auto handle = app.open_window<Home>({.title = "Home", .size = {200, 100}},
                                        [&](Window&, App& app) { return app.insert(Home{model}); });
    EXPECT_TRUE(handle.has_value());
    return *handle;
  }

  kit::testing::FakeExecutor executor;
  kit::testing::FakeWindowSystem system;
  // Declared after the executor and the window system it is given and before the model it stores.
  // Members are destroyed in reverse order, so both outlive the app; keep this order.
  App app{{.executor = executor, .window_system = &system}};
  kit::Entity<Model> model = app.insert(Model{});
};

TEST_F(WindowTest, OpenListUpdateAndClose) {
  auto home = open_home();
  auto settings =
      app.open_window<Settings>({}, [](Window&, App& app) { return app.insert(Settings{}); });
  ASSERT_TRUE(settings);
  ASSERT_EQ(system.hosts().size(), 2u);
  EXPECT_TRUE(system.hosts()[0]->shown);
  EXPECT_EQ(system.hosts()[0]->options.title, "Home");

  auto windows = app.windows();
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_TRUE(windows[0].is<Home>());
  EXPECT_FALSE(windows[1].is<Home>());

  auto renders =
      app.update_window(home, [](Home& h, Window&, Context<Home>&) { return h.renders; });
  ASSERT_TRUE(renders);

  std::vector<kit::WindowId> closed;
  app.on_window_closed([&](App&, kit::WindowId id) { closed.push_back(id); }).detach();
  // The callback runs on the closing window itself and goes on using `w` after remove(). The list
  // drops from two windows to one at once, but the host stays until the executor runs, so nothing
  // in use here is destroyed under the caller.
  app.update_window(home,
                    [&](Home&, Window& w, Context<Home>&) {
                      w.remove();
                      EXPECT_EQ(w.app().windows().size(), 1u)
                          << "a closing window is no longer listed";
                      EXPECT_EQ(system.hosts().size(), 2u) << "the host goes later";
                    })
      .value();
  EXPECT_TRUE(closed.empty()) << "not from inside the event that asked";
  executor.run_until_idle();
  EXPECT_EQ(closed, std::vector<kit::WindowId>{home.id()});
  EXPECT_EQ(app.windows().size(), 1u);
  EXPECT_EQ(system.hosts().size(), 1u);

  // A handle may outlive its window: the update then returns an error in place of the callback's
  // result.
  auto missing = app.update_window(home, [](Home&, Window&, Context<Home>&) {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "window not found");
}

TEST_F(WindowTest, RaiseWindowBringsTheFirstMatchingOpenWindowForward) {
  auto second_model = app.insert(Model{.n = 2});
  open_home();
  auto second = app.open_window<Home>(
      {.title = "Second"}, [&](Window&, App& app) { return app.insert(Home{second_model}); });
  ASSERT_TRUE(second);
  auto matches_n = [&](int n) {
    // `n` is captured by value because it is a parameter of the outer lambda and is gone by the
    // time the predicate runs.
    return [&, n](const Home& h) { return app.read(h.model).n == n; };
  };

  const auto raised = kit::raise_window<Home>(app, matches_n(2));
  ASSERT_TRUE(raised);
  // What raise_window returns identifies the root entity of the raised window, not the window,
  // hence the comparison through root().
  EXPECT_EQ(app.window(second->id())->root().entity.id(), raised->id());
  EXPECT_FALSE(system.hosts()[0]->active);
  EXPECT_TRUE(system.hosts()[1]->active);

  // Puts the second host back to inactive, so that the two failed lookups can be seen to activate
  // neither.
  system.hosts()[1]->set_active(false);
  EXPECT_FALSE(kit::raise_window<Home>(app, matches_n(7))) << "no window matches";
  EXPECT_FALSE(kit::raise_window<Settings>(app)) << "no window of that view";
  EXPECT_FALSE(system.hosts()[0]->active || system.hosts()[1]->active) << "nothing raised";

  ASSERT_TRUE(kit::raise_window<Home>(app));
  EXPECT_TRUE(system.hosts()[0]->active) << "the first of several";
}

TEST_F(WindowTest, HostCloseRequestClosesTheWindow) {
  auto home = open_home();
  int closed = 0;
  app.on_window_closed([&](App&, kit::WindowId) { ++closed; }).detach();
  // A close that starts at the host takes the same two steps as Window::remove(): the window is
  // unlisted before the executor runs, and the observer is told once, afterwards.
  system.hosts()[0]->request_close();
  EXPECT_TRUE(app.windows().empty());
  executor.run_until_idle();
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(app.windows().empty());
  EXPECT_FALSE(app.update_window(home, [](Home&, Window&, Context<Home>&) {}));
}

TEST_F(WindowTest, ANotifyOfAnEntityReadInRenderRendersOncePerFrame) {
  auto home = open_home();
  Window& w = *app.window(home.id());
  w.prepare_frame();
  EXPECT_EQ(w.render_count(), 1);
  // Taken after the first frame, so that requests made while opening don't count.
  const int requests = system.hosts()[0]->frame_requests;

  // The first notify asks for a frame and the next two find one already pending, so three updates
  // add a single request.
  for (int i = 1; i <= 3; ++i) {
    app.update(model, [i](Model& m, Context<Model>& cx) {
      m.n = i;
      cx.notify();
    });
  }
  EXPECT_EQ(system.hosts()[0]->frame_requests, requests + 1);
  // The second call finds nothing changed and doesn't render, so the count goes from 1 to 2. That
  // one render sees the last value, n = 3, and gives a width of 30.
  w.prepare_frame();
  w.prepare_frame();
  EXPECT_EQ(w.render_count(), 2);
  EXPECT_EQ(w.root_element()->find("count")->bounds().size.width, 30);

  auto unrelated = app.insert(Model{});
  app.update(unrelated, [](Model&, Context<Model>& cx) { cx.notify(); });
  w.prepare_frame();
  EXPECT_EQ(w.render_count(), 2);
}

// The paint a frame asked for shows the window as it is when it paints, and says what changed
// after the frame was announced: the host painted only what the announcement named.
TEST_F(WindowTest, APaintShowsWhatChangedSinceItsFrameWasDue) {
  using Step = std::function<void(App&, kit::testing::FakeWindowHost&)>;
  struct Case {
    std::string name;
    Step before;  // painted before the frame that changes nothing
    Step between;
    // A lower bound: the paint may report a larger region, but it must contain this rectangle.
    std::optional<QRect> changed;  // none: nothing more to paint
  };
  const auto nothing = [](App&, kit::testing::FakeWindowHost&) {};
  const auto move_to = [](kit::Point at) {
    return [at](App&, kit::testing::FakeWindowHost& host) {
      host.mouse(kit::MouseEvent::Kind::Move, at);
    };
  };
  // Advancing the fake clock brings the tooltip up without real waiting. With the pointer at (5,
  // 5) the tip stands at (17, 21); moving the pointer to (9, 5) takes it to (21, 21).
  const auto show_tooltip = [this](App&, kit::testing::FakeWindowHost& host) {
    host.mouse(kit::MouseEvent::Kind::Move, {5, 5});
    executor.advance(Window::kTooltipDelay);
  };
  // The tooltip sits 12 right of and 16 below the pointer.
  const std::vector<Case> cases{
      {"nothing", nothing, nothing, std::nullopt},
      {"the pointer onto the bar", nothing, move_to({5, 5}), QRect(0, 0, 20, 10)},
      {"a longer bar", nothing,
       [this](App& app, kit::testing::FakeWindowHost&) {
         // The bar grows from 20 to 50 wide, so the newly covered part starts at x = 20 and is 30
         // wide.
         app.update(model, [](Model& m, Context<Model>& cx) {
           m.n = 5;
           cx.notify();
         });
       },
       QRect(20, 0, 30, 10)},
      {"the tooltip shows", move_to({5, 5}),
       [this](App&, kit::testing::FakeWindowHost&) { executor.advance(Window::kTooltipDelay); },
       QRect(17, 21, 20, 10)},
      {"the pointer moves the tooltip along the bar", show_tooltip, move_to({9, 5}),
       QRect(21, 21, 20, 10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An earlier case may have left the count at 5. No notify is needed, since the window opened
    // next reads the value in its first render.
    app.update(model, [](Model& m, Context<Model>&) { m.n = 2; });
    auto bar = app.open_window<HoverBar>({.title = "Bar", .size = {80, 40}},
                                         [&](Window&, App& app) {
                                           return app.insert(HoverBar{model});
                                         });
    ASSERT_TRUE(bar);
    Window& w = *app.window(bar->id());
    auto& host = *system.hosts().back();
    // Kept through all paints of a case, like a real window's surface: a spot that changed but was
    // not repainted keeps its old pixels and fails the comparison at the end.
    QImage shown(80, 40, QImage::Format_ARGB32_Premultiplied);
    const auto paint = [&] {
      QPainter painter(&shown);
      return w.host_paint(painter);
    };
    EXPECT_FALSE(w.host_frame_due().isEmpty()) << "the first frame";
    (void)paint();
    // Brings the window to the state the case starts from and paints it. The empty frame that
    // follows proves it settled, so whatever the next paint reports comes from `between`.
    c.before(app, host);
    (void)w.host_frame_due();
    (void)paint();
    EXPECT_TRUE(w.host_frame_due().isEmpty()) << "a frame that changed nothing";

    c.between(app, host);
    // No host_frame_due() comes between the change and this paint, so the paint itself has to
    // notice the change and report it.
    const QRegion changed = paint();
    if (c.changed) {
      EXPECT_TRUE(changed.contains(*c.changed)) << "changed " << changed.boundingRect().width()
                                                << "x" << changed.boundingRect().height();
    } else {
      EXPECT_TRUE(changed.isEmpty());
    }
    EXPECT_EQ(shown, w.render_to_image()) << "the paint shows the window as it is";
    // Closes the window and lets the executor drop its host, so `w` and `host` are not to be used
    // past this point and the next case starts without them.
    w.remove();
    executor.run_until_idle();
  }
}

TEST_F(WindowTest, ActivationAndQuitObservers) {
  auto home = open_home();
  std::vector<bool> activations;
  app.observe_window_activation(home.id(),
                                [&](Window& w, App&) { activations.push_back(w.is_active()); })
      .detach();
  system.hosts()[0]->set_active(true);
  system.hosts()[0]->set_active(false);
  EXPECT_EQ(activations, (std::vector<bool>{true, false}));

  // Asked for inside an update of an entity that the quit observer updates too.
  auto shell = app.insert(Model{0});
  int quits = 0;
  app.on_quit([&](App& app) {
       ++quits;
       app.update(shell, [](Model& m, Context<Model>&) { m.n = -1; });
     })
      .detach();
  // The quit observer updates `shell`, which is being updated here, so it has to wait until this
  // update has returned. The final value of -1 shows that it ran after m.n = 1.
  app.update(shell, [&](Model& m, Context<Model>& cx) {
    m.n = 1;
    cx.app().quit();
    EXPECT_EQ(quits, 0) << "not inside the update";
  });
  // Asking again changes nothing: the observer and the window system are each told once.
  app.quit();
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(app.read(shell).n, -1);
  EXPECT_EQ(system.quits, 1);
}

TEST_F(WindowTest, DisplaysAndWindowPlacement) {
  system.set_displays({kit::Display{1, "left", kit::rect(0, 0, 1920, 1080), 1.0, true},
                       kit::Display{2, "right", kit::rect(1920, 0, 2560, 1440), 2.0, false}});
  // The right display starts at x = 1920, so x = 2000 lies on it, while x = -20 is on neither and
  // gives an empty result.
  EXPECT_EQ(app.display_at_point({2000, 10})->id, 2u);
  EXPECT_FALSE(app.display_at_point({-20, 10}));
  EXPECT_EQ(app.primary_display()->name, "left");

  auto w = app.open_window<Settings>({.size = {400, 300}, .display = 2},
                                     [](Window&, App& app) { return app.insert(Settings{}); });
  Window& window = *app.window(w->id());
  // Centered on the chosen display: x = 1920 + 2560/2 - 400/2 = 3000 and y = 1440/2 - 300/2 = 570.
  EXPECT_EQ(window.bounds(), kit::rect(1920 + 1280 - 200, 720 - 150, 400, 300));
  EXPECT_EQ(window.display()->id, 2u);
}

// Qt's application, made before any part of a test that needs it.
struct WithQtApp {
  WithQtApp() { kit_test::ensure_qt_app(); }
};

// An app on the real host: top-level widgets on Qt's offscreen platform.
class QtWindowTest : public ::testing::Test, private WithQtApp {
 protected:
  kit::QtExecutor executor;
  kit::QtWindowSystem system;
  App app{{.executor = executor, .window_system = &system}};
};

// The host widget of `w`, or null.
QWidget* widget_of(const Window& w) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->winId() == w.native_id()) return top;
  }
  return nullptr;
}

TEST_F(QtWindowTest, WindowsOnTheOffscreenPlatform) {
  auto model = app.insert(Model{2});
  auto home = app.open_window<Home>(
      {.title = "Demo", .size = {120, 40}, .frameless = true, .stay_on_top = true},
      [&](Window&, App& app) { return app.insert(Home{model}); });
  ASSERT_TRUE(home);
  ASSERT_EQ(app.windows().size(), 1u);
  EXPECT_FALSE(system.displays().empty());

  Window& w = *app.window(home->id());
  EXPECT_EQ(w.viewport_size(), (kit::Size{120, 40}));
  const QImage image = w.render_to_image();
  // With n = 2 the bar covers 20 by 10, so (5, 5) has the bar's color and (50, 30) the ground's.
  EXPECT_EQ(image.pixelColor(5, 5), QColor(0x4F, 0x8C, 0xFF));
  EXPECT_EQ(image.pixelColor(50, 30), QColor(0x22, 0x24, 0x2B));
  w.input_method_notice(kit::InputNotice::Text);  // harmless without a focused field

  // Timers of the Qt executor fire on the event loop.
  bool fired = false;
  executor.post_after(std::chrono::milliseconds(5), [&] { fired = true; });
  EXPECT_TRUE(executor.run_until([&] { return fired; }, std::chrono::seconds(2)));

  bool closed = false;
  app.on_window_closed([&](App&, kit::WindowId) { closed = true; }).detach();
  // The closed notice comes from the event loop, so the loop has to run before it can be seen; the
  // two seconds are a limit, not a fixed wait.
  w.remove();
  EXPECT_TRUE(executor.run_until([&] { return closed; }, std::chrono::seconds(2)));
  EXPECT_TRUE(app.windows().empty());
}

// The real host paints what a frame changed and nothing for a frame that changes no pixel.
TEST_F(QtWindowTest, AFramePaintsOnlyWhatItChanged) {
  auto model = app.insert(Model{2});
  auto home = app.open_window<Home>({.title = "Paints", .size = {120, 40}},
                                    [&](Window&, App& app) { return app.insert(Home{model}); });
  ASSERT_TRUE(home);
  Window& w = *app.window(home->id());
  QWidget* widget = widget_of(w);
  ASSERT_NE(widget, nullptr);

  struct Paints : QObject {
    std::vector<QRect> regions;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) {
        regions.push_back(static_cast<QPaintEvent*>(e)->region().boundingRect());
      }
      // Returning false passes the event on, so the widget still paints while being watched.
      return false;
    }
  } paints;
  widget->installEventFilter(&paints);
  ASSERT_TRUE(executor.run_until([&] { return !paints.regions.empty(); }, std::chrono::seconds(2)));
  // The condition is never true, so this runs the loop for the full time and lets the remaining
  // paints of opening pass before the record is cleared.
  executor.run_until([] { return false; }, std::chrono::milliseconds(100));

  paints.regions.clear();
  app.update(model, [](Model& m, Context<Model>& cx) {
    m.n = 5;
    cx.notify();
  });
  ASSERT_TRUE(executor.run_until([&] { return !paints.regions.empty(); }, std::chrono::seconds(2)));
  // Going from n = 2 to 5 adds x 20 to 50 of a bar 10 high. The allowed 60 by 16 leaves a small
  // margin around it, yet is far less than the whole 120 by 40 window.
  EXPECT_TRUE(QRect(0, 0, 60, 16).contains(paints.regions.front()))
      << "painted " << paints.regions.front().width() << "x" << paints.regions.front().height();
  const QImage shown = widget->screen()->grabWindow(widget->winId()).toImage();
  // x = 45 lies past the old end of the bar at 20 and inside the new one at 50.
  EXPECT_EQ(shown.pixelColor(45, 5), QColor(0x4F, 0x8C, 0xFF)) << "the longer bar is shown";
  EXPECT_EQ(shown.pixelColor(45, 25), QColor(0x22, 0x24, 0x2B));

  paints.regions.clear();
  app.update(model, [](Model&, Context<Model>& cx) { cx.notify(); });
  // That nothing is painted can be shown only by waiting the time out. The render count of 3 is
  // the first frame, the longer bar and this notify.
  executor.run_until([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(w.render_count(), 3) << "the notify rendered the view again";
  EXPECT_TRUE(paints.regions.empty()) << "a frame that changed nothing painted";
  widget->removeEventFilter(&paints);
}

// The real host paints each frame straight into its window: after frames that changed only a
// part of it, the window shows, pixel for pixel, the picture the kit paints of the whole frame.
TEST_F(QtWindowTest, TheWindowShowsThePictureOfItsFrame) {
  auto model = app.insert(Model{1});
  auto card = app.open_window<Card>({.title = "Card", .size = {120, 60}},
                                    [&](Window&, App& app) { return app.insert(Card{model}); });
  ASSERT_TRUE(card);
  Window& w = *app.window(card->id());
  QWidget* widget = widget_of(w);
  ASSERT_NE(widget, nullptr);
  ASSERT_TRUE(executor.run_until([&] { return w.render_count() > 0; }, std::chrono::seconds(2)));
  // Going from 2 to 17 makes the text a digit longer, so old glyphs have to be cleared as well as
  // new ones drawn.
  for (int n : {2, 17}) {
    app.update(model, [n](Model& m, Context<Model>& cx) {
      m.n = n;
      cx.notify();
    });
    // Can be read after the update because notify only asks for a frame; the render comes later,
    // from the event loop.
    const int renders = w.render_count();
    ASSERT_TRUE(
        executor.run_until([&] { return w.render_count() > renders; }, std::chrono::seconds(2)));
    // The render count tells that the view was rendered, not that the host has painted, so the
    // loop gets time to bring the frame to the window.
    executor.run_until([] { return false; }, std::chrono::milliseconds(100));
  }
  // Both images are brought to one format without alpha, so that the comparison is of colors
  // alone.
  const QImage shown = widget->screen()->grabWindow(widget->winId()).toImage().convertToFormat(
      QImage::Format_RGB32);
  const QImage picture = w.render_to_image().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shown.size(), picture.size());
  int differing = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) differing += shown.pixel(x, y) != picture.pixel(x, y);
  EXPECT_EQ(differing, 0) << "pixels the window shows otherwise than its picture";
}

// Work put off until the first frame runs once the host has painted a window (not when it is
// made or shown), and work asked for afterwards runs soon; a window opened hidden releases none.
TEST_F(QtWindowTest, WorkAfterTheFirstFrameWaitsForItsPaint) {
  std::vector<std::string> order;
  app.after_first_frame([&](App&) { order.push_back("work"); });
  auto hidden = app.open_window<Settings>({.title = "Hidden", .size = {80, 40}, .show = false},
                                          [](Window&, App& app) { return app.insert(Settings{}); });
  ASSERT_TRUE(hidden);
  executor.run_until([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_TRUE(order.empty()) << "ran before any frame was on the screen";

  struct FirstPaint : QObject {
    std::vector<std::string>* order = nullptr;
    bool eventFilter(QObject*, QEvent* e) override {
      // Records a paint only while the list is empty. Later paints add nothing, and work that ran
      // too early would stand first and keep "paint" out, so the order check would fail.
      if (e->type() == QEvent::Paint && order->empty()) order->push_back("paint");
      return false;
    }
  } first_paint;
  // Set before the filter is installed, since the filter dereferences it on a paint event.
  first_paint.order = &order;
  // Installed on the application: the filter sees the window's first paint whenever it comes.
  QApplication::instance()->installEventFilter(&first_paint);
  auto model = app.insert(Model{1});
  auto shown = app.open_window<Home>({.title = "Shown", .size = {120, 40}},
                                     [&](Window&, App& app) { return app.insert(Home{model}); });
  ASSERT_TRUE(shown);
  ASSERT_TRUE(executor.run_until([&] { return order.size() == 2; }, std::chrono::seconds(2)));
  QApplication::instance()->removeEventFilter(&first_paint);
  EXPECT_EQ(order, (std::vector<std::string>{"paint", "work"}));

  // The first frame is already past, so the work is queued for the event loop: the list still has
  // two entries when the call returns and gets its third once the loop runs.
  app.after_first_frame([&](App&) { order.push_back("later"); });
  EXPECT_EQ(order.size(), 2u) << "run inside the call that asked for it";
  ASSERT_TRUE(executor.run_until([&] { return order.size() == 3; }, std::chrono::seconds(2)));
  EXPECT_EQ(order.back(), "later");
}

}  // namespace
