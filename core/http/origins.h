// Service origin texts: the built-in origins of the service, trailing-"/" trimming, the bare
// HTTPS origin test used for the failover pair, the plain-HTTP-on-loopback rule, and the alias
// mapping that gives every name of the service one saved sign-in.
//
// Pure functions on text; callable from any thread.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace orvix_core::http {

// The deployment of the service. The primary is the default `--server` and `--web`; the reserve
// is the default second origin of the failover pair.
inline constexpr std::string_view kDefaultPrimaryOrigin = "https://api.orvix.app";
inline constexpr std::string_view kDefaultReserveOrigin = "https://api.orvix.io";
// Origins of the service under its earlier name, separated by one blank. The first one is the
// canonical origin under which the sign-in is saved.
inline constexpr std::string_view kAliasOrigins = "https://yantcall.app https://yantcall.net";

inline constexpr std::string_view kFailoverOriginsError =
    "Failover requires two distinct HTTPS origins.";

// The text with every trailing "/" removed (all of them, not just one).
[[nodiscard]] std::string_view trim_trailing_slashes(std::string_view text);

// True when `text` is exactly a bare HTTPS origin as a URL parser would write it again:
// "https://" + host, and ":port" only for a port other than 443; no user, path, query or
// fragment, no surrounding blanks. Letter case is ignored. Callers trim trailing "/" first.
[[nodiscard]] bool is_https_origin(std::string_view text);

// True for hosts that name this machine: "localhost", 127.0.0.0/8 and [::1].
[[nodiscard]] bool is_loopback_host(std::string_view host);

// True when a request may be sent to `url`: any https URL, and http only to a loopback host.
// Other schemes, and URLs with user information, are refused.
[[nodiscard]] bool is_allowed_service_url(std::string_view url);

// The canonical origin for the built-in origins and their aliases (trailing "/" ignored, letter
// case significant); any other address comes back unchanged, trailing "/" included.
[[nodiscard]] std::string normalize_server_origin(std::string_view address);

struct FailoverPair {
  std::string primary;
  std::string reserve;
};

// Trims both origins and checks that each is a bare HTTPS origin and that they differ ignoring
// ASCII case. The error is `kFailoverOriginsError`.
[[nodiscard]] std::expected<FailoverPair, std::string> check_failover_origins(
    std::string_view server, std::string_view reserve);

}  // namespace orvix_core::http
