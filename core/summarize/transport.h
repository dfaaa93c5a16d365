// Provider transport: the one HTTP client of every language-model request (summaries, the
// "Test" probe, model listings), the key headers, sending a built request and reading its JSON
// answer, and turning every failure into one short sentence that never holds the API key.
//
// Requests run as tasks on the "orvix-http" runtime (http/http_runtime.h) and share the client's
// connection pool. The desktop's App makes its client on first use; tests make their own with
// shorter time-outs and their own trust anchors.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/http/http_client.h"
#include "core/http/http_runtime.h"
#include "core/runtime/asio.h"
#include "core/runtime/task.h"
#include "core/runtime/work.h"
#include "core/summarize/catalogue.h"

namespace orvix_core::summarize {

using Json = nlohmann::ordered_json;

inline constexpr std::string_view kAnthropicVersion = "2026-10-21";

// What one provider request needs; each request task owns its copy.
struct ProviderConnection {
  std::string base_url;  // paths are appended to it unchanged
  std::string model;
  std::optional<std::string> api_key;  // absent or empty: no key header
  std::optional<std::string> effort;
  ApiStyle style = ApiStyle::OpenAiCompatible;
};

// A provider's answer outside 200-299.
struct ProviderError {
  std::string message;  // the text shown
  uint16_t status = 0;
  std::optional<std::string> param;  // the body's error.param
  bool mentions_max_completion_tokens = false;

  // For logs and test failures: `Refused { words: "…", status: 400, param: None, names_limit:
  // false }`. The text shown to the user is `message` alone.
  [[nodiscard]] std::string debug_string() const;
};

class LlmError {
 public:
  LlmError(std::string text) : value_(std::move(text)) {}      // NOLINT: implicit
  LlmError(ProviderError error) : value_(std::move(error)) {}  // NOLINT: implicit

  [[nodiscard]] const std::string& text() const {
    if (const auto* provider = std::get_if<ProviderError>(&value_)) return provider->message;
    return std::get<std::string>(value_);
  }
  [[nodiscard]] const ProviderError* provider_error() const {
    return std::get_if<ProviderError>(&value_);
  }

 private:
  std::variant<std::string, ProviderError> value_;
};

template <class T>
using LlmResult = std::expected<T, LlmError>;

struct ProviderClientConfig {
  std::chrono::milliseconds connect_timeout{std::chrono::seconds(10)};
  std::chrono::milliseconds total_timeout{std::chrono::seconds(600)};
  std::chrono::milliseconds listing_timeout{std::chrono::seconds(20)};
  int max_redirects = 5;
  std::string ca_pem;  // trust anchors in PEM; empty: the system's
};

// The shared client of provider requests. Thread-safe; shared by every request.
class ProviderClient {
 public:
  [[nodiscard]] static std::expected<std::shared_ptr<ProviderClient>, std::string> create(
      ProviderClientConfig config);

  http::HttpClient& http() const { return *http_; }
  const ProviderClientConfig& config() const { return config_; }

  ProviderClient(ProviderClientConfig config, std::shared_ptr<http::HttpClient> http)
      : config_(std::move(config)), http_(std::move(http)) {}

 private:
  const ProviderClientConfig config_;
  const std::shared_ptr<http::HttpClient> http_;
};

struct ProviderRequest {
  std::string method = "GET";
  std::string url;
  std::vector<http::Header> headers;
  std::optional<Json> body;
  std::optional<std::chrono::milliseconds> timeout;
};

// Adds the key headers of the connection's style.
ProviderRequest& add_provider_auth_headers(ProviderRequest& request,
                                           const ProviderConnection& connection);

// Sends `request` and gives the answer's JSON value (null for a 2xx body that is not JSON), a
// ProviderError, or the text of a request that got no answer.
runtime::Awaitable<LlmResult<Json>> send_provider_request(ProviderClient& client,
                                                          ProviderRequest request,
                                                          const ProviderConnection& connection);

// The value under `key` of a JSON object; null when `value` is not an object or has no such key.
[[nodiscard]] const Json& json_member(const Json& value, std::string_view key);

// The sentence for a request that got no HTTP answer.
[[nodiscard]] std::string describe_connect_error(const http::TransportError& error);

// `text` with every occurrence of the key (4 bytes or longer) replaced by "…", cut to 300
// characters.
[[nodiscard]] std::string redact_and_shorten_error(std::string_view text,
                                                   const ProviderConnection& connection);

// The origin of a base address ("https://host[:port]"), "null" for schemes without one, or
// nothing when it does not parse or has no host.
[[nodiscard]] std::optional<std::string> parse_api_address(std::string_view text);

namespace detail {
// Keeps `make` (and what it captured) and the client in the task's own frame for as long as the
// task runs.
template <class T, class MakeRequest>
runtime::Awaitable<LlmResult<T>> run_made_request(MakeRequest make,
                                                  std::shared_ptr<ProviderClient> client) {
  co_return co_await make(*client);
}
}  // namespace detail

// `make(client)` (a chat request, a listing, a probe) as work on `http`'s runtime with `client`
// (or its creation error), for a caller outside that runtime (a main-thread task awaits it with
// kit::await_on). Aborting the work abandons the request.
template <class T, class MakeRequest>
[[nodiscard]] runtime::Work<LlmResult<T>> provider_request_work(
    http::HttpRuntime& http,
    const std::expected<std::shared_ptr<ProviderClient>, std::string>& client, MakeRequest make) {
  const auto& started = http.runtime();
  if (!started)
    return runtime::Work<LlmResult<T>>::ready(std::unexpected(LlmError(started.error())));
  if (!client) return runtime::Work<LlmResult<T>>::ready(std::unexpected(LlmError(client.error())));
  return runtime::work_on((*started)->executor(),
                          detail::run_made_request<T>(std::move(make), *client),
                          [](runtime::TaskResult<LlmResult<T>> result) -> LlmResult<T> {
                            if (!result) return std::unexpected(LlmError(result.error().text));
                            return std::move(*result);
                          });
}

}  // namespace orvix_core::summarize
