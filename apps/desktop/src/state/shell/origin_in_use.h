// Which service origin the desktop's requests and room links use.
//
// When failover is on (the session carries `ServiceOrigins`), a session whose server is
// the primary origin (trailing "/" removed, compared byte for byte) sends its requests
// to the failover pair, and its room links follow the origin in use as long as its web
// address is the primary origin too. Any other server text is used exactly as stored.
//
// Pure reads of the record; any thread. `origins` is the session's (`Session::failover`), null
// when failover is off.
#pragma once

#include "apps/desktop/src/state/shell/session.h"
#include "core/http/service_origins.h"
#include "core/http/service_request.h"

#include <string>
#include <string_view>

namespace orvix_desktop::shell {

// True when a request for `server` goes to the failover pair rather than to `server`
// itself.
[[nodiscard]] bool targets_failover_pair(std::string_view server,
                                         const orvix_core::http::ServiceOrigins* origins);

// Every account, room, sign-in and call request of the desktop is built here, from the
// server and token of the session copy its task was given. Neither retried nor aborted
// when its waiter goes away.
[[nodiscard]] orvix_core::http::ServiceRequest service_request_for_server(
    std::string_view server, std::optional<std::string> token, std::string path,
    std::optional<orvix_core::http::Json> body, std::string_view method,
    const orvix_core::http::ServiceOrigins* origins);

// The web origin for links to rooms: the origin in use now when both the session's
// server and web are the primary origin; otherwise the session's web as stored.
[[nodiscard]] std::string effective_web_origin(const Session& session,
                                               const orvix_core::http::ServiceOrigins* origins);
// The same with the session's own origins.
[[nodiscard]] std::string effective_web_origin(const Session& session);

}  // namespace orvix_desktop::shell
