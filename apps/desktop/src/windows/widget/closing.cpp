/*
 * Takes down the windows a widget opened once its view is released. The release handler moves the
 * window records out of the capsule and defers the closing, so the deferred work owns its own
 * copies and needs nothing from the dying capsule.
 */
#include "apps/desktop/src/windows/widget/closing.h"

#include <utility>

#include "apps/desktop/src/windows/widget/pill/mic_tile_hold.h"
#include "platform/kit/app/app.h"
#include "platform/kit/app/window.h"
#include "platform/linux/window/window_layer.h"

namespace orvix_desktop::widget {

namespace lw = orvix_linux::window;

void on_capsule_released(Capsule& capsule, kit::App& app) {
  if (capsule.hold_talking) end_mic_hold(capsule, app);
  // The exchanges leave the capsule without outline or bubbles, so these records have one owner
  // from here on.
  std::optional<CapsuleWindow> outline = std::exchange(capsule.outline_window, std::nullopt);
  std::vector<CapsuleWindow> bubbles;
  for (auto& [key, window] : std::exchange(capsule.open_bubbles, {})) {
    bubbles.push_back(window);
  }
  app.defer([bubbles = std::move(bubbles), outline = std::move(outline)](kit::App& app) {
    hide_and_close_windows(app, bubbles, outline);
  });
}

void hide_and_close_windows(kit::App& app, std::vector<CapsuleWindow> bubbles,
                            std::optional<CapsuleWindow> outline) {
  if (app.quitting()) return;
  lw::WindowLayer* layer = lw::window_layer(app);
  for (const CapsuleWindow& bubble : bubbles) {
    if (!app.window(bubble.handle.id())) continue;  // already gone
    if (bubble.native) {
      // Links are forgotten and the window hidden while its native handle is still valid, which
      // means before close_window.
      lw::forget_window_links(app, *bubble.native);
      if (layer) layer->native().hide(*bubble.native);
    }
    app.close_window(bubble.handle.id());
  }
  if (outline && app.window(outline->handle.id())) app.close_window(outline->handle.id());
}

}  // namespace orvix_desktop::widget
