// Service requests awaited from main-thread kit tasks.
//
// Usage (inside a kit::Task on the main thread):
//   ServiceResult answer = co_await service_call(app, std::move(request));
//
// The request starts at once (two made one after the other run together) and runs on the App's
// "orvix-http" runtime with its service client (services/network/app_http.h); the answer comes back
// through the kit executor and the task resumes on the main thread. When the awaiting task goes
// first, its answer is dropped; the exchange is aborted if the request is made to be aborted on
// drop, else it runs to its end.
#pragma once

#include "core/http/service_error.h"
#include "core/http/service_request.h"
#include "platform/kit/async/await_on.h"
#include "platform/kit/async/executor.h"

namespace kit {
class App;
}

namespace orvix_desktop::account {

using orvix_core::http::ServiceError;
using orvix_core::http::ServiceRequest;
using orvix_core::http::ServiceResult;

// One exchange, started when made; awaiting it gives its answer (at once when it is in).
using ServiceCall = kit::Awaiting<ServiceResult>;

[[nodiscard]] ServiceCall service_call(kit::App& app, ServiceRequest request);

}  // namespace orvix_desktop::account
