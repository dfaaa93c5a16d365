#include "core/call/muted_speech.h"

#include <utility>

#include "brenthal/src/audio/capture_switches.h"

namespace orvix_core::call {
namespace {

// A watch as the capture thread sees it.
class VoiceWatch final : public brenthal::CaptureVoice {
 public:
  explicit VoiceWatch(std::shared_ptr<MutedSpeechWatch> watch) : watch_(std::move(watch)) {}
  void speech_probability(float probability) override {
    watch_->frame(probability, MutedSpeechWatch::Clock::now());
  }
  [[nodiscard]] const std::shared_ptr<MutedSpeechWatch>& watch() const { return watch_; }

 private:
  const std::shared_ptr<MutedSpeechWatch> watch_;
};

}  // namespace

void MutedSpeechWatch::frame(float probability, Clock::time_point now) {
  // Rated under the lock, so that a watch set again (and reset) meanwhile never races a frame.
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return;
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

void MutedSpeechWatch::reset() {
  std::lock_guard lock(mutex_);
  voiced_ = 0;
}

void set_current_muted_speech_watch(brenthal::CaptureSwitches& switches,
                                    const std::shared_ptr<MutedSpeechWatch>& watch, bool on) {
  if (on && watch) watch->reset();
  switches.update_voice([&](const std::shared_ptr<brenthal::CaptureVoice>& current)
                            -> std::shared_ptr<brenthal::CaptureVoice> {
    // The capture thread rates frames only while someone listens.
    if (on) return watch ? std::make_shared<VoiceWatch>(watch) : nullptr;
    const auto* held = dynamic_cast<const VoiceWatch*>(current.get());
    return held && held->watch() == watch ? nullptr : current;
  });
}

}  // namespace orvix_core::call
