#include "platform/kit/elements/focus.h"

#include <atomic>

namespace kit {

FocusHandle FocusHandle::create() {
  // Never reused in the process: a handle outlives the element tree that made it (a view keeps
  // it), and two handles of different views must never name the same focus.
  static std::atomic<FocusId> next{1};
  return FocusHandle(next++);
}

}  // namespace kit
