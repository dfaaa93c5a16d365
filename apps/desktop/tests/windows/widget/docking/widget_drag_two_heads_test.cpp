// The widget's drag on a real X server with two heads side by side (Xephyr with Xinerama, two
// 960 × 540 screens), the pointer driven through XTest: the drag task reads the pointer, the
// buttons and the heads from the server through the window layer every 40 ms of the virtual
// clock. Then the widget is released and every window it opened goes.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <memory>
#include <optional>
#include <vector>

#include "apps/desktop/src/state/call/testing/fake_call.h"
#include "apps/desktop/src/windows/widget/capsule/capsule.h"
#include "apps/desktop/src/windows/widget/capsule/widget_parts.h"
#include "apps/desktop/src/windows/widget/closing.h"
#include "apps/desktop/src/windows/widget/docking/drag_task.h"
#include "apps/desktop/src/windows/widget/docking/outline_window.h"
#include "apps/desktop/tests/support/private_x_server.h"
#include "apps/desktop/tests/support/x_input.h"
#include "apps/desktop/tests/windows/widget/capsule_fixture.h"
#include "platform/linux/window/x11_native_windows.h"

namespace orvix_desktop::widget {
namespace {

namespace win = orvix_linux::window;
using namespace std::chrono_literals;

class WidgetDragTwoHeadsTest : public ::testing::Test {
 protected:
  WidgetDragTwoHeadsTest() {
    desktop_test::ensure_qt_app();
    if (server_.display().empty()) return;
    connection_ = xcb_connect(server_.display().c_str(), nullptr);
    if (xcb_connection_has_error(connection_) != 0) return;
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    native_ = std::make_shared<win::X11NativeWindows>(connection_);
    win::install_window_layer(app_, native_);
    capsule_hooks(app_).track_widget_drag = &track_widget_drag;
    pointer_ = std::make_unique<desktop_test::XInput>(server_.display());

    call_ = call::testing::start_fake_call(app_, executor_, host_).call;
  }
  ~WidgetDragTwoHeadsTest() override {
    pointer_.reset();
    app_.set_global(win::GlobalWindowLayer{});
    native_.reset();
    if (connection_) xcb_disconnect(connection_);
  }

  bool ready() const { return native_ && pointer_ && pointer_->connected(); }

  // A mapped window on the server: the widget's own or a bubble's.
  xcb_window_t map_window(std::int16_t x, std::int16_t y, std::uint16_t w, std::uint16_t h) {
    const xcb_window_t id = xcb_generate_id(connection_);
    const std::uint32_t override_redirect = 1;
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, id, screen_->root, x, y, w, h, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, XCB_CW_OVERRIDE_REDIRECT,
                      &override_redirect);
    xcb_map_window(connection_, id);
    xcb_aux_sync();
    return id;
  }
  void xcb_aux_sync() {
    free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  }
  bool mapped(xcb_window_t id) {
    auto* reply = xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, id), nullptr);
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    free(reply);
    return viewable;
  }

  // A pill widget on the left head whose window is `window`.
  kit::Entity<Capsule> make_widget(xcb_window_t window) {
    kit::Entity<Capsule> widget = app_.insert(make_capsule(*call_, 287, 52));
    app_.update(widget, [&](Capsule& c, kit::Context<Capsule>&) { c.window = window; });
    return widget;
  }

  // Presses at `from` (pixels), drags through `path` one tick a point, rests there for eight
  // ticks, and lets go.
  void drag(const kit::Entity<Capsule>& widget, win::PixelPoint from,
            const std::vector<win::PixelPoint>& path) {
    pointer_->warp(from.x, from.y);
    pointer_->button(1, true);
    app_.update(widget, [&](Capsule& c, kit::Context<Capsule>& cx) {
      const auto [x, y] = win::cursor_position_logical(*native_);
      c.drag_task = app_.spawn(track_widget_drag(app_, cx.weak_entity(), Point{x, y}));
    });
    executor_.advance(40ms);
    for (const win::PixelPoint& p : path) {
      pointer_->warp(p.x, p.y);
      executor_.advance(40ms);
    }
    executor_.advance(320ms);
    pointer_->button(1, false);
    executor_.advance(80ms);
  }

  desktop_test::TwoHeadXServer server_;
  xcb_connection_t* connection_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
  std::shared_ptr<win::X11NativeWindows> native_;
  std::unique_ptr<desktop_test::XInput> pointer_;
  kit::testing::FakeExecutor executor_;
  kit::testing::FakeWindowSystem system_;
  kit::App app_{{.executor = executor_, .window_system = &system_}};
  std::shared_ptr<call::testing::FakeCallHost> host_ =
      std::make_shared<call::testing::FakeCallHost>(executor_);
  std::optional<kit::Entity<call::Call>> call_;
};

TEST_F(WidgetDragTwoHeadsTest, DocksOnlyAtOuterEdgesAndReleaseClosesItsWindows) {
  if (!ready()) GTEST_SKIP() << "Xephyr with two heads could not be started";
  ASSERT_EQ(native_->monitors().size(), 2u);
  const xcb_window_t window = map_window(336, 400, 287, 52);
  std::optional<kit::Entity<Capsule>> owned = make_widget(window);
  const kit::WeakEntity<Capsule> weak = owned->downgrade();
  const kit::Entity<Capsule>& widget = *owned;
  app_.update(widget, [&](Capsule& c, kit::Context<Capsule>& cx) {
    c.observers.push_back(app_.on_release(
        cx.entity(), std::function<void(Capsule&, kit::App&)>(&on_capsule_released)));
  });
  auto state = [&]() -> const Capsule& { return app_.read(widget); };

  // Near the edge the two heads share: the other head is beyond it, so nothing docks.
  drag(widget, {480, 270}, {{700, 270}, {900, 270}, {950, 270}});
  EXPECT_FALSE(state().column);
  EXPECT_EQ(state().tucked_edge, std::nullopt);
  EXPECT_EQ(state().pending_move, std::nullopt);
  EXPECT_FALSE(state().drag_task.valid() && !state().drag_task.done());

  // The far right edge of the right head: a column 8 inside its work area.
  drag(widget, {480, 270}, {{900, 270}, {1400, 270}, {1850, 270}});
  EXPECT_TRUE(state().column);
  EXPECT_EQ(state().tucked_edge, std::nullopt);
  ASSERT_TRUE(state().pending_move);
  EXPECT_DOUBLE_EQ(state().pending_move->x, 1920 - 8);
  // The outline showed the landing place while the pointer rested: its window was opened.
  EXPECT_TRUE(state().outline_window.has_value());
  EXPECT_FALSE(state().outline_shown);  // hidden again at the drop

  // Within 5 % of that edge the widget tucks into it.
  drag(widget, {480, 270}, {{900, 270}, {1400, 270}, {1905, 270}});
  EXPECT_EQ(state().tucked_edge, shell::Edge::Right);

  // Two bubbles riding on the widget, real windows on the server.
  const xcb_window_t bubble_a = map_window(100, 100, 112, 112);
  const xcb_window_t bubble_b = map_window(300, 100, 112, 112);
  for (const xcb_window_t bubble : {bubble_a, bubble_b}) {
    auto opened = app_.open_window<Ghost>(
        {}, [](kit::Window&, kit::App& app) { return app.insert(Ghost{}); });
    ASSERT_TRUE(opened.has_value());
    app_.update(widget, [&](Capsule& c, kit::Context<Capsule>&) {
      const BubbleKey key =
          bubble == bubble_a ? BubbleKey::member("ann:1") : BubbleKey::member("bob:1");
      c.open_bubbles.insert_or_assign(key, CapsuleWindow{opened->any(), bubble});
    });
  }
  ASSERT_EQ(system_.hosts().size(), 3u);  // the outline and two bubbles
  ASSERT_TRUE(mapped(bubble_a));

  // Released: every window it opened is hidden and closed.
  owned.reset();
  executor_.run_until_idle();
  EXPECT_FALSE(weak.upgrade());
  EXPECT_FALSE(mapped(bubble_a));
  EXPECT_FALSE(mapped(bubble_b));
  EXPECT_TRUE(system_.hosts().empty());
}

}  // namespace
}  // namespace orvix_desktop::widget
