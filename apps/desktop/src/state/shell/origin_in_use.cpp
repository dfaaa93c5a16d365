/*
 * Decides between the failover pair and the stored server text, using one test for both requests
 * and room links so that the two cannot disagree about which sessions take part in failover.
 */
#include "apps/desktop/src/state/shell/origin_in_use.h"

namespace orvix_desktop::shell {

using orvix_core::http::trim_trailing_slashes;

bool targets_failover_pair(std::string_view server,
                           const orvix_core::http::ServiceOrigins* origins) {
  // The null check must come first, as failover may be off. Only `server` is trimmed, so the
  // primary followed by "/" still matches.
  return origins != nullptr && trim_trailing_slashes(server) == origins->primary();
}

orvix_core::http::ServiceRequest service_request_for_server(
    std::string_view server, std::optional<std::string> token, std::string path,
    std::optional<orvix_core::http::Json> body, std::string_view method,
    const orvix_core::http::ServiceOrigins* origins) {
  using orvix_core::http::ServiceTarget;
  ServiceTarget target = targets_failover_pair(server, origins)
                             ? ServiceTarget::failover()
                             : ServiceTarget::server(std::string(server));
  return orvix_core::http::ServiceRequest::create(std::move(target), std::move(token),
                                                  std::move(path), std::move(body), method,
                                                  /*retry=*/false, /*abort_on_drop=*/false);
}

std::string effective_web_origin(const Session& session,
                                 const orvix_core::http::ServiceOrigins* origins) {
  if (targets_failover_pair(session.server, origins) &&
      trim_trailing_slashes(session.web) == origins->primary()) {
    // Asked anew on each call, so a link built after a switch to the reserve names the reserve. A
    // custom web address never gets here.
    return origins->reserve_in_use() ? origins->reserve() : origins->primary();
  }
  return session.web;
}

std::string effective_web_origin(const Session& session) {
  return effective_web_origin(session, session.failover.get());
}

}  // namespace orvix_desktop::shell
