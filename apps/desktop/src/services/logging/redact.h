// Address texts made fit for a log line: user information, query and fragment are cut,
// since they may carry a password or an access token.
#pragma once

#include <string>
#include <string_view>

namespace orvix_desktop::logging {

// "https://user:pw@host/p?access_token=x#f" gives "https://***@host/p?…".
[[nodiscard]] std::string redact_address(std::string_view address);

}  // namespace orvix_desktop::logging
