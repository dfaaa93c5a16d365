/*
 * Holds the constructor and destructor, which need the complete FailoverState type that the header
 * only forward-declares.
 */
#include "core/http/service_origins.h"

#include "core/http/failover_state.h"

namespace orvix_core::http {

ServiceOrigins::ServiceOrigins(FailoverPair origins)
    : primary_(std::move(origins.primary)),
      reserve_(std::move(origins.reserve)),
      failover_(std::make_unique<FailoverState>()) {}

ServiceOrigins::~ServiceOrigins() = default;

}  // namespace orvix_core::http
