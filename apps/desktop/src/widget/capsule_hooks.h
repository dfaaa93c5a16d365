// The parts of the floating widget that are written beside its view and plugged into it: the
// body's tiles, the card beside the body, a bubble's content, and the widget's drag and hover
// tasks. Each registers itself once at start-up:
//
//   capsule::capsule_hooks(app).render_tiles = &render_capsule_tiles;
//
// A hook that is not registered leaves its piece out: the view draws a plain body of faces
// without tiles, no card, a plain bubble, and a press starts no drag task (the window still
// follows the pointer). Kept as an App global; main thread only.
#pragma once

#include <functional>
#include <optional>

#include "apps/desktop/src/widget/capsule.h"
#include "apps/desktop/src/widget/capsule_summary.h"
#include "platform/kit/element.h"
#include "platform/kit/task.h"

namespace kit {
class App;
class Window;
}  // namespace kit

namespace orvix_desktop::bubble {
struct Bubble;
}

namespace orvix_desktop::capsule {

struct CapsuleHooks {
  // The body: member tiles and the control row, exactly `widget_length` long.
  std::function<kit::Element(Capsule&, const WidgetSummary&, kit::Window&, kit::Context<Capsule>&)>
      render_tiles;
  // The card for `panel`; `height` is the card's height with its border, `horizontal` the pill
  // layout. None draws nothing.
  std::function<std::optional<kit::Element>(Capsule&, const widget::PanelMode& panel,
                                            const WidgetSummary&, float height, bool horizontal,
                                            kit::Window&, kit::Context<Capsule>&)>
      render_panel;
  // A bubble window's content.
  std::function<kit::Element(bubble::Bubble&, kit::Window&, kit::Context<bubble::Bubble>&)>
      render_bubble;
  // The drag task a press starts (every 40 ms until the drop), from the cursor at the press.
  std::function<kit::Task<void>(kit::App&, kit::WeakEntity<Capsule>, Point origin)>
      track_widget_drag;
  // The hover-hint task a hovered control starts; it clears `hover_hint_task` as it ends.
  std::function<kit::Task<void>(kit::App&, kit::WeakEntity<Capsule>)> watch_hover;
  // The native menu of a right press on the widget (its task goes into `menu_task`).
  std::function<void(Capsule&, kit::Window&, kit::Context<Capsule>&)> open_widget_menu;
  // Runs once when the window manager has opened a widget: its layout tick, its observers of
  // the call, the transcript and the members, and its release hook.
  std::function<void(kit::App&, const kit::Entity<Capsule>&)> start_tasks;
};

// The App's hooks, made empty on first use.
[[nodiscard]] CapsuleHooks& capsule_hooks(kit::App& app);

}  // namespace orvix_desktop::capsule
