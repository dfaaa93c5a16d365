// The round knob that resizes a window from its bottom-right corner, and the layer that takes
// its drag. For a window whose root view `View` holds `bool resizing`, which a press on the knob
// sets:
//
//   if (hovered || resizing) root.child(ui::resize_knob<View>({left, top}));
//   if (resizing) root.child(ui::resize_capture<View, &on_drag, &on_release>());
//
// The window's own steps do the resizing: `on_drag(View&, kit::Window&, kit::Point pointer,
// bool left_button_held, kit::Context<View>&)` gets every move over the window during the drag,
// `on_release(View&, kit::Context<View>&)` the release of the button, inside or outside it.
#pragma once

#include <functional>

#include "apps/desktop/src/ui/drag_capture.h"
#include "platform/kit/app/app.h"
#include "platform/kit/app/view.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::ui {

inline constexpr float kResizeKnobSize = 28;

// The knob with its top-left corner at `at`. A press on it runs `pressed` and goes no further:
// it never reaches the root, which would move the window.
[[nodiscard]] kit::Element resize_knob_at(kit::Point at,
                                          std::function<void(kit::Window&, kit::App&)> pressed);

template <class View>
[[nodiscard]] kit::Element resize_knob(kit::Point at) {
  return resize_knob_at(at, [](kit::Window& w, kit::App& app) {
    (void)app.update_window(kit::WindowHandle<View>(w.id()),
                            [](View& v, kit::Window&, kit::Context<View>& cx) {
                              v.resizing = true;
                              cx.notify();
                            });
  });
}

// Covers the window while the knob is dragged.
template <class View, auto on_drag, auto on_release>
[[nodiscard]] kit::Element resize_capture() {
  return drag_capture(
             [](kit::Window& w, kit::App& app, kit::Point at, bool held) {
               (void)app.update_window(kit::WindowHandle<View>(w.id()),
                                       [&](View& v, kit::Window& win, kit::Context<View>& cx) {
                                         on_drag(v, win, at, held, cx);
                                       });
             },
             [](kit::Window& w, kit::App& app) {
               (void)app.update_window(
                   kit::WindowHandle<View>(w.id()),
                   [](View& v, kit::Window&, kit::Context<View>& cx) { on_release(v, cx); });
             })
      .id("resize-overlay");
}

}  // namespace orvix_desktop::ui
