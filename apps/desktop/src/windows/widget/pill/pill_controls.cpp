/*
 * Turns presses, moves, clicks and hovers on the member and mic tiles into changes of the Capsule
 * and its call. Rules that take the Capsule's state decide what a gesture means, and the functions
 * here act on the answer: start a drag, open a card, lay the members out or update the call. A
 * press has to come before its move or click, because `tile_press` and `press_became_hold` carry
 * it over to them.
 */
#include "apps/desktop/src/windows/widget/pill/pill_controls.h"

#include <optional>

#include "apps/desktop/src/state/call/call_commands.h"
#include "apps/desktop/src/windows/widget/capsule/capsule_summary.h"
#include "apps/desktop/src/windows/widget/capsule/press_rules.h"
#include "apps/desktop/src/windows/widget/docking/drag_task.h"
#include "apps/desktop/src/windows/widget/panel/card_hover.h"
#include "apps/desktop/src/windows/widget/pill/mic_tile_hold.h"
#include "platform/kit/app/app.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::widget {

namespace lw = orvix_linux::window;

// The qualified call passes the tile press, not the Capsule, so overload resolution picks the rule
// of the same name and this function doesn't call itself.
void press_member_tile(Capsule& capsule, Point at) {
  widget::press_member_tile(capsule.tile_press, at);
}

void move_over_member_tile(Capsule& capsule, Point at, bool primary_held, kit::Window& window,
                           kit::Context<Capsule>& cx) {
  if (widget::move_over_member_tile(capsule.tile_press, at, primary_held))
    start_widget_drag(capsule, window, cx);
}

void click_member_tile(Capsule& capsule, const std::string& identity, kit::Context<Capsule>& cx) {
  if (widget::click_member_tile(capsule.tile_press)) toggle_member_bubble(capsule, identity, cx);
}

void hover_member_tile(Capsule& capsule, const std::string& identity, bool entered,
                       kit::Context<Capsule>& cx) {
  if (!entered) {
    // Emptying the slot drops a wait still running, so a face the pointer only crossed doesn't
    // open its card.
    capsule.tile_hover_task = {};
    return;
  }
  if (widget::face_hover_waits(capsule.hovered_control)) {
    wait_to_open_member_card(capsule, identity, cx);
  }
}

void toggle_member_bubble(Capsule& capsule, const std::string& identity,
                          kit::Context<Capsule>& cx) {
  kit::App& app = cx.app();
  const call::Call& call = app.read(capsule.call);
  const bool own = app.read(call.me).identity == identity;
  const call::Member* member = own ? &app.read(call.me) : nullptr;
  // The null check keeps the user's own entry, or the first match, from being replaced by a later
  // one.
  for (const kit::Entity<call::Member>& m : call.members) {
    if (member == nullptr && app.read(m).identity == identity) member = &app.read(m);
  }
  // The identity may have left the call since the tile was drawn; then nothing changes.
  if (member == nullptr) return;
  const widget::SlotMember slot{.identity = member->identity,
                                .speaking = member->speaking,
                                .muted = member->muted,
                                .away = member->away,
                                .has_camera = member->camera.has_value(),
                                .last_active = member->last_active};
  const bool follow = read_call_setting(capsule.call, app);
  switch (widget::click_face(capsule.members, slot, own, follow, app.executor().now())) {
    case widget::FaceClick::ToggleCamera:
      app.update(capsule.call,
                 [](call::Call& c, kit::Context<call::Call>& ccx) { call::toggle_camera(c, ccx); });
      return;
    case widget::FaceClick::Nothing:
      return;
    case widget::FaceClick::Relayout:
      layout_capsule_members(capsule, app);
      cx.notify();
      return;
  }
}

void press_mic_tile(Capsule& capsule, kit::Context<Capsule>& cx) {
  // Cleared on each press, so a flag left by an earlier hold can't swallow the click of this one.
  capsule.press_became_hold = false;
  kit::App& app = cx.app();
  const call::Call& call = app.read(capsule.call);
  if (widget::mic_press_starts_hold(call.host->call_settings(app).hold_to_talk, !call.mic_on)) {
    start_mic_hold(capsule, cx);
  }
}

void click_mic_tile(Capsule& capsule, kit::Context<Capsule>& cx) {
  if (!widget::mic_click_toggles(capsule.press_became_hold)) return;
  // A hold still waiting for its 280 ms is dropped before the toggle, so it can't open the
  // microphone after this click.
  capsule.mic_hold_task = {};
  cx.app().update(capsule.call, [](call::Call& call, kit::Context<call::Call>& ccx) {
    call::toggle_mute(call, ccx);
  });
}

}  // namespace orvix_desktop::widget
