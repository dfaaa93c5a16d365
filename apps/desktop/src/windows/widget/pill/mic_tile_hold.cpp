/*
 * Connects a press on the mic control to the hold_mic_to_talk task by giving it five steps to
 * call. The steps reach the capsule through a weak handle, since the task may run on after the
 * capsule is gone. Beginning a hold marks the capsule and opens the mic on the Call; end_mic_hold
 * undoes the talking part, and the reset step clears the press mark separately.
 */
#include "apps/desktop/src/windows/widget/pill/mic_tile_hold.h"

#include <optional>
#include <utility>

#include "apps/desktop/src/state/call/call_actions.h"
#include "apps/desktop/src/windows/widget/pill/widget_hold_to_talk.h"
#include "platform/kit/app/app.h"
#include "platform/linux/window/window_layer.h"

namespace orvix_desktop::widget {

namespace lw = orvix_linux::window;

void start_mic_hold(Capsule& capsule, kit::Context<Capsule>& cx) {
  kit::App& app = cx.app();
  kit::WeakEntity<Capsule> weak = cx.weak_entity();
  widget::MicHoldSteps steps{
      .primary_down =
          [&app] {
            lw::WindowLayer* layer = lw::window_layer(app);
            // With no window layer the button counts as released.
            return layer && layer->native().primary_button_down();
          },
      .begin_hold =
          [&app, weak] {
            // Stays false when the capsule is gone or the key already holds the mic, so the task
            // learns that no hold began here.
            bool talks = false;
            app.update_weak(weak, [&](Capsule& c, kit::Context<Capsule>&) {
              // The right Ctrl key's hold already has the microphone open.
              if (app.read(c.call).talk_key_held) return;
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
        // Empty means that the capsule is gone, which is different from the setting being off.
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

void end_mic_hold(Capsule& capsule, kit::App& app) {
  // press_became_hold is left as it is; only the reset step clears it.
  capsule.hold_talking = false;
  app.update(capsule.call, [](call::Call& call, kit::Context<call::Call>& ccx) {
    call::release_mic_control(call, ccx);
  });
}

}  // namespace orvix_desktop::widget
