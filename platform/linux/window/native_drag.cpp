/*
 * Defers a drag by one zero-delay timer, whose weak handle lets it fire harmlessly after the
 * NativeDrag is gone; disarming precedes the button check, so a released press leaves nothing
 * armed.
 */
#include "platform/linux/window/native_drag.h"

namespace orvix_linux::window {

void NativeDrag::arm(NativeId id) {
  armed_ = true;
  window_ = id;
  native_.post_zero_timer([alive = std::weak_ptr<NativeDrag*>(alive_)] {
    if (auto self = alive.lock()) (**self).start_window_drag_if_held();
  });
}

void NativeDrag::start_window_drag_if_held() {
  const bool armed = armed_;
  armed_ = false;
  if (!armed || !native_.primary_button_down()) return;
  native_.run_move_loop(window_);
}

}  // namespace orvix_linux::window
