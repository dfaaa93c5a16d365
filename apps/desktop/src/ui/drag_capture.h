// A layer over the whole window while a knob is dragged, so that every move over the window and
// a release anywhere (outside the window too) reach the drag.
//
// Usage:
//   stack.child(ui::drag_capture(
//       [](kit::Window& w, kit::App& app, kit::Point at, bool held) { /* move */ },
//       [](kit::Window& w, kit::App& app) { /* release */ }));
#pragma once

#include <functional>

#include "platform/kit/app/view.h"

namespace orvix_desktop::ui {

// `moved` gets the pointer and whether the left button is still held; `released` the left
// button's release, inside or outside the window.
[[nodiscard]] kit::Element drag_capture(
    std::function<void(kit::Window&, kit::App&, kit::Point at, bool held)> moved,
    std::function<void(kit::Window&, kit::App&)> released);

}  // namespace orvix_desktop::ui
