// Moving a frameless window with the pointer: a press arms the drag, and a zero-delay timer,
// which fires once the press handler has returned, starts the move loop only while the primary
// button is still down. A quick click never moves anything. Main thread only; owned by the
// WindowLayer.
#pragma once

#include <memory>

#include "platform/linux/window/native_windows.h"

namespace orvix_linux::window {

class NativeDrag {
 public:
  explicit NativeDrag(NativeWindows& native) : native_(native) {}
  NativeDrag(const NativeDrag&) = delete;

  // Arms a drag of `id`; a second arming before the timer fires replaces the window.
  void arm(NativeId id);
  // The timer's step: takes and disarms the pending drag, then moves while the button is held.
  void start_window_drag_if_held();

 private:
  NativeWindows& native_;
  bool armed_ = false;
  NativeId window_ = 0;
  std::shared_ptr<NativeDrag*> alive_ = std::make_shared<NativeDrag*>(this);
};

}  // namespace orvix_linux::window
