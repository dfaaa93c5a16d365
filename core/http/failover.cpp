#include "core/http/failover_state.h"
#include "core/http/service_client.h"

namespace orvix_core::http {

runtime::Awaitable<bool> ServiceClient::probe_origin_health(int index) {
  (void)index;
  co_return false;
}

runtime::Awaitable<ServiceResult> ServiceClient::send_failover_loop(
    ServiceRequest request, std::shared_ptr<HttpClient> client) {
  co_return co_await send_request_with_retry(origins_->primary(), request, *client, false);
}

}  // namespace orvix_core::http
