/*
 * Decides on text alone, without opening a connection, which addresses a request may go to and
 * which saved sign-in an address belongs to. `split_url` cuts a URL into pieces, and the origin
 * and request checks judge those pieces with the host helpers. The origin check rewrites nothing:
 * it accepts only text already in the form a URL parser would give back, so two accepted origins
 * can be compared as text. The pieces are views into the caller's string, which must outlive them.
 */
#include "core/http/origins.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <optional>

namespace orvix_core::http {
namespace {

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool starts_with_icase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && iequals(text.substr(0, prefix.size()), prefix);
}

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A dotted quad written the way a URL parser writes it back: four decimal parts 0..255
// without leading zeros.
bool is_canonical_ipv4(std::string_view host) {
  int parts = 0;
  while (true) {
    const auto dot = host.find('.');
    const auto part = host.substr(0, dot);
    // An empty part, as in "1..2.3" or after a trailing dot, fails here. The limit of three digits
    // also keeps the value far inside an int, so the result of `from_chars` needs no check.
    if (!all_digits(part) || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return false;
    int value = 0;
    std::from_chars(part.data(), part.data() + part.size(), value);
    if (value > 255) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
  }
  return parts == 4;
}

// Parsers treat a host whose last label looks numeric as an IPv4 address and rewrite it.
bool last_label_is_numeric(std::string_view host) {
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  const auto dot = host.rfind('.');
  const auto last = dot == std::string_view::npos ? host : host.substr(dot + 1);
  if (all_digits(last)) return true;
  return starts_with_icase(last, "0x");
}

// Proves the form by a round trip: the address is parsed to bytes, printed again and compared.
// "[0:0:0:0:0:0:0:1]" prints as "::1" and is refused, while "[::1]" passes; letter case does not
// matter.
bool is_canonical_ipv6_literal(std::string_view bracketed) {
  if (bracketed.size() < 3 || bracketed.front() != '[' || bracketed.back() != ']') return false;
  const std::string inner(bracketed.substr(1, bracketed.size() - 2));
  if (inner.find('.') != std::string::npos) return false;
  std::array<unsigned char, 16> bytes{};
  if (inet_pton(AF_INET6, inner.c_str(), bytes.data()) != 1) return false;
  std::array<char, INET6_ADDRSTRLEN> back{};
  if (inet_ntop(AF_INET6, bytes.data(), back.data(), back.size()) == nullptr) return false;
  return iequals(inner, back.data());
}

bool is_plain_domain(std::string_view host) {
  if (host.empty()) return false;
  for (char c : host) {
    const auto u = static_cast<unsigned char>(c);
    if (!(std::isalnum(u) || c == '-' || c == '.' || c == '_')) return false;
  }
  if (last_label_is_numeric(host)) return is_canonical_ipv4(host);
  return true;
}

// Scheme, host and port text of an absolute URL of the form scheme://authority[/...].
struct UrlParts {
  std::string_view scheme;
  std::string_view host;
  std::string_view port;  // empty when absent
  bool has_port = false;
  bool has_userinfo = false;
  std::string_view rest;  // from the first "/", "?", "#" or "\" after the authority
};

std::optional<UrlParts> split_url(std::string_view url) {
  const auto sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0) return std::nullopt;
  UrlParts parts;
  parts.scheme = url.substr(0, sep);
  auto authority = url.substr(sep + 3);
  const auto end = authority.find_first_of("/?#\\");
  if (end != std::string_view::npos) {
    parts.rest = authority.substr(end);
    authority = authority.substr(0, end);
  }
  // The authority has been cut off by now, so an "@" in a path or query does not count as user
  // information.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    parts.has_userinfo = true;
    authority = authority.substr(at + 1);
  }
  const auto bracket = authority.rfind(']');
  const auto colon = authority.rfind(':');
  // A colon before the "]" belongs to the IPv6 address: "[::1]" has no port, "[::1]:8443" has one.
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    parts.has_port = true;
    parts.port = authority.substr(colon + 1);
    authority = authority.substr(0, colon);
  }
  parts.host = authority;
  return parts;
}

}  // namespace

std::string_view trim_trailing_slashes(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return text;
}

bool is_https_origin(std::string_view text) {
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7f) return false;  // blanks, controls and non-ASCII get rewritten
  }
  const auto parts = split_url(text);
  if (!parts || !iequals(parts->scheme, "https")) return false;
  if (parts->has_userinfo || !parts->rest.empty()) return false;
  if (parts->has_port) {
    const auto port = parts->port;
    if (!all_digits(port) || port.size() > 5 || (port.size() > 1 && port[0] == '0')) return false;
    int value = 0;
    std::from_chars(port.data(), port.data() + port.size(), value);
    if (value > 65535 || value == 443) return false;
  }
  if (!parts->host.empty() && parts->host.front() == '[') {
    return is_canonical_ipv6_literal(parts->host);
  }
  return is_plain_domain(parts->host);
}

bool is_loopback_host(std::string_view host) {
  if (iequals(host, "localhost")) return true;
  if (host == "[::1]") return true;
  // The prefix alone would let a name such as "127.example.com" pass as this machine, so the whole
  // quad must be valid too.
  return is_canonical_ipv4(host) && host.starts_with("127.");
}

bool is_allowed_service_url(std::string_view url) {
  const auto parts = split_url(url);
  if (!parts || parts->has_userinfo || parts->host.empty()) return false;
  if (iequals(parts->scheme, "https")) return true;
  return iequals(parts->scheme, "http") && is_loopback_host(parts->host);
}

std::string normalize_server_origin(std::string_view address) {
  const auto trimmed = trim_trailing_slashes(address);
  // The text up to the first blank. Reordering `kAliasOrigins` therefore changes the origin under
  // which sign-ins already saved are looked up.
  const auto canonical = kAliasOrigins.substr(0, kAliasOrigins.find(' '));
  if (trimmed == kDefaultPrimaryOrigin || trimmed == kDefaultReserveOrigin) {
    return std::string(canonical);
  }
  std::string_view aliases = kAliasOrigins;
  while (!aliases.empty()) {
    const auto start = aliases.find_first_not_of(" \t\n");
    if (start == std::string_view::npos) break;
    aliases.remove_prefix(start);
    const auto end = aliases.find_first_of(" \t\n");
    const auto item = trim_trailing_slashes(aliases.substr(0, end));
    if (trimmed == item) return std::string(canonical);
    if (end == std::string_view::npos) break;
    aliases.remove_prefix(end);
  }
  return std::string(address);
}

std::expected<FailoverPair, std::string> check_failover_origins(std::string_view server,
                                                                std::string_view reserve) {
  const auto primary = trim_trailing_slashes(server);
  const auto second = trim_trailing_slashes(reserve);
  if (!is_https_origin(primary) || !is_https_origin(second) || iequals(primary, second)) {
    return std::unexpected(std::string(kFailoverOriginsError));
  }
  return FailoverPair{std::string(primary), std::string(second)};
}

}  // namespace orvix_core::http
