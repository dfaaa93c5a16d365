// What the floating widget's pill and panel read of the widget view, and what they ask of it
// when they are used (panel_frame.h draws the panel, panel_contents.h its contents).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <unordered_set>

#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/state/call/call_window_hooks.h"
#include "apps/desktop/src/windows/widget/capsule/widget_summary.h"
#include "platform/kit/app/app.h"
#include "platform/kit/elements/interactivity.h"

namespace orvix_desktop::widget {

// What the widget's pill and panel ask of the widget view when they are used. Each is optional:
// a missing one leaves its control without effect. They run on the main thread, outside the
// render, and must not assume the view still exists.
struct WidgetHandlers {
  // Stores the open panel (none closes it) and draws the widget again.
  std::function<void(kit::App&, std::optional<PanelMode>)> set_panel;
  // A click on a member's face or on a person of the People panel, with the Member.
  std::function<void(kit::App&, kit::Window&, const kit::Entity<call::Member>&)> layout_widget;
  // The pointer entered (true) or left a face of the member with this identity.
  std::function<void(kit::App&, const std::string& identity, bool entered)> hover_face;
  // A face pressed, moved over while pressed, and clicked.
  std::function<void(const kit::MouseDownEvent&, kit::Window&, kit::App&)> press_face;
  std::function<void(const kit::MouseMoveEvent&, kit::Window&, kit::App&)> move_pressed_face;
  std::function<void(kit::App&, kit::Window&, const kit::Entity<call::Member>&)> click_face;
  // The mic control pressed and clicked (hold-to-talk lives in the widget).
  std::function<void(kit::App&)> press_mic;
  std::function<void(kit::App&)> click_mic;
  // A share badge clicked: the window of that screen (sharer and track) comes forward.
  std::function<void(kit::App&, const call::ScreenKey&)> click_share_badge;
  // Shows a saved file in its folder.
  std::function<void(kit::App&, const std::string& path)> reveal_file;
  // What the program answers: settings, room access, home, leaving the call on hold, the data
  // usage line (the call window's hooks, shared).
  call::CallWindowHooks program;
};

// What the panel and the pill read of the widget view.
struct WidgetView {
  kit::Entity<call::Call> call;
  std::optional<PanelMode> open_panel;
  const std::unordered_set<std::string>* hidden_bubbles = nullptr;  // may be null: none hidden
  bool panel_at_start = false;  // the card sits at the start of the cross axis
  bool vertical = false;        // the pill stands as a column
  bool highlight = false;       // the pill's border is lit (a drop would dock here)
  WidgetHandlers handlers;
};

}  // namespace orvix_desktop::widget
