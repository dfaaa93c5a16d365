#include "core/screen/capture_pacer.h"

#include <algorithm>

namespace orvix_core::screen {

CapturePacer::CapturePacer(std::uint32_t frame_rate, Clock::time_point start)
    : interval_(std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(1.0 / std::max<std::uint32_t>(frame_rate, 1)))),
      next_(start) {}

CapturePacer::Clock::time_point CapturePacer::after_capture(Clock::time_point now) {
  next_ += interval_;
  if (now >= next_) next_ = now;  // late: go on from here, without the missed slots
  return next_;
}

}  // namespace orvix_core::screen
