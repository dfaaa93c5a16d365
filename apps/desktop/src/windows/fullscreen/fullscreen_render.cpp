// The element tree of the fullscreen share: the video on black, the ended notice and the top bar.

#include "apps/desktop/src/services/key_bindings/actions.h"
#include "apps/desktop/src/services/key_bindings/key_bindings.h"
#include "apps/desktop/src/ui/overlay_button.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/screen_title.h"
#include "apps/desktop/src/ui/sizes.h"
#include "apps/desktop/src/ui/video/video_frame_element.h"
#include "apps/desktop/src/windows/fullscreen/fullscreen.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::fullscreen {
namespace {
namespace sizes = ui::sizes;

constexpr float kExitButton = 40;
constexpr float kExitIcon = 18;

using Handle = kit::WindowHandle<Fullscreen>;

// Runs `fn` on the view of the window a listener runs in; the view is the window's root.
template <class F>
void on_view(kit::Window& window, kit::App& app, F&& fn) {
  (void)app.update_window(Handle(window.id()), std::forward<F>(fn));
}

// The outer box is placed absolutely over the `relative` root, so the veil covers the whole view
// and the badge sits in its centre.
kit::Element ended_notice(std::string text) {
  return kit::div()
      .absolute()
      .top(0)
      .left(0)
      .size_full()
      .flex()
      .items_center()
      .justify_center()
      .bg(ui::palette::kVideoVeil)
      .child(kit::div()
                 .px(sizes::kSpace2xl)
                 .py(sizes::kSpaceSm)
                 .rounded(sizes::kRadiusMd)
                 .bg(ui::palette::kBadge)
                 .text_color(ui::palette::screen_text())
                 .child(kit::text(std::move(text))));
}

kit::Element top_bar(const std::string& sharer) {
  auto exit_button =
      ui::overlay_button("exit-fullscreen", kExitButton, "icons/minimize-2.svg", kExitIcon)
          .on_click([](const kit::ClickEvent&, kit::Window& w, kit::App& app) {
            // Without this the click would go on to the root's click listener, where the second of
            // two quick presses would count as a double click and leave a second time.
            w.stop_propagation();
            // The listener gets only the window and the App, so it reaches the view through the
            // window's id instead of holding a pointer to it.
            on_view(w, app, [](Fullscreen& v, kit::Window& win, kit::Context<Fullscreen>& cx) {
              exit_fullscreen(v, win, cx);
            });
          });
  return kit::div()
      .absolute()
      .top(0)
      .left(0)
      .right(0)
      .p(sizes::kSpace2xl)
      .flex()
      .flex_row()
      .items_center()
      .justify_between()
      .child(ui::screen_title(sharer, true))
      .child(std::move(exit_button));
}

}  // namespace

// Children are painted in the order they are added, so the video lies lowest, then the notice,
// then the bar. The key, mouse and click listeners sit on the root and so cover the whole window.
kit::Element Fullscreen::render(kit::Window& window, kit::Context<Fullscreen>& cx) {
  // `controls_until` can be set while no timer runs; the render then starts one, and
  // `timer_running` keeps later renders from asking for another.
  if (controls_until && !timer_running) start_fullscreen_timer(*this, cx);
  kit::App& app = cx.app();
  const call::Screen& shown = app.read(screen);
  const bool call_ended = app.read(call).leg == call::Leg::Ended;
  const Instant now = app.executor().now();

  auto root =
      kit::div()
          .id("fullscreen")
          .key_context(key_bindings::kScreenFullscreenContext)
          .track_focus(focus)
          .relative()
          .size_full()
          .bg(ui::palette::kBlack)
          .on_action<key_bindings::fullscreen::Exit>([](const key_bindings::fullscreen::Exit&,
                                                        kit::Window& w, kit::App& a) {
            on_view(w, a, [](Fullscreen& v, kit::Window& win, kit::Context<Fullscreen>& vcx) {
              exit_fullscreen(v, win, vcx);
            });
          })
          .on_mouse_move([](const kit::MouseMoveEvent&, kit::Window& w, kit::App& a) {
            on_view(w, a, [](Fullscreen& v, kit::Window&, kit::Context<Fullscreen>& vcx) {
              show_fullscreen_controls(v, vcx);
            });
          })
          .on_click([](const kit::ClickEvent& click, kit::Window& w, kit::App& a) {
            // A single click (count 1) and a press from the keyboard do nothing here; a mouse
            // click with count 2 or more leaves.
            if (click.is_keyboard() || click.click_count() <= 1) return;
            on_view(w, a, [](Fullscreen& v, kit::Window& win, kit::Context<Fullscreen>& vcx) {
              exit_fullscreen(v, win, vcx);
            });
          });

  if (shown.view.sink) {
    // The sink may have no image to give; then no video child is added and the root's black
    // background shows.
    if (video::NewestFrame frame = shown.view.sink->newest(); frame.image) {
      root.child(video::video_frame_element(window, std::move(frame), video::ImageFit::Contain, 0)
                     .size_full());
    }
  }
  if (share_ended) root.child(ended_notice(ended_notice_text(call_ended, shown.name)));
  // The comparison is strict: with a deadline at 2500 ms, a render at 2499 ms shows the bar and
  // one at 2500 ms does not. An ended share hides it even before the deadline.
  if (controls_until && now < *controls_until && !share_ended) root.child(top_bar(shown.name));
  return root;
}

}  // namespace orvix_desktop::fullscreen
