// TestServer: an HTTPS (or plain HTTP) server on 127.0.0.1 inside the test process, for the
// service client and every later client of HTTP services. Each path answers from a script
// (status, headers, body, delay, reset, hang, chunked, cut); every request is recorded as received,
// headers in their order. Unscripted paths answer 404 with an empty body.
//
// Owned by the test; runs on one thread of its own. Stopping (or destroying) it closes the
// listener and every connection, so later connections to its port are refused.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/http/testing/test_certificates.h"

namespace orvix_core::http::testing {

struct TestAnswer {
  uint16_t status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds delay{0};  // before the answer
  bool reset = false;                  // close the connection instead of answering
  bool hang = false;                   // never answer
  bool chunked = false;                // no declared length
  bool cut = false;  // declare the whole body, send the head and half of it, then close

  static TestAnswer json(uint16_t status, std::string body);
  static TestAnswer redirect(uint16_t status, std::string location);
};

struct RecordedRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
  [[nodiscard]] std::string path() const;  // target without its query
};

class TestServer {
 public:
  enum class Scheme { Https, Http };

  explicit TestServer(Scheme scheme = Scheme::Https,
                      const TestCertificates& certificates = test_certificates());
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  [[nodiscard]] uint16_t port() const { return port_; }
  // "https://127.0.0.1:PORT" (or http://).
  [[nodiscard]] std::string origin() const;

  // Every request to `path` gets `answer`.
  void answer(std::string path, TestAnswer answer);
  // Requests to `path` get these in turn; the last one repeats.
  void answer_sequence(std::string path, std::vector<TestAnswer> answers);

  [[nodiscard]] std::vector<RecordedRequest> requests() const;
  [[nodiscard]] size_t count(std::string_view path) const;
  void clear_requests();

  void stop();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  uint16_t port_ = 0;
};

// A loopback port that nothing listens on: connections to it are refused.
[[nodiscard]] uint16_t unused_port();

}  // namespace orvix_core::http::testing
