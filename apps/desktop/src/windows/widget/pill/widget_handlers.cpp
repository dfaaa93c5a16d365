/*
 * Builds the callbacks that the pill and the panel carry, tied to one Capsule through a weak
 * reference. A panel request makes a round trip: `set_panel` maps the panel to a hovered control
 * for `set_capsule_hover`, and the next view derives its open panel from
 * `capsule.hovered_control`. Tile and mic events go to the functions of pill_controls.h, while
 * `reveal_file` needs no Capsule.
 */
#include "apps/desktop/src/windows/widget/pill/widget_handlers.h"

#include <string>
#include <utility>

#include "apps/desktop/src/services/system_opener/system_opener.h"
#include "apps/desktop/src/windows/widget/pill/pill_controls.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::widget {

using Kind = HoveredControl::Kind;
using Panel = widget::PanelMode::Kind;

// The inverse of `panel_for_hovered` for the kinds that have a control. The two must change
// together, or a panel asked for here would come back as another one, or as none.
std::optional<HoveredControl> hovered_control_for(const widget::PanelMode& panel) {
  switch (panel.kind) {
    case Panel::More:
      return HoveredControl{Kind::More};
    case Panel::People:
      return HoveredControl{Kind::People};
    case Panel::MemberCard:
      return HoveredControl::member(panel.identity);
    case Panel::Recording:
      return HoveredControl{Kind::Recording};
    case Panel::TranscribeChooser:
      return HoveredControl{Kind::TranscribeMenu};
    case Panel::Captions:
      return HoveredControl{Kind::Captions};
    case Panel::TranscriptAsk:
    case Panel::Poke:
    case Panel::MuteHint:
      return std::nullopt;
  }
  // Reached only by a value outside the enumerators, since each case above returns.
  return std::nullopt;
}

widget::WidgetHandlers capsule_widget_handlers(kit::WeakEntity<Capsule> widget,
                                               call::CallWindowHooks program) {
  // Runs `fn(capsule, cx)` as an update of the view, when it is still there.
  auto on_view = [widget](kit::App& app, auto&& fn) {
    // `fn` and the lambdas passed to it capture locals by reference, so they are valid only during
    // this call and must not be stored.
    app.update_weak(widget, [&](Capsule& c, kit::Context<Capsule>& cx) { fn(c, cx); });
  };
  widget::WidgetHandlers h;
  h.program = std::move(program);
  h.set_panel = [on_view](kit::App& app, std::optional<widget::PanelMode> panel) {
    on_view(app, [&](Capsule& c, kit::Context<Capsule>& cx) {
      // No panel clears the hover, which closes what is open. A panel without a control, such as a
      // poke, ends up the same way.
      set_capsule_hover(c, panel ? hovered_control_for(*panel) : std::nullopt, cx);
    });
  };
  h.layout_widget = [on_view](kit::App& app, kit::Window&,
                              const kit::Entity<call::Member>& member) {
    // Copied before the update, so no reference into the member is held while the Capsule and the
    // call change. This path toggles directly, whereas `click_face` first asks whether the press
    // still counts as a click.
    const std::string identity = app.read(member).identity;
    on_view(app,
            [&](Capsule& c, kit::Context<Capsule>& cx) { toggle_member_bubble(c, identity, cx); });
  };
  h.hover_face = [on_view](kit::App& app, const std::string& identity, bool entered) {
    on_view(app, [&](Capsule& c, kit::Context<Capsule>& cx) {
      hover_member_tile(c, identity, entered, cx);
    });
  };
  h.press_face = [on_view](const kit::MouseDownEvent& e, kit::Window&, kit::App& app) {
    on_view(app, [&](Capsule& c, kit::Context<Capsule>&) {
      press_member_tile(c, {e.position.x, e.position.y});
    });
  };
  h.move_pressed_face = [on_view](const kit::MouseMoveEvent& e, kit::Window& w, kit::App& app) {
    on_view(app, [&](Capsule& c, kit::Context<Capsule>& cx) {
      move_over_member_tile(c, {e.position.x, e.position.y},
                            e.pressed_button == kit::MouseButton::Left, w, cx);
    });
  };
  h.click_face = [on_view](kit::App& app, kit::Window&, const kit::Entity<call::Member>& member) {
    const std::string identity = app.read(member).identity;
    on_view(app,
            [&](Capsule& c, kit::Context<Capsule>& cx) { click_member_tile(c, identity, cx); });
  };
  h.press_mic = [on_view](kit::App& app) {
    on_view(app, [](Capsule& c, kit::Context<Capsule>& cx) { press_mic_tile(c, cx); });
  };
  h.click_mic = [on_view](kit::App& app) {
    on_view(app, [](Capsule& c, kit::Context<Capsule>& cx) { click_mic_tile(c, cx); });
  };
  // Takes the step from `h.program`, because `program` itself was moved from above.
  h.click_share_badge = [on_view, focus = h.program.focus_screen_window](
                            kit::App& app, const call::ScreenKey& key) {
    if (!focus) return;
    // The step receives a weak handle, so it doesn't keep the call alive.
    on_view(app, [&](Capsule& c, kit::Context<Capsule>&) { focus(app, key, c.call.downgrade()); });
  };
  h.reveal_file = [](kit::App&, const std::string& path) { system_opener::reveal_in_folder(path); };
  return h;
}

}  // namespace orvix_desktop::widget
