#pragma once

// `DownloadTransport` over libcurl's easy interface, for a download's own worker thread.
//
// Connection time-out 15 s; a transfer that receives nothing for 30 s times out; no overall
// time-out; at most 10 redirects. Only https:// is accepted, and plain http:// for loopback
// addresses (local servers and tests); redirects obey the same rule. TLS verification stays
// on. One object per thread; each `get` makes a new connection.

#include "core/models/download_transport.h"

namespace orvix_core::models {

class CurlDownloadTransport final : public DownloadTransport {
 public:
  [[nodiscard]] std::optional<TransportError> get(const DownloadRequest& request,
                                                  ResponseSink& sink) override;
};

// True when `url` is https://, or http:// to 127.0.0.0/8, [::1] or localhost.
[[nodiscard]] bool download_url_allowed(std::string_view url);

}  // namespace orvix_core::models
