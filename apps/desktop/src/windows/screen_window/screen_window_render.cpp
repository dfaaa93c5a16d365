// The element tree of a screen window: the video on black, and on hover the title, the
// fullscreen button and the resize knob.

#include "apps/desktop/src/ui/overlay_button.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/resize_knob.h"
#include "apps/desktop/src/ui/screen_title.h"
#include "apps/desktop/src/ui/sizes.h"
#include "apps/desktop/src/ui/video/video_frame_element.h"
#include "apps/desktop/src/windows/screen_window/screen_window.h"
#include "apps/desktop/src/windows/screen_window/screen_zoom.h"
#include "platform/kit/app/window.h"
#include "platform/linux/window/window_layer.h"

namespace orvix_desktop::screen_window {
namespace {
namespace sizes = ui::sizes;

namespace win = orvix_linux::window;
using Handle = kit::WindowHandle<ScreenWindow>;

// Runs `fn` on the view of the window a listener runs in; the view is the window's root.
template <class F>
void on_view(kit::Window& window, kit::App& app, F&& fn) {
  (void)app.update_window(Handle(window.id()), std::forward<F>(fn));
}

kit::Element title_pill(const std::string& sharer) {
  return ui::screen_title(sharer, false).absolute().top(sizes::kSpaceSm).left(sizes::kSpaceSm);
}

kit::Element fullscreen_button() {
  return ui::overlay_button("fullscreen", sizes::kIconButton, "icons/maximize-2.svg",
                            sizes::kIconSm)
      .absolute()
      .top(sizes::kSpaceSm)
      .right(sizes::kSpaceSm)
      .on_click([](const kit::ClickEvent&, kit::Window& w, kit::App& app) {
        // The listener captures nothing; it finds the view again through the window's id, so it
        // holds no pointer to a view that may be gone by the time of the click.
        on_view(w, app, [](ScreenWindow& v, kit::Window& win, kit::Context<ScreenWindow>& cx) {
          open_screen_fullscreen(v, win, cx);
        });
      });
}

}  // namespace

// Builds the tree from the current state, so a change to hovered, resizing or width shows only
// after a notify. The listeners keep no reference to this view and go through on_view instead.
kit::Element ScreenWindow::render(kit::Window& window, kit::Context<ScreenWindow>& cx) {
  const call::Screen& shown = cx.app().read(screen);
  auto root =
      kit::div()
          .id("screen")
          .relative()
          .size_full()
          .bg(ui::palette::kBlack)
          .on_hover([](bool hover, kit::Window& w, kit::App& app) {
            on_view(w, app,
                    [hover](ScreenWindow& v, kit::Window&, kit::Context<ScreenWindow>& vcx) {
                      // Only a real change of hover asks for a redraw.
                      if (v.hovered == hover) return;
                      v.hovered = hover;
                      vcx.notify();
                    });
          })
          .on_mouse_down(
              kit::MouseButton::Left,
              [](const kit::MouseDownEvent& e, kit::Window& w, kit::App& app) {
                // The first press of a double click arrives with a count of 1 and arms the window
                // drag. The second goes fullscreen and returns early, so that it does not arm
                // another drag.
                if (e.click_count > 1) {
                  on_view(w, app,
                          [](ScreenWindow& v, kit::Window& win, kit::Context<ScreenWindow>& vcx) {
                            open_screen_fullscreen(v, win, vcx);
                          });
                  return;
                }
                win::arm_window_drag(app, w);
              })
          .on_scroll_wheel([](const kit::ScrollWheelEvent& e, kit::Window& w, kit::App& app) {
            // Scrolling by -10 at width 640 gives 660, and the centre stays where it is. The
            // parameter win hides the namespace alias only for ordinary names: before :: the
            // lookup considers namespaces and types, so win::WindowAnchor still resolves.
            on_view(w, app,
                    [&](ScreenWindow& v, kit::Window& win, kit::Context<ScreenWindow>& vcx) {
                      (void)resize_screen_window(v, win, wheel_zoom_width(v.width, e.delta.y),
                                                 {.kind = win::WindowAnchor::Kind::Centre}, vcx);
                    });
          })
          .on_pinch([](const kit::PinchEvent& e, kit::Window& w, kit::App& app) {
            // The delta is relative to the present width: 0.1 at 640 gives 704, and -0.1 gives
            // 576.
            on_view(w, app,
                    [&](ScreenWindow& v, kit::Window& win, kit::Context<ScreenWindow>& vcx) {
                      (void)resize_screen_window(v, win, pinch_zoom_width(v.width, e.delta),
                                                 {.kind = win::WindowAnchor::Kind::Centre}, vcx);
                    });
          });

  // Without a sink, or before it has a picture, nothing is added and the black background shows.
  if (shown.view.sink) {
    if (video::NewestFrame frame = shown.view.sink->newest(); frame.image) {
      root.child(video::video_frame_element(window, std::move(frame), video::ImageFit::Contain, 0)
                     .size_full());
    }
  }
  if (hovered) {
    root.child(title_pill(shown.name));
    root.child(fullscreen_button());
  }
  // During a drag the pointer can leave the window, which clears hovered; resizing keeps the knob
  // in the tree until the drag ends. At width 640 the height is 360, so the knob sits at (610,
  // 330).
  if (hovered || resizing) {
    // 2 px in from the corner.
    root.child(ui::resize_knob<ScreenWindow>({width - 30, screen_height(width) - 30}));
  }
  // Present only while a drag is under way, and handing its moves and its release to the two knob
  // functions. Once knob_drag_released clears resizing, the next render leaves it out.
  if (resizing) {
    root.child(ui::resize_capture<ScreenWindow, &knob_drag_moved, &knob_drag_released>());
  }
  return root;
}

}  // namespace orvix_desktop::screen_window
