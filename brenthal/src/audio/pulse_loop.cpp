/*
 * Publishes a connection's loop for as long as it may be used, so that other threads can wake it.
 */
#include "brenthal/src/audio/pulse_loop.h"

#include <pulse/pulseaudio.h>

namespace brenthal {

void WakeableLoop::wake() {
  std::lock_guard lock(mutex_);
  if (loop_) pa_mainloop_wakeup(loop_);
}

PulseConnection::PulseConnection(WakeableLoop& wakeable, const char* name)
    : wakeable_(wakeable),
      loop_(pa_mainloop_new()),
      context_(loop_ ? pa_context_new(pa_mainloop_get_api(loop_), name) : nullptr) {
  std::lock_guard lock(wakeable_.mutex_);
  wakeable_.loop_ = loop_;
}

PulseConnection::~PulseConnection() {
  if (context_) {
    pa_context_disconnect(context_);
    pa_context_unref(context_);
  }
  {
    // Waits for a wake() in progress, and later ones find null; freeing the loop first would leave
    // them a dangling pointer.
    std::lock_guard lock(wakeable_.mutex_);
    wakeable_.loop_ = nullptr;
  }
  if (loop_) pa_mainloop_free(loop_);
}

}  // namespace brenthal
