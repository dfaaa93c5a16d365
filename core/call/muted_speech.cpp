#include "core/call/muted_speech.h"

#include <mutex>
#include <utility>

#include "brenthal/src/capture_processor.h"

namespace orvix_core::call {
namespace {

struct Slot {
  std::mutex mutex;
  std::shared_ptr<MutedSpeechWatch> current;  // guarded by mutex
};

Slot& slot() {
  static Slot the_slot;
  return the_slot;
}

}  // namespace

void MutedSpeechWatch::frame(float probability, Clock::time_point now) {
  if (probability >= kVoicedProbability) {
    ++voiced_;
  } else if (voiced_ > 0) {
    --voiced_;
  }
  if (voiced_ < kVoicedFramesToReport) return;
  voiced_ = 0;
  if (last_report_ && now - *last_report_ < kMutedSpeechReportGap) return;
  last_report_ = now;
  if (report_) report_();
}

void set_current_muted_speech_watch(const std::shared_ptr<MutedSpeechWatch>& watch, bool on) {
  std::shared_ptr<MutedSpeechWatch> released;
  {
    std::lock_guard lock(slot().mutex);
    if (on) {
      if (watch) watch->reset();
      released = std::exchange(slot().current, watch);
    } else if (slot().current == watch) {
      released = std::exchange(slot().current, nullptr);
    }
    // The hook rates frames only while someone listens.
    brenthal::set_capture_voice_callback(slot().current ? &on_capture_voice : nullptr);
  }
  // `released` goes here, outside the lock.
}

void on_capture_voice(float probability) {
  // Rated under the lock, so that a watch set again (and reset) meanwhile never races a frame.
  std::unique_lock lock(slot().mutex, std::try_to_lock);
  if (!lock.owns_lock() || !slot().current) return;
  slot().current->frame(probability, MutedSpeechWatch::Clock::now());
}

}  // namespace orvix_core::call
