/*
 * Decides whether a session uses the primary and reserve pair of origins, and which web origin
 * holds at present.
 */
#include "apps/desktop/src/startup/origin_in_use.h"

namespace orvix_desktop::startup {

using orvix_core::http::trim_trailing_slashes;

bool targets_failover_pair(std::string_view server,
                           const orvix_core::http::ServiceOrigins* origins) {
  return origins != nullptr && trim_trailing_slashes(server) == origins->primary();
}

std::string effective_web_origin(const Session& session,
                                 const orvix_core::http::ServiceOrigins* origins) {
  // Both addresses must be the primary, trailing slashes aside. A session with a web address of
  // its own keeps it unchanged, even while the reserve is in use.
  if (origins != nullptr && trim_trailing_slashes(session.server) == origins->primary() &&
      trim_trailing_slashes(session.web) == origins->primary()) {
    return origins->reserve_in_use() ? origins->reserve() : origins->primary();
  }
  return session.web;
}

}  // namespace orvix_desktop::startup
