// ServiceOrigins: the two origins of the service when failover is on, with the failover state
// the service client keeps between requests.
//
// Ownership: shared by the run's session (the desktop's Session) and its HttpRuntime
// (http_runtime.h), whose service client keeps the failover state in it; tests make their own.
// `primary` and `reserve` never change. The failover state is used only by the service client's
// failover loop on the "orvix-http" runtime; `reserve_in_use()` may be read from any thread (it may
// lag the choice by a moment).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/http/origins.h"

namespace orvix_core::http {

class FailoverState;  // core/http/failover_state.h

class ServiceOrigins {
 public:
  // Both origins are bare HTTPS origins without trailing "/" (see `check_failover_origins`).
  explicit ServiceOrigins(FailoverPair origins);
  ~ServiceOrigins();
  ServiceOrigins(const ServiceOrigins&) = delete;
  ServiceOrigins& operator=(const ServiceOrigins&) = delete;

  const std::string& primary() const { return primary_; }
  const std::string& reserve() const { return reserve_; }
  // Origin by index: 0 primary, 1 reserve.
  const std::string& origin(int index) const { return index == 0 ? primary_ : reserve_; }

  // Index of the origin chosen last: 0 primary (also at start), 1 reserve.
  int active() const { return active_.load(std::memory_order_acquire); }
  bool reserve_in_use() const { return active() == 1; }
  // Written only by the failover logic while it holds the origin-choice lock.
  void set_active(int index) {
    active_.store(static_cast<uint8_t>(index), std::memory_order_release);
  }

  FailoverState& failover() const { return *failover_; }

 private:
  const std::string primary_;
  const std::string reserve_;
  std::atomic<uint8_t> active_{0};
  const std::unique_ptr<FailoverState> failover_;
};

}  // namespace orvix_core::http
