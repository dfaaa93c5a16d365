// The widget's pill and panel on the fake window system: a Call on a fake engine and host (the
// call window's fixture), a test view that draws the panel above the pill from a summary made
// here, and a log of what the controls asked of the widget and the program.
#pragma once

#include <QImage>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "apps/desktop/src/windows/widget/panel/panel_frame.h"
#include "apps/desktop/src/windows/widget/pill/tiles_pill.h"
#include "apps/desktop/tests/windows/call_window/call_window_fixture.h"

namespace orvix_desktop::widget::testing {

class WidgetRenderTest : public call_window::testing::CallWindowTest {
 protected:
  WidgetRenderTest();
  ~WidgetRenderTest() override;

  // The view as the widget would hand it over; its handlers log to `log`, and `set_panel`
  // stores the panel in `open_panel`.
  WidgetView view();
  // The summary for the call now: `slots` hold a face (then the user), the other members stand
  // in the stack in the call's order.
  WidgetSummary summary();

  // Opens a window drawing the panel (when `panel` is set) above the pill.
  void open_widget(kit::Size size = {720, 420});
  // Opens a window of `size` whose root renders `build`.
  void open_element(kit::Size size, std::function<kit::Element(kit::App&)> build);
  QImage paint_widget();
  kit::Element& widget_frame();
  void click_in_widget(const kit::ElementId& id);
  kit::testing::FakeWindowHost& widget_host() { return *system.hosts().back(); }

  // The panel alone, laid out in a window-less tree.
  kit::Element laid_out_panel(const PanelMode& panel, bool horizontal = true);

  std::optional<PanelMode> panel;  // what the test window shows
  std::optional<PanelMode> open_panel;
  std::unordered_set<std::string> hidden;
  std::vector<kit::Entity<call::Member>> slots;
  bool vertical = false;
  bool highlight = false;
  std::vector<std::string> log;

 private:
  std::optional<kit::AnyWindowHandle> widget_window_;
};

}  // namespace orvix_desktop::widget::testing
