// A screen share that runs: what the engine keeps of it while the call lasts and ends it with.
// Built by the share's start (screen_share.h); dropping it raises the share's stop flag, and its
// capture thread ends at its next tick.
#pragma once

#include <string>

namespace orvix_core::screen {

class RunningScreenShare {
 public:
  virtual ~RunningScreenShare() = default;
  // The published screen-share track, to unpublish from the room.
  [[nodiscard]] virtual std::string track_sid() const = 0;
};

}  // namespace orvix_core::screen
