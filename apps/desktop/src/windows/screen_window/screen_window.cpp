/*
 * Opens the window for one shared screen and carries out what the user does to it, resizing or
 * going fullscreen. The size changes made here pass through resize_screen_window, which keeps the
 * stored width and the placed window in step. A knob drag is a series of such calls, ended by
 * clearing view.resizing. Registration only stores the opener's address in the call's window
 * views.
 */
#include "apps/desktop/src/windows/screen_window/screen_window.h"

#include "apps/desktop/src/state/call/call_commands.h"
#include "apps/desktop/src/windows/screen_window/screen_zoom.h"
#include "platform/kit/app/window.h"
#include "platform/linux/window/window_layer.h"

namespace orvix_desktop::screen_window {

namespace win = orvix_linux::window;

void open_screen_fullscreen(ScreenWindow& view, kit::Window& window,
                            kit::Context<ScreenWindow>& cx) {
  const call::Screen& screen = cx.app().read(view.screen);
  call::ScreenKey key{screen.identity, screen.track};
  // The call keeps the window the request came from; the manager opens the fullscreen share on
  // the display that window is on.
  const kit::AnyWindowHandle from(window.id(), typeid(ScreenWindow));
  cx.app().update(view.call, [&](call::Call& c, kit::Context<call::Call>& ccx) {
    call::open_screen_window(c, std::move(key), from, ccx);
  });
}

bool resize_screen_window(ScreenWindow& view, kit::Window& window, float width,
                          win::WindowAnchor anchor, kit::Context<ScreenWindow>& cx) {
  // The width should already be clamped by the functions in screen_zoom.h, since only the size of
  // the step is checked here. At 1600 a further enlargement comes back as 1600, the difference is
  // 0, and the window is not placed again.
  const auto changed = width_change(view.width, width);
  if (!changed) return false;
  view.width = *changed;
  win::place_window_at(cx.app(), window, view.width, screen_height(view.width), kScreenWindowRadius,
                       anchor);
  cx.notify();
  return true;
}

void knob_drag_moved(ScreenWindow& view, kit::Window& window, kit::Point position,
                     bool left_button_held, kit::Context<ScreenWindow>& cx) {
  // Covers a button release that the view did not see: the next move ends the drag instead of
  // resizing.
  if (!left_button_held) {
    knob_drag_released(view, cx);
    return;
  }
  (void)resize_screen_window(view, window, knob_drag_width(position.x, position.y),
                             {.kind = win::WindowAnchor::Kind::TopLeft}, cx);
}

void knob_drag_released(ScreenWindow& view, kit::Context<ScreenWindow>& cx) {
  if (!view.resizing) return;
  view.resizing = false;
  cx.notify();
}

std::expected<kit::AnyWindowHandle, kit::Error> open_screen_window_view(
    kit::App& app, const kit::WindowOptions& options, const call::CallWindowArgs& args) {
  if (!args.screen) {
    return std::unexpected(kit::Error{kit::Error::Kind::WindowSystem, "no screen to show"});
  }
  // Zero, a negative width and NaN all fail the comparison and give 640. A positive width is
  // clamped, so 100 becomes 320.
  const float width = args.width > 0 ? clamp_screen_width(args.width) : 640.f;
  auto opened = app.open_window<ScreenWindow>(options, [&](kit::Window&, kit::App& a) {
    return a.insert(ScreenWindow{.call = args.call, .screen = *args.screen, .width = width});
  });
  if (!opened) return std::unexpected(opened.error());
  return opened->any();
}

void register_screen_window_view(kit::App& app) {
  call::call_window_views(app).screen_window = &open_screen_window_view;
}

}  // namespace orvix_desktop::screen_window
