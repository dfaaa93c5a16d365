/*
 * Wraps a call's `AudioTap` as the capture hook of the shared switches, and unwraps it again to
 * tell whose microphone is on.
 */
#include "core/call/mic_sink.h"

#include <utility>

#include "brenthal/src/audio/capture_switches.h"

namespace orvix_core::call {
namespace {

// A call's tap as the capture thread sees it.
class MicSink final : public brenthal::CaptureTap {
 public:
  explicit MicSink(std::shared_ptr<AudioTap> tap) : tap_(std::move(tap)) {}

  bool listening() override {
    // No count at the moment is treated as no subscribers, so the capture thread doesn't wait for
    // one.
    auto count = tap_->subscriber_count_nowait();
    return count && *count > 0;
  }
  void samples(const float* samples, std::uint64_t num_frames,
               std::int32_t sample_rate_hz) override {
    on_audio_tap_samples(*tap_, samples, num_frames, sample_rate_hz);
  }
  [[nodiscard]] const std::shared_ptr<AudioTap>& tap() const { return tap_; }

 private:
  const std::shared_ptr<AudioTap> tap_;
};

// The result points into the hook and is valid only while the hook lives; it is null for an empty
// hook or one of another type.
const std::shared_ptr<AudioTap>* tap_of(const std::shared_ptr<brenthal::CaptureTap>& hook) {
  const auto* sink = dynamic_cast<const MicSink*>(hook.get());
  return sink ? &sink->tap() : nullptr;
}

}  // namespace

void set_current_mic_sink(brenthal::CaptureSwitches& switches,
                          const std::shared_ptr<AudioTap>& sink, bool on) {
  switches.update_tap([&](const std::shared_ptr<brenthal::CaptureTap>& current)
                          -> std::shared_ptr<brenthal::CaptureTap> {
    if (on) return sink ? std::make_shared<MicSink>(sink) : nullptr;
    const auto* held = tap_of(current);
    // If call A turns on, then call B, a late "off" from A finds B's tap and leaves it in place.
    return held && *held == sink ? nullptr : current;
  });
}

std::shared_ptr<AudioTap> current_mic_sink(const brenthal::CaptureSwitches& switches) {
  const auto hook = switches.tap();
  const auto* held = tap_of(hook);
  return held ? *held : nullptr;
}

}  // namespace orvix_core::call
