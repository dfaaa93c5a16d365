// The call's requests to the service (the join, pokes), sent through the App's service client
// (services/network/app_http.h) from a kit task.
//
//   orvix_core::http::ServiceResult answer = co_await request_join_on_service(app, session, room);
//
// The request runs on the App's "orvix-http" runtime; the awaiting kit task only waits and resumes
// on the main thread. Cancelling the kit task drops the answer (the request itself is aborted by
// the service client when its waiter goes).
#pragma once

#include <string>

#include "apps/desktop/src/state/shell/session.h"
#include "core/http/service_error.h"
#include "platform/kit/async/task.h"

namespace kit {
class App;
}

namespace orvix_desktop::call {

// POST "/join" with {"room": room}: to the failover pair when the session's server is the
// primary origin, else to the server as given; bearer token the session's (empty without one).
[[nodiscard]] kit::Task<orvix_core::http::ServiceResult> request_join_on_service(
    kit::App& app, shell::Session session, std::string room);

// POST `path` with `body` and the session's token, to the target the session's server stands
// for; neither retried nor aborted when its waiter goes.
[[nodiscard]] kit::Task<orvix_core::http::ServiceResult> post_on_service(
    kit::App& app, shell::Session session, std::string path, orvix_core::http::Json body);

}  // namespace orvix_desktop::call
