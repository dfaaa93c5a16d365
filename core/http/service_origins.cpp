#include "core/http/service_origins.h"

#include "core/http/failover_state.h"

namespace orvix_core::http {
namespace {

std::atomic<ServiceOrigins*> g_service_origins{nullptr};

}  // namespace

ServiceOrigins::ServiceOrigins(FailoverPair origins)
    : primary_(std::move(origins.primary)),
      reserve_(std::move(origins.reserve)),
      failover_(std::make_unique<FailoverState>()) {}

ServiceOrigins::~ServiceOrigins() = default;

ServiceOrigins* service_origins() { return g_service_origins.load(std::memory_order_acquire); }

bool set_service_origins(FailoverPair origins) {
  // Kept for the life of the process: readers on any thread hold plain pointers to it.
  auto record = std::make_unique<ServiceOrigins>(std::move(origins));
  ServiceOrigins* expected = nullptr;
  if (!g_service_origins.compare_exchange_strong(expected, record.get(),
                                                 std::memory_order_acq_rel)) {
    return false;
  }
  record.release();
  return true;
}

}  // namespace orvix_core::http
