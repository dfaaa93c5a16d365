/*
 * Builds the host, port and two request targets of the signalling connection from a server
 * address, a token and the join options, and turns a refused join into one line of error text.
 * make_signal_url takes the address apart from left to right and returns at the first part that
 * fails, so a SignalUrl it returns has passed each check. It writes the token into the target
 * percent-encoded and ended by '&', and join_refusal_text relies on that form to find the token
 * again.
 */
#include "platform/livekit/signal_url.h"

#include <fmt/format.h>

#include <arpa/inet.h>
#include <algorithm>
#include <cctype>
#include <charconv>

namespace livekit {
namespace {

constexpr std::size_t kMaxUrlBytes = 2048;
constexpr std::size_t kMaxRefusalReason = 200;

// Drops a UTF-8 sequence cut short at the end of `text`.
void drop_cut_sequence(std::string& text) {
  std::size_t n = text.size();
  std::size_t back = 0;
  // Steps back over continuation bytes (10xxxxxx) to the lead byte, whose high bits tell how long
  // the sequence should be. For 'a' E2 82, back is 1 and E2 asks for 3 bytes, so only 'a' stays;
  // with AC added, back is 2 and the sequence is complete.
  while (back < 4 && back < n && (static_cast<unsigned char>(text[n - 1 - back]) & 0xC0) == 0x80) {
    ++back;
  }
  // Empty text, or up to four bytes that are all continuation bytes, has no lead byte to judge by
  // and stays as it is.
  if (back == n) return;
  const auto lead = static_cast<unsigned char>(text[n - 1 - back]);
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (length > back + 1) text.resize(n - 1 - back);
}

bool is_unreserved(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

std::string lower(std::string_view text) {
  std::string out(text);
  // The unsigned parameter matters: std::tolower is undefined for negative values, which a plain
  // char above 0x7F can have.
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (is_unreserved(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

bool is_loopback_host(std::string_view host) {
  std::string h = lower(host);
  // The dot belongs to the suffix, so "notlocalhost" does not pass. Names are compared as text,
  // without a lookup.
  if (h == "localhost" || h.ends_with(".localhost")) {
    return true;
  }
  in_addr v4{};
  if (inet_pton(AF_INET, h.c_str(), &v4) == 1) {
    return (ntohl(v4.s_addr) >> 24) == 127;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, h.c_str(), &v6) == 1) {
    return IN6_IS_ADDR_LOOPBACK(&v6);
  }
  return false;
}

std::string SignalUrl::log_text() const {
  std::string path = target.substr(0, target.find('?'));
  // A host with a colon gets its brackets back, so that the port stays distinct: "::1" prints as
  // [::1]:443.
  bool v6 = host.find(':') != std::string::npos;
  return std::string(tls ? "wss://" : "ws://") + (v6 ? "[" + host + "]" : host) + ":" + port + path;
}

Result<SignalUrl> make_signal_url(std::string_view server_url, std::string_view token,
                                  const JoinQuery& query) {
  if (server_url.size() > kMaxUrlBytes) {
    return make_error(ErrorKind::InvalidArgument, "media server address too long");
  }
  auto scheme_end = server_url.find("://");
  if (scheme_end == std::string_view::npos) {
    return make_error(ErrorKind::InvalidArgument, "media server address has no scheme");
  }
  std::string scheme = lower(server_url.substr(0, scheme_end));
  SignalUrl url;
  if (scheme == "wss" || scheme == "https") {
    url.tls = true;
  } else if (scheme == "ws" || scheme == "http") {
    url.tls = false;
  } else {
    return make_error(ErrorKind::InvalidArgument, "media server address must be ws or wss");
  }
  std::string_view rest = server_url.substr(scheme_end + 3);
  // The query and fragment go before the path is looked for, so a '/' inside them is not taken for
  // its start.
  rest = rest.substr(0, rest.find_first_of("?#"));
  auto path_start = rest.find('/');
  std::string_view authority = rest.substr(0, path_start);
  std::string path(path_start == std::string_view::npos ? "" : rest.substr(path_start));
  if (authority.find('@') != std::string_view::npos) {
    return make_error(ErrorKind::InvalidArgument, "media server address must not hold a user");
  }
  std::string_view port;
  if (authority.starts_with('[')) {
    auto close = authority.find(']');
    if (close == std::string_view::npos) {
      return make_error(ErrorKind::InvalidArgument, "media server address is malformed");
    }
    // "[::1]:7880" gives the host "::1" and leaves ":7880", of which the port is "7880".
    url.host = std::string(authority.substr(1, close - 1));
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') {
        return make_error(ErrorKind::InvalidArgument, "media server address is malformed");
      }
      port = after.substr(1);
    }
  } else {
    auto colon = authority.rfind(':');
    url.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) {
      port = authority.substr(colon + 1);
    }
  }
  if (url.host.empty()) {
    return make_error(ErrorKind::InvalidArgument, "media server address has no host");
  }
  if (!port.empty()) {
    int number = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
    // The number must use up the whole text: "80a" stops at 'a' and fails, and a number too large
    // for an int fails through ec.
    if (ec != std::errc{} || end != port.data() + port.size() || number < 1 || number > 65535) {
      return make_error(ErrorKind::InvalidArgument, "media server address has a bad port");
    }
    url.port = std::string(port);
  } else {
    url.port = url.tls ? "443" : "80";
  }
  // Needs both the scheme and the host, so it comes after them; http is held to the same rule as
  // ws.
  if (!url.tls && !is_loopback_host(url.host)) {
    return make_error(ErrorKind::InvalidArgument,
                      "unencrypted media server addresses are only allowed on this computer");
  }
  // Keeps the appended "/rtc" from doubling the slash: "/base/" becomes "/base/rtc", and "/" alone
  // becomes "/rtc".
  while (path.ends_with('/')) {
    path.pop_back();
  }
  if (path.find_first_of(" \r\n") != std::string::npos) {
    return make_error(ErrorKind::InvalidArgument, "media server address is malformed");
  }

  std::string target = "?access_token=" + percent_encode(token);
  target += query.auto_subscribe ? "&auto_subscribe=1" : "&auto_subscribe=0";
  target += query.adaptive_stream ? "&adaptive_stream=1" : "&adaptive_stream=0";
  target += "&sdk=" + percent_encode(query.sdk);
  target += "&version=" + percent_encode(query.version);
  target += "&protocol=" + std::to_string(query.protocol);
  // A reconnect reason set without resume_sid is not sent.
  if (query.resume_sid) {
    target += "&reconnect=1&sid=" + percent_encode(*query.resume_sid);
    if (query.reconnect_reason) {
      target += "&reconnect_reason=" + std::to_string(*query.reconnect_reason);
    }
  }
  url.target = path + "/rtc" + target;
  url.validate_target = path + "/rtc/validate" + target;
  return url;
}

std::string join_refusal_text(int status, std::string_view body, const SignalUrl& url) {
  std::string text = fmt::format("the media server refused the join (status {})", status);
  // The token as it travels in the query; the server may quote it back.
  std::string_view token;
  if (auto at = url.target.find("access_token="); at != std::string::npos) {
    // 13 is the length of "access_token=". The view points into url.target, so nothing is copied.
    token = std::string_view(url.target).substr(at + 13);
    token = token.substr(0, token.find('&'));
  }
  std::string reason;
  for (std::size_t i = 0; i < body.size() && reason.size() < kMaxRefusalReason; ++i) {
    // An empty token would match at each position, hence the first test. The jump is one short
    // because the loop's own ++i adds the last byte.
    if (!token.empty() && body.substr(i).starts_with(token)) {
      reason += "[token]";
      i += token.size() - 1;
      continue;
    }
    const auto c = static_cast<unsigned char>(body[i]);
    // Control characters (line breaks included) become spaces: one line, no forged log lines.
    reason += c < 0x20 || c == 0x7f ? ' ' : static_cast<char>(c);
  }
  // The length limit counts bytes and can split a character, so the torn end is removed before the
  // spaces are trimmed.
  drop_cut_sequence(reason);
  while (!reason.empty() && reason.back() == ' ') reason.pop_back();
  std::size_t first = reason.find_first_not_of(' ');
  if (first == std::string::npos) return text;
  return text + ": " + reason.substr(first);
}

}  // namespace livekit
