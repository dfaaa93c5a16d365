/*
 * Replaces the listeners under one mutex shared by the setters, while readers load the atomic
 * pointers without it. Each replaced listener is moved into a local declared outside the locked
 * block, so a destructor that runs there may call a setter without deadlock.
 */
#include "brenthal/src/audio/capture_switches.h"

#include <utility>

namespace brenthal {

void CaptureSwitches::set_tap(std::shared_ptr<CaptureTap> tap) {
  update_tap([&](const std::shared_ptr<CaptureTap>&) { return std::move(tap); });
}

void CaptureSwitches::update_tap(
    const std::function<std::shared_ptr<CaptureTap>(const std::shared_ptr<CaptureTap>&)>& change) {
  std::shared_ptr<CaptureTap> released;
  {
    std::lock_guard lock(setters_);
    // `change` runs with the mutex held, so it must not call a setter of these switches.
    auto next = change(tap_.load());
    // A null tap silences even when none was set before.
    silenced_.store(next == nullptr);
    released = tap_.exchange(std::move(next));
  }
  // `released` goes here, outside the lock.
}

void CaptureSwitches::set_voice(std::shared_ptr<CaptureVoice> voice) {
  update_voice([&](const std::shared_ptr<CaptureVoice>&) { return std::move(voice); });
}

void CaptureSwitches::update_voice(
    const std::function<std::shared_ptr<CaptureVoice>(const std::shared_ptr<CaptureVoice>&)>&
        change) {
  std::shared_ptr<CaptureVoice> released;
  {
    std::lock_guard lock(setters_);
    released = voice_.exchange(change(voice_.load()));
  }
}

void CaptureSwitches::set_processing(std::shared_ptr<CaptureProcessing> processing) {
  std::shared_ptr<CaptureProcessing> released;
  {
    std::lock_guard lock(setters_);
    released = processing_.exchange(std::move(processing));
  }
}

std::shared_ptr<CaptureProcessing> CaptureSwitches::install_processing(
    const std::function<std::shared_ptr<CaptureProcessing>()>& make) {
  // Held across the check and `make`, so two callers cannot both install one. A null from `make`
  // leaves the next call to try again.
  std::lock_guard lock(setters_);
  auto installed = processing_.load();
  if (!installed) {
    installed = make();
    processing_.store(installed);
  }
  return installed;
}

}  // namespace brenthal
