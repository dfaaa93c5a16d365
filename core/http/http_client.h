// HttpClient: HTTPS requests over one libcurl multi handle.
//
//   auto client = HttpClient::create({.total_timeout = 15s});
//   auto answer = co_await (*client)->send({.method = "GET", .url = url});
//
// Each client runs its transfers on one thread of its own (named by the options) and keeps its
// own pool of connections, reused by every request through it. `send` may be awaited from any
// task; cancelling the awaiting task cancels the transfer. Redirects are followed here, not by
// libcurl, so that sensitive headers go only to the origin they were meant for: never to another
// origin and never over plain http. TLS verification is always on, against the system's trust
// store (platform/tls/trust_store.h: `SSL_CERT_FILE`, `CURL_CA_BUNDLE` and `SSL_CERT_DIR` where
// set); `ca_pem` replaces it (tests pass their own CA); there is no switch to skip verification.
//
// Ownership: shared; the thread stops when the last reference goes.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/http/transport_error.h"
#include "core/runtime/asio.h"

namespace orvix_core::http {

inline constexpr size_t kMaxAnswerBytes = 16 * 1024 * 1024;

struct Header {
  std::string name;
  std::string value;
  bool sensitive = false;  // dropped on a redirect to another origin
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<Header> headers;
  std::optional<std::string> body;
  // Replaces the client's total time-out for this request.
  std::optional<std::chrono::milliseconds> timeout;
  size_t max_answer_bytes = kMaxAnswerBytes;
};

struct HttpResponse {
  uint16_t status = 0;
  std::vector<Header> headers;  // of the last answer, in the order received
  std::string body;
  std::string url;  // the URL that gave this answer

  [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
};

enum class RedirectPolicy {
  Follow,      // up to `max_redirects`, sensitive headers kept only on the same https origin
  None,        // a 3xx answer is the answer
  SameOrigin,  // followed within the origin; a redirect elsewhere is the answer
};

struct HttpClientOptions {
  std::chrono::milliseconds total_timeout{std::chrono::seconds(15)};
  std::optional<std::chrono::milliseconds> connect_timeout;
  RedirectPolicy redirects = RedirectPolicy::Follow;
  int max_redirects = 10;
  std::string ca_pem;  // trust anchors in PEM; empty: the system's
  std::string thread_name = "orvix-http";
};

class CurlMulti;

class HttpClient {
 public:
  [[nodiscard]] static std::expected<std::shared_ptr<HttpClient>, std::string> create(
      HttpClientOptions options);
  ~HttpClient();

  const HttpClientOptions& options() const { return options_; }

  // One request with this client's redirect rule. A 3xx answer that is not followed comes back
  // as the answer.
  runtime::Awaitable<std::expected<HttpResponse, TransportError>> send(HttpRequest request);

  explicit HttpClient(HttpClientOptions options, std::unique_ptr<CurlMulti> multi);

 private:
  const HttpClientOptions options_;
  const std::unique_ptr<CurlMulti> multi_;
};

// The URL without user information, query and fragment: safe to put into error texts.
[[nodiscard]] std::string redact_url(std::string_view url);

}  // namespace orvix_core::http
