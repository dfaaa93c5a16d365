// The parts of the floating widget that are written beside its view and plugged into it: the
// handlers of the controls' gestures, and the widget's drag, hover and menu tasks. Each
// registers itself once at start-up:
//
//   widget::capsule_hooks(app).track_widget_drag = &track_widget_drag;
//
// A hook that is not registered leaves its piece out: its controls do nothing, and a press
// starts no drag task (the window still follows the pointer). Kept as an App global; main
// thread only.
#pragma once

#include <functional>
#include <optional>

#include "apps/desktop/src/state/call/call_window_hooks.h"
#include "apps/desktop/src/windows/widget/capsule/capsule_model.h"
#include "apps/desktop/src/windows/widget/capsule/widget_summary.h"
#include "platform/kit/app/context.h"
#include "platform/kit/app/entity.h"
#include "platform/kit/async/task.h"

namespace kit {
class App;
class Window;
}  // namespace kit

namespace orvix_desktop::widget {
struct BubbleHandlers;  // bubbles/bubble_content.h
}  // namespace orvix_desktop::widget

namespace orvix_desktop::widget {

struct Capsule;  // capsule.h

struct CapsuleHooks {
  // The gestures of one bubble window (press, size toggle, scale, dismiss).
  std::function<void(widget::BubbleHandlers&, const widget::BubbleKind&, kit::WeakEntity<Capsule>)>
      bubble_handlers;
  // The drag task a press starts (every 40 ms until the drop), from the cursor at the press.
  std::function<kit::Task<void>(kit::App&, kit::WeakEntity<Capsule>, widget::Point origin)>
      track_widget_drag;
  // The hover-hint task a hovered control starts; it clears `hover_hint_task` as it ends.
  std::function<kit::Task<void>(kit::App&, kit::WeakEntity<Capsule>)> watch_hover;
  // The native menu of a right press on the widget (its task goes into `menu_task`).
  std::function<void(Capsule&, kit::Window&, kit::Context<Capsule>&)> open_widget_menu;
  // Runs once when the window manager has opened a widget: its layout tick, its observers of
  // the call, the transcript and the members, and its release hook.
  std::function<void(kit::App&, const kit::Entity<Capsule>&)> start_tasks;
  // The program's own steps that the widget's menu and cards run, the same as the call
  // window's: home, invite, settings, the data-usage line, leaving the call on hold.
  call::CallWindowHooks program;
};

// The App's hooks, made empty on first use.
[[nodiscard]] CapsuleHooks& capsule_hooks(kit::App& app);

}  // namespace orvix_desktop::widget
