// The capture thread's clock: one capture per interval of 1 / frame rate, never catching up.
// A capture that overran its slot is followed at once by the next one, and the slots it missed
// are dropped instead of being captured in a burst, so a slow screen lowers the frame rate
// rather than queueing frames.
//
//   CapturePacer pacer(30, steady_clock::now());
//   while (running) { capture(); sleep_until(pacer.after_capture(steady_clock::now())); }
#pragma once

#include <chrono>
#include <cstdint>

namespace orvix_core::screen {

class CapturePacer {
 public:
  using Clock = std::chrono::steady_clock;

  // A frame rate of 0 counts as 1 frame a second.
  CapturePacer(std::uint32_t frame_rate, Clock::time_point start);

  // After a capture that ended at `now`: when the next capture starts (`now` when it is late).
  Clock::time_point after_capture(Clock::time_point now);

  [[nodiscard]] Clock::duration interval() const { return interval_; }

 private:
  Clock::duration interval_;
  Clock::time_point next_;
};

}  // namespace orvix_core::screen
