#include "core/call/mic_sink.h"

#include "brenthal/src/capture_processor.h"

#include <mutex>
#include <utility>

namespace orvix_core::call {
namespace {

struct Slot {
  std::mutex mutex;
  std::shared_ptr<AudioTap> current;  // guarded by mutex
};

Slot& slot() {
  static Slot the_slot;
  return the_slot;
}

}  // namespace

void set_current_mic_sink(const std::shared_ptr<AudioTap>& sink, bool on) {
  std::shared_ptr<AudioTap> released;
  {
    std::lock_guard lock(slot().mutex);
    if (on) {
      released = std::exchange(slot().current, sink);
    } else if (slot().current == sink) {
      released = std::exchange(slot().current, nullptr);
    }
    // With no microphone on anywhere, nothing of it reaches libwebrtc's send streams.
    brenthal::set_capture_silenced(slot().current == nullptr);
  }
  // `released` goes here, outside the lock.
}

std::shared_ptr<AudioTap> current_mic_sink_nowait() {
  std::unique_lock lock(slot().mutex, std::try_to_lock);
  if (!lock.owns_lock()) return nullptr;
  return slot().current;
}

}  // namespace orvix_core::call
