// A scripted signalling server on 127.0.0.1 for tests: accepts WebSocket
// joins on /rtc and runs the test's script for each, or refuses joins with an
// HTTP status. Runs on the test's io_context.
#pragma once

#include "platform/livekit/proto/livekit_signal.pb.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace livekit::test {

class ServerSession {
 public:
  virtual ~ServerSession() = default;
  [[nodiscard]] virtual const std::string& target() const = 0;
  virtual boost::asio::awaitable<void> send(const proto::SignalResponse& response) = 0;
  virtual boost::asio::awaitable<void> send_bytes(std::string bytes, bool binary) = 0;
  // The client's next request; std::nullopt once the client has closed.
  virtual boost::asio::awaitable<std::optional<proto::SignalRequest>> read() = 0;
  virtual boost::asio::awaitable<void> close() = 0;
};

// A certificate and key in PEM form for a TLS server.
struct TlsIdentity {
  std::string certificate_pem;
  std::string key_pem;
};

// A self-signed certificate for 127.0.0.1 (and nothing else), made now.
[[nodiscard]] TlsIdentity make_loopback_identity();

class LoopbackSignalServer {
 public:
  using Script = std::function<boost::asio::awaitable<void>(ServerSession&)>;

  // With `tls`, the server speaks wss:// with that identity.
  LoopbackSignalServer(boost::asio::io_context& io, Script script,
                       std::optional<TlsIdentity> tls = std::nullopt);
  ~LoopbackSignalServer();

  // ws://127.0.0.1:<port>, or wss:// with TLS
  [[nodiscard]] std::string url() const;
  [[nodiscard]] uint16_t port() const;
  // Answers every later join with this status and body instead of the upgrade.
  void refuse_with(int status, std::string body);
  // The request targets of every join, in order.
  [[nodiscard]] std::vector<std::string> targets() const;
  // The targets of every GET of /rtc/validate (answered with the refusal, or 200), in order.
  [[nodiscard]] std::vector<std::string> validations() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace livekit::test
