/*
 * Keeps an App's HTTP runtime and provider client together in one global of that App. The
 * accessors all go through app_global, which makes a default runtime when none was installed.
 */
#include "apps/desktop/src/services/network/app_http.h"

#include <optional>
#include <utility>

#include "platform/kit/app/app.h"

namespace orvix_desktop::network {
namespace {

namespace http = orvix_core::http;
namespace summarize = orvix_core::summarize;

// The App's global (globals are moved in, so the runtime is held by pointer).
struct AppHttp {
  std::shared_ptr<http::HttpRuntime> runtime;
  std::optional<std::expected<std::shared_ptr<summarize::ProviderClient>, std::string>> provider;
};

AppHttp& app_global(kit::App& app) {
  if (!app.has_global<AppHttp>()) {
    app.set_global(AppHttp{.runtime = std::make_shared<http::HttpRuntime>()});
  }
  return app.global<AppHttp>();
}

}  // namespace

void install_app_http(kit::App& app, http::HttpRuntimeOptions options) {
  // Replaces the whole global, so a provider client made earlier goes too, and references from the
  // accessors end here.
  app.set_global(AppHttp{.runtime = std::make_shared<http::HttpRuntime>(std::move(options))});
}

http::HttpRuntime& app_http(kit::App& app) { return *app_global(app).runtime; }

const http::ServiceOrigins* service_origins(kit::App& app) { return app_http(app).origins(); }

const std::expected<std::shared_ptr<summarize::ProviderClient>, std::string>& provider_client(
    kit::App& app) {
  auto& slot = app_global(app).provider;
  // An empty slot means not tried yet; a stored error fills it, so creation is not repeated.
  if (!slot) slot = summarize::ProviderClient::create({});
  return *slot;
}

}  // namespace orvix_desktop::network
