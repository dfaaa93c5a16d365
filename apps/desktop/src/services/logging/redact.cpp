/*
 * Strips an address for logging: first the tail from the first "?" or "#", then the user
 * information in front of the host.
 */
#include "apps/desktop/src/services/logging/redact.h"

namespace orvix_desktop::logging {

std::string redact_address(std::string_view address) {
  std::string out;
  const std::size_t cut = address.find_first_of("?#");
  const bool had_tail = cut != std::string_view::npos;
  address = address.substr(0, cut);
  const std::size_t scheme_end = address.find("://");
  const std::size_t authority = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
  const std::size_t authority_end = address.find('/', authority);
  const std::size_t at = address.substr(0, authority_end).rfind('@');
  if (at != std::string_view::npos && at >= authority) {
    out.append(address.substr(0, authority));
    out += "***";
    out.append(address.substr(at));
  } else {
    out.append(address);
  }
  if (had_tail) out += "?…";
  return out;
}

}  // namespace orvix_desktop::logging
