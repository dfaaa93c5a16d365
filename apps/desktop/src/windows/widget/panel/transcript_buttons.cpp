/*
 * Both buttons hold the Call weakly and, when clicked, run a command on it through update_weak, so
 * a button left on screen does not keep an ended call alive.
 */
#include "apps/desktop/src/windows/widget/panel/transcript_buttons.h"

#include "apps/desktop/src/state/call/call_commands.h"
#include "apps/desktop/src/ui/buttons.h"
#include "platform/kit/app/app.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::widget {

kit::Element transcript_action_button(const kit::Entity<call::Call>& call, kit::ElementId id,
                                      std::string label) {
  return ui::button(std::move(id), std::move(label), std::nullopt, ui::ButtonStyle::Secondary, true)
      .on_click([weak = call.downgrade()](const kit::ClickEvent&, kit::Window&, kit::App& app) {
        app.update_weak(weak, [](call::Call& c, kit::Context<call::Call>& cx) { toggle_transcript(c, cx); });
      });
}

kit::Element transcript_window_button(const kit::Entity<call::Call>& call, bool shown) {
  return ui::button("transcript-window", shown ? "Hide" : "Transcript", std::nullopt,
                    ui::ButtonStyle::Secondary, true)
      .on_click([weak = call.downgrade()](const kit::ClickEvent&, kit::Window&, kit::App& app) {
        app.update_weak(weak, [](call::Call& c, kit::Context<call::Call>& cx) {
          // Flips the value the Call has at the click, not the `shown` that the label was drawn
          // from, which may be out of date by then.
          set_transcript_shown(c, !c.transcript_shown, cx);
        });
      });
}

}  // namespace orvix_desktop::widget
