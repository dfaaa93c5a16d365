// The widget as the program opens it, with its behaviour and gestures plugged in: a click on the
// mic toggles the microphone once, a row of its menu card does what it says, and closing the
// widget closes its bubble and outline windows.
#include "apps/desktop/src/windows/widget/bubbles/bubble_wiring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "apps/desktop/src/windows/window_manager/window_plan.h"
#include "apps/desktop/src/windows/widget/capsule/capsule.h"
#include "apps/desktop/src/windows/widget/capsule/widget_parts.h"
#include "apps/desktop/src/windows/widget/capsule_behaviour.h"
#include "apps/desktop/src/windows/widget/capsule_view.h"
#include "apps/desktop/src/windows/widget/docking/outline_window.h"
#include "apps/desktop/tests/windows/widget/capsule_fixture.h"

namespace orvix_desktop::widget {
namespace {

class CapsuleWiringTest : public testing::CapsuleFixture {
 protected:
  CapsuleWiringTest() {
    register_capsule_behaviour(app);
    wire_capsule(app);
    connect({"ann:1", "bob:1"});
    auto opened = open_capsule_window(
        app, window_manager::capsule_options(kit::rect(0, 0, 1920, 1040)), {.call = *call});
    EXPECT_TRUE(opened);
    window_id = opened->id();
    widget = app.window(window_id)->root().entity.downcast<Capsule>();
    frame();
  }
  // Clicks the element of the widget with this id; false when it is not drawn.
  bool click(const char* id) {
    const kit::Element* element = app.window(window_id)->root_element()->find(kit::ElementId(id));
    if (element == nullptr) return false;
    host_of(window_id).click(element->bounds().center());
    executor.run_until_idle();
    frame();
    return true;
  }
  // Renders and runs what the render posted; the kit's window takes the size the window layer
  // gave the native window, as the X server would tell it.
  void frame() {
    for (int i = 0; i < 3; ++i) {
      (void)app.window(window_id)->paint_frame();
      executor.run_until_idle();
      const auto client = native->window(*app.read(*widget).window).client;
      host_of(window_id).resize(
          {static_cast<float>(client.width()), static_cast<float>(client.height())});
    }
  }
  kit::testing::FakeWindowHost& host_of(kit::WindowId id) {
    for (auto* h : system.hosts()) {
      if (h->native == app.window(id)->native_id()) return *h;
    }
    throw std::runtime_error("no host");
  }
  std::size_t open_windows() { return app.windows().size(); }

  kit::WindowId window_id = 0;
  std::optional<kit::Entity<Capsule>> widget;
};

TEST_F(CapsuleWiringTest, AClickOnTheMicTogglesItOnce) {
  auto mic_commands = [&] {
    return std::count_if(engine->log.begin(), engine->log.end(),
                         [](const std::string& l) { return l.starts_with("set_mic"); });
  };
  const auto before = mic_commands();
  const kit::Element* mic = app.window(window_id)->root_element()->find(kit::ElementId("mic"));
  ASSERT_NE(mic, nullptr);
  host_of(window_id).click(mic->bounds().center());
  executor.run_until_idle();
  EXPECT_EQ(mic_commands(), before + 1);
  EXPECT_EQ(engine->log.back(), "set_mic on") << "the muted microphone opens";
  EXPECT_FALSE(app.read(*widget).mic_hold_task.valid()) << "the click ended the hold's wait";
}

TEST_F(CapsuleWiringTest, AClickOnAMenuRowReachesTheRowThroughTheWidgetBody) {
  // The press lands on the widget body too, which clears the hover; the card must keep it, or
  // the card closes on the press and the click finds nothing.
  ASSERT_TRUE(click("more"));
  ASSERT_TRUE(click("window")) << "the menu card did not open";
  EXPECT_TRUE(app.read(*call).regular_window) << "Call window was not asked for";
}

TEST_F(CapsuleWiringTest, TheMenuRowsRunTheProgramsOwnSteps) {
  // The program registers its steps once; every widget it opens runs them from its menu.
  std::vector<std::string> ran;
  auto& program = capsule_hooks(app).program;
  program.show_home = [&](kit::App&) { ran.push_back("home"); };
  program.open_room_access = [&](kit::App&, std::string room) { ran.push_back("invite " + room); };
  for (const char* row : {"home", "invite"}) {
    ASSERT_TRUE(click("more"));
    ASSERT_TRUE(click(row)) << row << ": the menu card did not open";
  }
  EXPECT_EQ(ran, (std::vector<std::string>{"home", "invite " + app.read(*call).room}));
}

TEST_F(CapsuleWiringTest, ClosingTheWidgetClosesItsBubblesAndOutline) {
  app.update(app.read(*call).members.at(0), [](call::Member& m, kit::Context<call::Member>& cx) {
    m.camera.emplace();
    cx.notify();
  });
  app.update(*widget, [](Capsule& c, kit::Context<Capsule>& cx) {
    c.outline_rect = Rect{100, 300, 240, 52};
    sync_capsule_window(c, cx);
    cx.notify();
  });
  frame();
  ASSERT_EQ(app.read(*widget).open_bubbles.size(), 1u);
  ASSERT_TRUE(app.read(*widget).outline_window);
  EXPECT_EQ(open_windows(), 3u);
  widget.reset();
  app.close_window(window_id);
  executor.run_until_idle();
  executor.run_until_idle();
  EXPECT_EQ(open_windows(), 0u) << "the bubble and the outline went with the widget";
}

}  // namespace
}  // namespace orvix_desktop::widget
