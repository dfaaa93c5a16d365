/*
 * Starts a service request on the App's HTTP client and returns the awaitable answer; the work is
 * aborted when its awaiting task goes away.
 */
#include "apps/desktop/src/state/account/service_call.h"

#include "apps/desktop/src/services/network/app_http.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::account {

ServiceCall service_call(kit::App& app, ServiceRequest request) {
  return kit::await_on(app.executor(),
                       network::app_http(app).service_request_work(std::move(request)),
                       kit::WhenGone::abort);
}

}  // namespace orvix_desktop::account
