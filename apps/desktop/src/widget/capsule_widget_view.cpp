/*
 * Builds the view that the widget's renders read, and translates between the hovered control the
 * widget stores and the card the view shows. Opening the view turns the stored control into a
 * card; its set_panel handler turns a card back into a control and stores it through
 * set_capsule_hover. A click on a face goes to toggle_member_bubble, which lets click_face choose
 * between the camera, a new layout and nothing.
 */
#include "apps/desktop/src/widget/capsule_widget_view.h"

#include "apps/desktop/src/call/call_commands.h"
#include "apps/desktop/src/widget/capsule_hooks.h"
#include "apps/desktop/src/widget/capsule_summary.h"
#include "platform/kit/app.h"

namespace orvix_desktop::capsule {

using P = widget::PanelMode::Kind;
using H = HoveredControl::Kind;

// The reverse of panel_for_hovered for the cards that have a control. Only a member's card carries
// an identity: MemberCard for "ann" becomes Member "ann". Through set_panel, a card without a
// control ends as a hover of none.
std::optional<HoveredControl> hovered_for_panel(const std::optional<widget::PanelMode>& panel) {
  if (!panel) return std::nullopt;
  switch (panel->kind) {
    case P::More:
      return HoveredControl{H::More, {}};
    case P::People:
      return HoveredControl{H::People, {}};
    case P::MemberCard:
      return HoveredControl::member(panel->identity);
    case P::Recording:
      return HoveredControl{H::Recording, {}};
    case P::TranscribeChooser:
      return HoveredControl{H::TranscribeMenu, {}};
    case P::Captions:
      return HoveredControl{H::Captions, {}};
    case P::TranscriptAsk:
    case P::Poke:
    case P::MuteHint:
      return std::nullopt;
  }
  // With no default label above, a compiler can warn when a new kind has no case; a value outside
  // the cases gives none.
  return std::nullopt;
}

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
    case H::RecordMenu:
      // This kind does not survive a round trip: it gives no card, and no card gives no hovered
      // control.
      return std::nullopt;
    case H::TranscribeMenu:
      return widget::PanelMode{P::TranscribeChooser, {}};
    case H::Captions:
      return widget::PanelMode{P::Captions, {}};
  }
  return std::nullopt;
}

void toggle_member_bubble(Capsule& capsule, const kit::Entity<call::Member>& member,
                          kit::Context<Capsule>& cx) {
  kit::App& app = cx.app();
  const call::Member& m = app.read(member);
  const widget::SlotMember snapshot{.identity = m.identity,
                                    .speaking = m.speaking,
                                    .muted = m.muted,
                                    .away = m.away,
                                    .has_camera = m.camera.has_value(),
                                    .last_active = m.last_active};
  // click_face gets the widget's members together with a plain snapshot of the clicked one,
  // whether it is the user's own, the call setting and the current time. Its answer says only what
  // is left to do here.
  const widget::FaceClick click =
      widget::click_face(capsule.members, snapshot, m.is_self, read_call_setting(capsule.call, app),
                         app.executor().now());
  switch (click) {
    case widget::FaceClick::ToggleCamera:
      app.update(capsule.call,
                 [](call::Call& c, kit::Context<call::Call>& ccx) { call::toggle_camera(c, ccx); });
      return;
    case widget::FaceClick::Nothing:
      return;
    case widget::FaceClick::Relayout:
      // The layout's result is not looked at: the click repaints the widget whether or not the
      // layout changed, unlike the one-second tick.
      layout_capsule_members(capsule, app);
      cx.notify();
      return;
  }
}

widget::WidgetView widget_view_of(const Capsule& capsule, kit::Context<Capsule>& cx) {
  // hidden_bubbles points into the capsule, so the view must not outlive it. The card's side
  // depends on the direction: a column uses side_right, a row the opposite of card_above, so a row
  // with card_above false has its card at the start.
  widget::WidgetView view{
      .call = capsule.call,
      .open_panel = panel_for_hovered(capsule.hovered_control),
      .hidden_bubbles = &capsule.members.hidden_bubbles,
      .panel_at_start = capsule.column ? capsule.side_right : !capsule.card_above,
      .vertical = capsule.column,
      .highlight = capsule.over_widget};
  const kit::WeakEntity<Capsule> weak = cx.weak_entity();
  view.handlers.set_panel = [weak](kit::App& app, std::optional<widget::PanelMode> panel) {
    app.update_weak(weak, [&](Capsule& c, kit::Context<Capsule>& ccx) {
      set_capsule_hover(c, hovered_for_panel(panel), ccx);
    });
  };
  view.handlers.layout_widget = [weak](kit::App& app, kit::Window&,
                                       const kit::Entity<call::Member>& member) {
    app.update_weak(weak, [&](Capsule& c, kit::Context<Capsule>& ccx) {
      toggle_member_bubble(c, member, ccx);
    });
  };
  // A face click starts out the same as layout_widget. The hook below runs last, so a click_face
  // it sets, such as one that first checks the press, takes the place of this one.
  view.handlers.click_face = view.handlers.layout_widget;
  if (auto& fill = capsule_hooks(cx.app()).widget_handlers) fill(view.handlers, weak);
  return view;
}

}  // namespace orvix_desktop::capsule
