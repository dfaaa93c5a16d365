// The App's HTTP: its HttpRuntime (the "orvix-http" runtime, the service client and the failover
// pair) and the language-model providers' client. Both belong to the App and end with it: its
// requests still running then are cancelled and their answers dropped.
//
//   install_app_http(app, {.origins = session.failover});     // set-up, before any request
//   auto work = app_http(app).service_request_work(request);  // main thread
//
// Main thread only. An App whose start-up installed none gets one without failover on first use
// (tests that drive a window alone).
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "core/http/http_runtime.h"
#include "core/summarize/transport.h"

namespace kit {
class App;
}

namespace orvix_desktop::network {

// Makes the App's HTTP with `options`; one made before goes (and its requests with it).
void install_app_http(kit::App& app, orvix_core::http::HttpRuntimeOptions options);

[[nodiscard]] orvix_core::http::HttpRuntime& app_http(kit::App& app);

// The App's failover pair, or null when failover is off.
[[nodiscard]] const orvix_core::http::ServiceOrigins* service_origins(kit::App& app);

// The providers' client, made on first use; a failed creation is kept.
[[nodiscard]] const std::expected<std::shared_ptr<orvix_core::summarize::ProviderClient>,
                                  std::string>&
provider_client(kit::App& app);

}  // namespace orvix_desktop::network
