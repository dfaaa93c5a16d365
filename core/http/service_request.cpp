/*
 * Assembles a service request and handles the parts that need checking or escaping: create() tests
 * the method name with is_http_token(), and encode_path_segment() lets an id go into a path
 * without adding separators to it.
 */
#include "core/http/service_request.h"

#include <algorithm>
#include <cctype>

namespace orvix_core::http {

bool is_http_token(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    // isalnum is undefined for negative values, which bytes from 0x80 up give where char is
    // signed.
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
  });
}

ServiceRequest ServiceRequest::create(ServiceTarget target, std::optional<std::string> token,
                                      std::string path, std::optional<Json> body,
                                      std::string_view method, bool retry, bool abort_on_drop) {
  ServiceRequest request{std::move(target), std::move(token), std::move(path), std::move(body)};
  // A rejected name leaves method at nullopt; the name itself is not kept.
  if (is_http_token(method)) request.method = std::string(method);
  request.retry = retry;
  request.abort_on_drop = abort_on_drop;
  return request;
}

std::string encode_path_segment(std::string_view id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // "." and ".." would be taken as dot segments and move the path.
  if (id == "." || id == "..") return id.size() == 1 ? "%2E" : "%2E%2E";
  std::string encoded;
  encoded.reserve(id.size());
  for (char c : id) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~') {
      encoded.push_back(c);
    } else {
      encoded.push_back('%');
      // The high half of the byte comes first: "/" is 0x2F and becomes %2F.
      encoded.push_back(kHex[u >> 4]);
      encoded.push_back(kHex[u & 0xF]);
    }
  }
  return encoded;
}

}  // namespace orvix_core::http
