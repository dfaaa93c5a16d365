/*
 * Derives what one render needs from the Capsule: the open panel, the side it lies on and the
 * handlers. No open panel is stored as such; it follows from `hovered_control`, so changing that
 * control is what opens or closes one.
 */
#include "apps/desktop/src/windows/widget/pill/widget_view.h"

#include "apps/desktop/src/windows/widget/capsule/widget_parts.h"
#include "apps/desktop/src/windows/widget/pill/widget_handlers.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::widget {

using P = widget::PanelMode::Kind;
using H = HoveredControl::Kind;

std::optional<widget::PanelMode> panel_for_hovered(const std::optional<HoveredControl>& hovered) {
  if (!hovered) return std::nullopt;
  switch (hovered->kind) {
    case H::More:
      return widget::PanelMode{P::More, {}};
    case H::People:
      return widget::PanelMode{P::People, {}};
    case H::Member:
      return widget::PanelMode{P::MemberCard, hovered->identity};
    case H::Recording:
      return widget::PanelMode{P::Recording, {}};
    // This control has no panel, so hovering it shows none.
    case H::RecordMenu:
      return std::nullopt;
    case H::TranscribeMenu:
      return widget::PanelMode{P::TranscribeChooser, {}};
    case H::Captions:
      return widget::PanelMode{P::Captions, {}};
  }
  return std::nullopt;
}

widget::WidgetView widget_view_of(const Capsule& capsule, kit::Context<Capsule>& cx) {
  // `hidden_bubbles` points into the Capsule, so the view must not outlive it. A standing pill
  // puts the panel at the start when `side_right` is set, a lying one when `card_above` is not.
  return {.call = capsule.call,
          .open_panel = panel_for_hovered(capsule.hovered_control),
          .hidden_bubbles = &capsule.members.hidden_bubbles,
          .panel_at_start = capsule.column ? capsule.side_right : !capsule.card_above,
          .vertical = capsule.column,
          .highlight = capsule.over_widget,
          .handlers = capsule_widget_handlers(cx.weak_entity(), capsule_hooks(cx.app()).program)};
}

}  // namespace orvix_desktop::widget
