#include "stt/clock.h"

namespace orvix_stt {
namespace {

class SystemClock final : public SttClock {
 public:
  SteadyTime steady_now() const override { return std::chrono::steady_clock::now(); }
  WallTime wall_now() const override { return std::chrono::system_clock::now(); }
};

}  // namespace

const SttClock& system_stt_clock() {
  static const SystemClock clock;
  return clock;
}

}  // namespace orvix_stt
