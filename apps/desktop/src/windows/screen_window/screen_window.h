// ScreenWindow: the root view of the small frameless window that shows one shared screen of the
// call beside the floating widget.
//
//   call_window_views(app).screen_window = &open_screen_window_view;
//   // register_screen_window_view(app)
//
// The window always has the 16:9 shape of a screen. The user moves it by dragging the picture,
// resizes it with the knob in its bottom-right corner, the wheel or a pinch (screen_zoom.h), and
// turns it into the fullscreen share with a button or a double click. The title, the button and
// the knob show only while the pointer is over the window. The window manager opens, keeps and
// closes the window; the view never closes it.
//
// Main thread only. Windows that are not native X11 windows are neither dragged, resized nor
// raised by the window layer; everything else works.
#pragma once

#include <expected>

#include "apps/desktop/src/state/call/call.h"
#include "apps/desktop/src/state/call/call_window_views.h"
#include "platform/kit/app/view.h"
#include "platform/linux/window/window_placer.h"

namespace orvix_desktop::screen_window {

// The corner radius of the window's rounded shape.
inline constexpr double kScreenWindowRadius = 14;

struct ScreenWindow {
  kit::Entity<call::Call> call;
  kit::Entity<call::Screen> screen;
  float width = 640;  // logical; the window is width x width * 9 / 16
  bool hovered = false;
  bool resizing = false;  // a knob drag is under way

  kit::Element render(kit::Window& window, kit::Context<ScreenWindow>& cx);
};

// Asks the call to show this screen fullscreen on the display the window is on; the window
// manager then opens the fullscreen share.
void open_screen_fullscreen(ScreenWindow& view, kit::Window& window,
                            kit::Context<ScreenWindow>& cx);

// Takes `width` when it differs enough from the current one and places the window at that size,
// kept in place by `anchor`; notifies. False when nothing changed.
bool resize_screen_window(ScreenWindow& view, kit::Window& window, float width,
                          orvix_linux::window::WindowAnchor anchor, kit::Context<ScreenWindow>& cx);

// Knob drag: a pointer move at `position` (window coordinates) with the left button held
// resizes from the top-left corner; a move without a held button ends the drag.
void knob_drag_moved(ScreenWindow& view, kit::Window& window, kit::Point position,
                     bool left_button_held, kit::Context<ScreenWindow>& cx);
void knob_drag_released(ScreenWindow& view, kit::Context<ScreenWindow>& cx);

// The window manager's opener.
[[nodiscard]] std::expected<kit::AnyWindowHandle, kit::Error> open_screen_window_view(
    kit::App& app, const kit::WindowOptions& options, const call::CallWindowArgs& args);
void register_screen_window_view(kit::App& app);

}  // namespace orvix_desktop::screen_window
