#include "apps/desktop/src/state/shell/room_link.h"

#include "apps/desktop/src/state/shell/origin_in_use.h"
#include "core/http/service_request.h"

namespace orvix_desktop::shell {

std::string room_link(const Session& session, std::string_view room_id) {
  std::string origin = effective_web_origin(session);
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  // Unreserved characters only: the same escaping serves a path segment and a query value.
  return origin + "/?room=" + orvix_core::http::encode_path_segment(room_id);
}

}  // namespace orvix_desktop::shell
