#include "apps/desktop/src/state/call/service_requests.h"

#include "apps/desktop/src/state/shell/origin_in_use.h"
#include "core/call/join.h"
#include "apps/desktop/src/services/network/app_http.h"
#include "platform/kit/app/app.h"
#include "platform/kit/async/await_on.h"

namespace orvix_desktop::call {
namespace {

namespace http = orvix_core::http;

// Once the awaiting task is gone (its Call dropped, the program ending), the answer is dropped
// and nothing is posted to the main thread; the request says whether it is aborted then.
kit::Task<http::ServiceResult> send(kit::App& app, http::ServiceRequest request) {
  // A named awaiter, awaited on its own: g++ 12 mishandles temporaries across a suspension.
  auto exchange =
      kit::await_on(app.executor(), network::app_http(app).service_request_work(std::move(request)),
                    kit::WhenGone::abort);
  http::ServiceResult result = co_await exchange;
  co_return result;
}

}  // namespace

kit::Task<http::ServiceResult> request_join_on_service(kit::App& app, shell::Session session,
                                                       std::string room) {
  auto target = shell::targets_failover_pair(session.server, network::service_origins(app))
                    ? http::ServiceTarget::failover()
                    : http::ServiceTarget::server(session.server);
  return send(app, orvix_core::call::join_request(std::move(target), room,
                                                  session.token.value_or(std::string())));
}

kit::Task<http::ServiceResult> post_on_service(kit::App& app, shell::Session session,
                                               std::string path, http::Json body) {
  return send(app, shell::service_request_for_server(session.server, session.token, std::move(path),
                                                     std::move(body), "POST",
                                                     network::service_origins(app)));
}

}  // namespace orvix_desktop::call
