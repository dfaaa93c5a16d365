// The origin choice of the failover pair: which origin requests go to, how long a switch to the
// reserve is kept, and the requests that failed on an origin whose probe still said healthy.
//
// Owned by `ServiceOrigins`; touched only by the failover loop of the service client
// (core/http/failover.cpp) while it holds the choice lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "core/http/transport_error.h"
#include "core/runtime/async_mutex.h"

namespace orvix_core::http {

enum class Choice : uint8_t { Primary = 0, Reserve = 1, None = 2 };

struct RecentFailure {
  std::string path;
  std::string method;
  std::chrono::steady_clock::time_point expiry;
};

struct OriginChoice {
  static constexpr size_t kMaxRecentFailures = 32;

  std::deque<RecentFailure> recent_failures;  // oldest first
  // Reserve chosen: end of its hold. None chosen: end of the pause before probing again.
  std::optional<std::chrono::steady_clock::time_point> until;
  Choice choice = Choice::None;
  // Why the latest health checks that found no origin got no answer; told with "unreachable".
  std::optional<TransportError> unreachable_cause;
};

// The origin choice behind its lock: one holder at a time, waiters served in arrival order,
// suspended rather than blocking a thread. `choice()` only while holding `lock()`.
class FailoverState {
 public:
  runtime::AsyncMutex& lock() { return lock_; }
  OriginChoice& choice() { return choice_; }

 private:
  runtime::AsyncMutex lock_;
  OriginChoice choice_;  // guarded by lock_
};

}  // namespace orvix_core::http
