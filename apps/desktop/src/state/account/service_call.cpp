#include "apps/desktop/src/state/account/service_call.h"

#include "core/http/service_client.h"

namespace orvix_desktop::account {

ServiceCall service_call(kit::Executor& executor, ServiceRequest request) {
  return kit::await_on(executor, orvix_core::http::service_request_work(std::move(request)),
                       kit::WhenGone::abort);
}

}  // namespace orvix_desktop::account
