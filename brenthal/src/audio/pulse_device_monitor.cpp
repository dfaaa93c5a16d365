/*
 * Holds one server connection at a time on a thread of its own, and lists the devices once
 * connected and again after events. run() calls watch_server(), which returns when the connection
 * fails or a stop is asked for, and pauses before the next attempt. Events only set a flag; the
 * listing and the callback happen in the loop that reads it.
 */
#include "brenthal/src/audio/pulse_device_monitor.h"

#include <pthread.h>
#include <pulse/pulseaudio.h>

#include <chrono>

#include "brenthal/src/audio/pulse_device_choice.h"

namespace brenthal {
namespace {

// run() sleeps this in 50 ms slices, 40 in all, checking for a stop before each.
constexpr auto kRetryPause = std::chrono::seconds(2);

void on_event(pa_context*, pa_subscription_event_type_t type, uint32_t, void* data) {
  const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
  if (kind == PA_SUBSCRIPTION_EVENT_NEW || kind == PA_SUBSCRIPTION_EVENT_REMOVE ||
      kind == PA_SUBSCRIPTION_EVENT_CHANGE)
    *static_cast<bool*>(data) = true;
}

}  // namespace

// thread_ is declared last, so the other fields are ready before run() uses them.
PulseDeviceMonitor::PulseDeviceMonitor(Changed changed)
    : changed_(std::move(changed)), thread_([this] { run(); }) {}

PulseDeviceMonitor::~PulseDeviceMonitor() {
  // Set before the wake, so that the roused loop sees the stop; if no loop is registered yet,
  // iterate() sees it before blocking.
  stopped_.store(true);
  wakeable_.wake();
  thread_.join();
}

void PulseDeviceMonitor::run() {
  pthread_setname_np(pthread_self(), "orvix-devices");
  bool had_server = true;
  while (!stopped_.load()) {
    watch_server();
    if (stopped_.load()) break;
    if (had_server) changed_(std::nullopt);
    had_server = false;
    // Waits, a slice at a time, so that a stop is never kept waiting long.
    for (auto waited = std::chrono::milliseconds(0); waited < kRetryPause && !stopped_.load();
         waited += std::chrono::milliseconds(50))
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void PulseDeviceMonitor::watch_server() {
  const PulseConnection connection(wakeable_, "Orvix devices");
  pa_mainloop* const loop = connection.loop();
  if (!loop) return;
  pa_context* const context = connection.context();
  bool changed = true;
  auto iterate = [&] { return !stopped_.load() && pa_mainloop_iterate(loop, 1, nullptr) >= 0; };
  if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
    bool ready = false;
    while (iterate()) {
      const auto state = pa_context_get_state(context);
      if (state == PA_CONTEXT_READY) {
        ready = true;
        break;
      }
      if (!PA_CONTEXT_IS_GOOD(state)) break;
    }
    if (ready) {
      pa_context_set_subscribe_callback(context, on_event, &changed);
      pa_operation_unref(pa_context_subscribe(
          context,
          static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK |
                                              PA_SUBSCRIPTION_MASK_SOURCE),
          nullptr, nullptr));
      std::optional<PulseDeviceLists> last;
      while (!stopped_.load() && PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) {
        if (changed) {
          // Cleared before listing, which iterates the same loop: an event arriving meanwhile sets
          // it again and brings another listing.
          changed = false;
          auto lists = list_pulse_devices_on(context, loop);
          if (!lists) break;
          // An event that leaves names and descriptions equal, such as a volume change, ends here;
          // the first listing always differs from the empty `last`.
          if (lists != last) {
            last = lists;
            changed_(lists);
            PulseDeviceChoice::instance().devices_changed();
          }
        }
        if (!iterate()) break;
      }
    }
  }
}

}  // namespace brenthal
