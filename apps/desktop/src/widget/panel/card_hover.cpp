/*
 * Runs the widget's timed work: the one-second layout tick, the watch over an open hover card, the
 * wait before a member's card opens, and the microphone hold. The helpers in the widget namespace
 * own the loops and the decisions; the closures given to them reach the capsule through a weak
 * handle and read the pointer and buttons from the window layer. The member wait and the mic hold
 * live in fields of the capsule, so clearing or replacing the field drops the task.
 */
#include "apps/desktop/src/widget/panel/card_hover.h"

#include <optional>
#include <utility>

#include "apps/desktop/src/call/call_actions.h"
#include "apps/desktop/src/widget/capsule/capsule_summary.h"
#include "apps/desktop/src/widget/capsule/hover_timing.h"
#include "apps/desktop/src/widget/pill/hold_to_talk.h"
#include "platform/kit/app.h"
#include "platform/linux/window/window_layer.h"

namespace orvix_desktop::capsule {

namespace lw = orvix_linux::window;
using Kind = HoveredControl::Kind;

namespace {

// Whether the pointer is over the widget window; one that cannot be measured counts as over.
bool pointer_inside(const Capsule& capsule, lw::NativeWindows& native) {
  if (!capsule.window) return true;
  const std::optional<lw::PixelRect> client = native.client_rect(*capsule.window);
  const std::optional<lw::PixelPoint> pointer = native.cursor_position();
  if (!client || !pointer) return true;
  // The right and bottom edges are outside: with left 0 and right 300, x 299 is over the window
  // and x 300 is not.
  return pointer->x >= client->left && pointer->x < client->right && pointer->y >= client->top &&
         pointer->y < client->bottom;
}

}  // namespace

kit::Task<void> tick_capsule_layout(kit::App& app, kit::WeakEntity<Capsule> widget) {
  // The closure refers to this coroutine's own parameters, which stay alive because the loop is
  // awaited below. It returns true, ending the loop, once update_weak finds no widget.
  kit::Task<void> loop = widget::repeat_until_done(app.executor(), std::chrono::seconds(1), [&] {
    return !app.update_weak(widget, [](Capsule& capsule, kit::Context<Capsule>& cx) {
      const bool changed = layout_capsule_members(capsule, cx.app());
      const std::optional<Kind> open =
          capsule.hovered_control ? std::optional(capsule.hovered_control->kind) : std::nullopt;
      // These three cards repaint at every tick even when the layout is the same; otherwise only a
      // changed layout repaints the widget.
      if (changed || open == Kind::More || open == Kind::Member || open == Kind::Recording) {
        cx.notify();
      }
    });
  });
  co_await loop;
}

kit::Task<void> watch_capsule_hover(kit::App& app, kit::WeakEntity<Capsule> widget) {
  // The answer has three forms: true ends the watch, false keeps it going, and none means that the
  // widget or its window was not found. The time in outside belongs to the caller, so what
  // keep_hover_card counts there lasts from one step to the next.
  auto step = [&app, widget](std::chrono::nanoseconds& outside) -> std::optional<bool> {
    lw::WindowLayer* layer = lw::window_layer(app);
    std::optional<bool> done;
    app.update_weak(widget, [&](Capsule& capsule, kit::Context<Capsule>& cx) {
      if (!capsule.window_id || !app.window(*capsule.window_id)) return;  // window not found
      // Without a window layer the pointer counts as inside and no button as down, so a missing
      // measurement is not taken for the pointer having left.
      const bool inside = !layer || pointer_inside(capsule, layer->native());
      const bool buttons = layer && layer->native().any_button_down();
      switch (widget::keep_hover_card(capsule.hovered_control, inside, buttons, outside)) {
        case widget::HoverCard::Done:
          done = true;
          return;
        case widget::HoverCard::KeepOpen:
          done = false;
          return;
        case widget::HoverCard::Close:
          // The wait for a member card goes together with the open card, so that no new card
          // appears right after this one closes.
          capsule.tile_hover_task = {};
          capsule.hovered_control.reset();
          cx.notify();
          done = true;
          return;
      }
    });
    return done;
  };
  // Empties the field that set_capsule_hover checks, so that the next hovered control can start a
  // new watch.
  auto finish = [&app, widget] {
    app.update_weak(widget,
                    [](Capsule& capsule, kit::Context<Capsule>&) { capsule.hover_hint_task = {}; });
  };
  kit::Task<void> watch = widget::watch_hover(app.executor(), std::move(step), std::move(finish));
  co_await watch;
}

void wait_to_open_member_card(Capsule& capsule, std::string identity, kit::Context<Capsule>& cx) {
  kit::App& app = cx.app();
  kit::WeakEntity<Capsule> weak = cx.weak_entity();
  auto open = [&app, weak, identity = std::move(identity)] {
    app.update_weak(weak, [&](Capsule& c, kit::Context<Capsule>& wcx) {
      set_capsule_hover(c, HoveredControl::member(identity), wcx);
    });
  };
  // Storing the task replaces an earlier wait: moving from one face to another leaves one wait,
  // for the latest face.
  capsule.tile_hover_task = app.spawn(widget::delay_member_hover(app.executor(), std::move(open)));
}

void start_mic_hold(Capsule& capsule, kit::Context<Capsule>& cx) {
  kit::App& app = cx.app();
  kit::WeakEntity<Capsule> weak = cx.weak_entity();
  // The steps run later, while the hold is going on, so each one looks up the window layer or the
  // widget afresh instead of relying on what was there at the press.
  widget::MicHoldSteps steps{
      .primary_down =
          [&app] {
            lw::WindowLayer* layer = lw::window_layer(app);
            // Without a window layer the button reads as released, so a hold does not go on with
            // nothing to measure it.
            return layer && layer->native().primary_button_down();
          },
      .begin_hold =
          [&app, weak] {
            // Stays false when the widget is gone or the talk key holds the microphone; the flags
            // and the call are then left as they were.
            bool talks = false;
            app.update_weak(weak, [&](Capsule& c, kit::Context<Capsule>&) {
              // The right Ctrl key's hold already has the microphone open.
              if (app.read(c.call).talk_key_held) return;
              // The two flags end at different times: hold_talking is cleared by end_mic_hold,
              // while press_became_hold stays for click_mic until the reset step or the next
              // press.
              c.press_became_hold = true;
              c.hold_talking = true;
              app.update(c.call, [](call::Call& call, kit::Context<call::Call>& ccx) {
                call::hold_mic_control(call, ccx);
              });
              talks = true;
            });
            return talks;
          },
      .setting_on = [&app, weak]() -> std::optional<bool> {
        // None means that the widget is gone, which the caller can tell apart from a setting that
        // is switched off.
        std::optional<bool> on;
        app.update_weak(weak, [&](Capsule& c, kit::Context<Capsule>&) {
          const call::Call& call = app.read(c.call);
          on = call.host->call_settings(app).hold_to_talk;
        });
        return on;
      },
      .end_hold =
          [&app, weak] {
            app.update_weak(weak,
                            [&](Capsule& c, kit::Context<Capsule>&) { end_mic_hold(c, app); });
          },
      .reset =
          [&app, weak] {
            app.update_weak(
                weak, [](Capsule& c, kit::Context<Capsule>&) { c.press_became_hold = false; });
          },
  };
  capsule.mic_hold_task = app.spawn(widget::hold_mic_to_talk(app.executor(), std::move(steps)));
}

// Undoes what begin_hold did to hold_talking and to the call, but leaves press_became_hold alone
// so that the click after the release can still see it. It does not check that a hold is running.
void end_mic_hold(Capsule& capsule, kit::App& app) {
  capsule.hold_talking = false;
  app.update(capsule.call, [](call::Call& call, kit::Context<call::Call>& ccx) {
    call::release_mic_control(call, ccx);
  });
}

}  // namespace orvix_desktop::capsule
