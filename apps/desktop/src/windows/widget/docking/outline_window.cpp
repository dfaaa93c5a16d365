/*
 * Creates, draws and places the window that marks where a drop would land. sync_capsule_window is
 * the entry point: it hands the capsule's outline fields to sync_outline and carries out the step
 * that comes back. Opening is deferred, and once the window exists its record is stored and the
 * sync runs again, so a rectangle set in the meantime still reaches it. The capsule is held weakly
 * across that gap, because the widget may go before the window is ready.
 */
#include "apps/desktop/src/windows/widget/docking/outline_window.h"

#include <QPainter>
#include <QPen>

#include "apps/desktop/src/services/logging/logger.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/windows/widget/capsule/capsule_model.h"
#include "platform/kit/app/app.h"
#include "platform/kit/app/view.h"
#include "platform/kit/app/window.h"
#include "platform/linux/window/window_layer.h"

namespace orvix_desktop::widget {

namespace lw = orvix_linux::window;

kit::Element ghost_element(kit::Size size) {
  const float radius =
      static_cast<float>(widget::outline_corner_radius(Rect{0, 0, size.width, size.height}));
  // The dashed border is painted over the filled box: the kit's borders are solid.
  return kit::div()
      .id("ghost")
      .size_full()
      .rounded(radius)
      .bg(ui::palette::kOutlineFill)
      .child(kit::canvas([radius](QPainter& painter, const kit::Rect& r) {
               QPen pen(QColor::fromRgba(ui::palette::kBlue.to_argb32()));
               pen.setWidthF(2.0);
               pen.setStyle(Qt::DashLine);
               painter.save();
               painter.setRenderHint(QPainter::Antialiasing);
               painter.setPen(pen);
               painter.setBrush(Qt::NoBrush);
               // The pen is 2 wide and centred on its path, so the path is inset by 1 to keep the
               // stroke inside the box. A box 100 wide gets a path 98 wide, and the radius shrinks
               // by 1 to follow the same corner.
               const QRectF box(r.origin.x + 1, r.origin.y + 1, r.size.width - 2,
                                r.size.height - 2);
               painter.drawRoundedRect(box, radius - 1, radius - 1);
               painter.restore();
             }).size_full());
}

kit::Element Ghost::render(kit::Window& window, kit::Context<Ghost>&) {
  return ghost_element(window.viewport_size());
}

// Such a window starts hidden at the origin, so it can't flash up before it is placed, and it
// isn't focusable, so showing it doesn't take the keyboard from the user's work.
kit::WindowOptions extra_window_options(float width, float height) {
  return {.size = {width, height},
          .origin = kit::Point{0, 0},
          .frameless = true,
          .stay_on_top = true,
          .translucent = true,
          .tool = true,
          .focusable = false,
          .show = false,
          .bypass_window_manager = true};
}

void open_outline_window(kit::App& app, kit::WeakEntity<Capsule> widget) {
  auto opened = app.open_window<Ghost>(extra_window_options(52, 52),
                                       [](kit::Window&, kit::App& a) { return a.insert(Ghost{}); });
  if (!opened) {
    logging::logger(logging::Target::Widget)->warn("open outline: {}", opened.error().message);
    // The flag has to be cleared on failure too, otherwise the capsule would go on reporting an
    // opening that has already ended.
    app.update_weak(widget, [](Capsule& c, kit::Context<Capsule>&) { c.outline_opening = false; });
    return;
  }
  std::optional<CapsuleWindow> record;
  if (kit::Window* window = app.window(opened->id())) {
    record = CapsuleWindow{opened->any(), orvix_linux::window::native_handle(app, *window)};
  } else {
    // A record without a native handle still allows the window to be closed by its id, though it
    // can't be placed.
    record = CapsuleWindow{opened->any(), std::nullopt};
  }
  const bool alive = app.update_weak(widget, [&](Capsule& c, kit::Context<Capsule>& cx) {
    c.outline_window = record;
    c.outline_opening = false;
    sync_capsule_window(c, cx);
  });
  // The widget went while the window was opening. No capsule holds the record, so the window is
  // closed here or it would be left behind.
  if (!alive) app.close_window(opened->id());
}

void sync_capsule_window(Capsule& capsule, kit::Context<Capsule>& cx) {
  widget::OutlineState state{.has_window = capsule.outline_window.has_value(),
                             .opening = capsule.outline_opening,
                             .rect = capsule.outline_rect,
                             .shown = capsule.outline_shown,
                             .sent = capsule.outline_sent};
  const widget::OutlineStep step = widget::sync_outline(state);
  // sync_outline updates the state in place. The results are stored before the step is carried
  // out, so a later sync starts from them.
  capsule.outline_opening = state.opening;
  capsule.outline_shown = state.shown;
  capsule.outline_sent = state.sent;
  switch (step.kind) {
    case widget::OutlineStep::Kind::Nothing:
      return;
    case widget::OutlineStep::Kind::Open: {
      kit::WeakEntity<Capsule> weak = cx.weak_entity();
      // Opened after the current update, since open_outline_window itself updates the capsule.
      cx.app().defer([weak](kit::App& app) { open_outline_window(app, weak); });
      return;
    }
    case widget::OutlineStep::Kind::Place:
    case widget::OutlineStep::Kind::Hide:
      if (!capsule.outline_window || !capsule.outline_window->native) return;
      // Placing and hiding share one call and differ in the `hidden` flag.
      lw::place_windows(cx.app(), {{.radius = step.radius,
                                    .hwnd = *capsule.outline_window->native,
                                    .x = step.rect.x,
                                    .y = step.rect.y,
                                    .w = step.rect.w,
                                    .h = step.rect.h,
                                    .hidden = step.kind == widget::OutlineStep::Kind::Hide}});
      return;
  }
}

}  // namespace orvix_desktop::widget
