/*
 * Carries a provider request from address check to JSON answer or LlmError. Callers add the key
 * headers with add_provider_auth_headers first, since send_provider_request itself adds only the
 * content type; it then hands the request to the client's shared HttpClient and parses the body
 * whatever the status. Answers outside 200-299 are worded by provider_error and unanswered
 * requests by describe_connect_error, with provider and transport texts going through
 * redact_and_shorten_error. parse_api_address stands apart from that path and reduces a typed
 * address to its origin.
 */
#include "core/summarize/transport.h"

#include <algorithm>
#include <cctype>

#include "core/http/origins.h"
#include "core/text/white_space.h"

namespace orvix_core::summarize {
namespace {

std::optional<std::string> string_at(const Json& value, std::string_view key) {
  if (!value.is_object()) return std::nullopt;
  const auto it = value.find(key);
  if (it == value.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Tries the known error shapes in turn: error.message, the same inside the first element of an
// array, "error" as a plain string, then a top-level "message". {"error": "bad"} misses the first,
// because string_at finds no member in a string, and yields "bad" at the third.
std::optional<std::string> provider_message(const Json& body) {
  if (body.is_object()) {
    if (const auto it = body.find("error"); it != body.end()) {
      if (auto message = string_at(*it, "message")) return message;
    }
  }
  if (body.is_array() && !body.empty() && body[0].is_object()) {
    if (const auto it = body[0].find("error"); it != body[0].end()) {
      if (auto message = string_at(*it, "message")) return message;
    }
  }
  if (auto error = string_at(body, "error")) return error;
  return string_at(body, "message");
}

ProviderError provider_error(uint16_t status, const Json& body,
                             const ProviderConnection& connection) {
  ProviderError error;
  error.status = status;
  std::optional<std::string> message;
  if (auto found = provider_message(body)) message = redact_and_shorten_error(*found, connection);
  error.mentions_max_completion_tokens =
      message && message->find("max_completion_tokens") != std::string::npos;
  // 401, 402 and 429 show fixed sentences and drop the provider's own words, though
  // mentions_max_completion_tokens still reflects them.
  switch (status) {
    case 401:
      error.message = "the API key was refused";
      break;
    case 402:
      error.message = "the account is out of credit";
      break;
    case 403:
      error.message =
          message ? "not allowed: " + *message : "the API key was refused, or isn't allowed this";
      break;
    case 404:
      error.message =
          message ? "not found: " + *message : "not found: check the address and the model";
      break;
    case 429:
      error.message = "too many requests, or the account is out of credit";
      break;
    default:
      error.message = message ? *message : "the provider answered " + std::to_string(status);
  }
  if (body.is_object()) {
    if (const auto it = body.find("error"); it != body.end()) error.param = string_at(*it, "param");
  }
  return error;
}

bool is_plain_http(std::string_view url) {
  return url.size() >= 7 && std::equal(url.begin(), url.begin() + 7, "http://", [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

// Whether the address carries "user[:password]@" before its host.
bool has_user_info(std::string_view url) {
  const auto sep = url.find("://");
  if (sep == std::string_view::npos) return false;
  auto authority = url.substr(sep + 3);
  authority = authority.substr(0, authority.find_first_of("/?#\\"));
  return authority.find('@') != std::string_view::npos;
}

}  // namespace

std::string ProviderError::debug_string() const {
  // Going through Json and dump() puts the text in quotes and escapes quotes and line breaks,
  // which keeps the log entry on one line.
  std::string text = "Refused { words: " + Json(message).dump() +
                     ", status: " + std::to_string(status) + ", param: ";
  text += param ? "Some(" + Json(*param).dump() + ")" : "None";
  text += ", names_limit: ";
  text += mentions_max_completion_tokens ? "true" : "false";
  return text + " }";
}

std::expected<std::shared_ptr<ProviderClient>, std::string> ProviderClient::create(
    ProviderClientConfig config) {
  http::HttpClientOptions options;
  options.connect_timeout = config.connect_timeout;
  options.total_timeout = config.total_timeout;
  // Requests carry the key in their headers, so redirects are limited to the origin the key was
  // meant for.
  options.redirects = http::RedirectPolicy::SameOrigin;
  options.max_redirects = config.max_redirects;
  // Copied, not moved, because `config` goes whole into the client afterwards. Its listing_timeout
  // is not among these options; list_models reads it from there and sets it per request.
  options.ca_pem = config.ca_pem;
  auto http = http::HttpClient::create(std::move(options));
  if (!http) return std::unexpected(http.error());
  return std::make_shared<ProviderClient>(std::move(config), std::move(*http));
}

ProviderRequest& add_provider_auth_headers(ProviderRequest& request,
                                           const ProviderConnection& connection) {
  // An empty key counts as none, so a server that needs no key gets no header for it. The
  // Anthropic version header is sent either way.
  const bool has_key = connection.api_key && !connection.api_key->empty();
  if (connection.style == ApiStyle::Anthropic) {
    if (has_key) request.headers.push_back({"x-api-key", *connection.api_key, true});
    request.headers.push_back({"anthropic-version", std::string(kAnthropicVersion)});
  } else if (has_key) {
    request.headers.push_back({"Authorization", "Bearer " + *connection.api_key, true});
  }
  return request;
}

runtime::Awaitable<LlmResult<Json>> send_provider_request(ProviderClient& client,
                                                          ProviderRequest request,
                                                          const ProviderConnection& connection) {
  // A key goes over plain http only to this computer, and never beside a password in the address.
  // Other addresses that can't be sent to fail in the client as a builder error.
  if (!http::is_allowed_service_url(request.url)) {
    std::optional<std::string_view> why;
    if (has_user_info(request.url)) {
      why = "take the user name and password out of the address: ";
    } else if (is_plain_http(request.url)) {
      why = "use an https address (plain http only reaches this computer): ";
    }
    if (why) {
      co_return std::unexpected(LlmError(
          redact_and_shorten_error(std::string(*why) + http::redact_url(request.url), connection)));
    }
  }
  http::HttpRequest http;
  http.method = std::move(request.method);
  http.url = std::move(request.url);
  http.headers = std::move(request.headers);
  if (request.body) {
    http.headers.push_back({"Content-Type", "application/json"});
    http.body = request.body->dump();
  }
  http.timeout = request.timeout;
  // `connection` is a reference that is read again after this suspension, so the caller has to
  // keep it alive until the task ends. list_models does so by holding its own copy in its
  // coroutine frame.
  auto answer = co_await client.http().send(std::move(http));
  if (!answer) {
    co_return std::unexpected(
        LlmError(redact_and_shorten_error(describe_connect_error(answer.error()), connection)));
  }
  auto body = Json::parse(answer->body, nullptr, /*allow_exceptions=*/false);
  // A discarded value becomes plain null, in which member look-ups find nothing. A 502 with an
  // HTML page therefore ends as "the provider answered 502".
  if (body.is_discarded()) body = nullptr;
  if (answer->status >= 200 && answer->status <= 299) co_return body;
  co_return std::unexpected(LlmError(provider_error(answer->status, body, connection)));
}

std::string describe_connect_error(const http::TransportError& error) {
  using http::TransportKind;
  // The address appears only in the builder, redirect and general sentences. It may be long or
  // hold the key, so send_provider_request redacts and shortens the result.
  const std::string for_url = error.url.empty() ? "" : " for url (" + error.url + ")";
  switch (error.kind) {
    case TransportKind::Connect:
      return "can't connect: is the address right, and the server running?";
    case TransportKind::Timeout:
      return "no answer in time";
    case TransportKind::Builder:
      return "builder error" + for_url;
    case TransportKind::Redirect:
      return "error following redirect" + for_url;
    default:
      return "error sending request" + for_url;
  }
}

std::string redact_and_shorten_error(std::string_view text, const ProviderConnection& connection) {
  std::string result(text);
  // A shorter key could match pieces of ordinary words and riddle the message with ellipses.
  // Redaction has to come before the cut below, which could otherwise leave the first part of a
  // key that no longer matches.
  if (connection.api_key && connection.api_key->size() >= 4) {
    const std::string& key = *connection.api_key;
    for (size_t at = result.find(key); at != std::string::npos; at = result.find(key, at)) {
      result.replace(at, key.size(), "\u2026");
      // The ellipsis is three bytes in UTF-8; the search resumes behind it.
      at += 3;
    }
  }
  // Keep the first 300 characters (UTF-8 lead bytes count, continuation bytes do not).
  size_t characters = 0;
  for (size_t i = 0; i < result.size(); ++i) {
    // The 301st lead byte triggers the cut and is itself removed, so the text ends on a whole
    // character.
    if ((static_cast<unsigned char>(result[i]) & 0xC0) != 0x80 && characters++ == 300) {
      result.resize(i);
      break;
    }
  }
  return result;
}

const Json& json_member(const Json& value, std::string_view key) {
  // The function returns a reference, so a missing member needs an object that outlives the call.
  // In the other case the reference points into `value` and is valid only as long as that is.
  static const Json kNull;
  if (!value.is_object()) return kNull;
  const auto it = value.find(key);
  return it == value.end() ? kNull : *it;
}

std::optional<std::string> parse_api_address(std::string_view text) {
  text = orvix_core::text::trim_white_space(text);
  const auto sep = text.find("://");
  if (sep == std::string_view::npos || sep == 0) return std::nullopt;
  std::string scheme(text.substr(0, sep));
  if (!std::isalpha(static_cast<unsigned char>(scheme[0]))) return std::nullopt;
  for (char& c : scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
      return std::nullopt;
    }
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  auto authority = text.substr(sep + 3);
  authority = authority.substr(0, authority.find_first_of("/?#\\"));
  // The last "@" separates the host, since a password may contain one itself.
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view port;
  const auto bracket = authority.rfind(']');
  const auto colon = authority.rfind(':');
  // A colon inside brackets belongs to an IPv6 host. "[::1]:8080" has its last colon after the
  // bracket and gives port 8080; "[::1]" has no port.
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    port = authority.substr(colon + 1);
    authority = authority.substr(0, colon);
  }
  if (authority.empty()) return std::nullopt;
  // An empty port, as in "host:", passes and counts as none. The limit of five digits also keeps
  // std::stoi below from overflowing.
  if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
      port.size() > 5) {
    return std::nullopt;
  }
  static constexpr std::pair<std::string_view, int> kDefaults[] = {
      {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}, {"ftp", 21}};
  const auto* known = std::find_if(std::begin(kDefaults), std::end(kDefaults),
                                   [&](const auto& entry) { return entry.first == scheme; });
  // Reached only after the host and port checks, so an unknown scheme without a host gives nothing
  // instead of "null".
  if (known == std::end(kDefaults)) return "null";
  std::string host(authority);
  std::transform(host.begin(), host.end(), host.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  std::string origin = scheme + "://" + host;
  if (!port.empty()) {
    const int number = std::stoi(std::string(port));
    if (number > 65535) return std::nullopt;
    if (number != known->second) origin += ":" + std::to_string(number);
  }
  return origin;
}

}  // namespace orvix_core::summarize
