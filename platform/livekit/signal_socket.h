// The signalling WebSocket itself: binary frames in and out, over TLS (with
// certificate and host-name checks) or plain TCP for loopback.
//
// The only place that includes Boost.Beast. A socket belongs to one strand:
// open it there, and call everything there. At most one read and one write may
// be outstanding at a time; close() waits for no write.
#pragma once

#include "platform/livekit/error.h"
#include "platform/livekit/signal_url.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace livekit {

// The largest signalling frame we accept (a join with many participants or a
// long SDP stays far below).
inline constexpr std::size_t kMaxSignalFrameBytes = 1024 * 1024;

class SignalSocket {
 public:
  virtual ~SignalSocket() = default;
  // The next binary message; text frames are logged and skipped. A frame over
  // kMaxSignalFrameBytes fails with ErrorKind::Protocol and ends the socket.
  [[nodiscard]] virtual boost::asio::awaitable<Result<std::string>> read() = 0;
  [[nodiscard]] virtual boost::asio::awaitable<Result<void>> write(std::string bytes) = 0;
  // Sends a close frame and waits briefly for the server's.
  virtual boost::asio::awaitable<void> close() = 0;
  // Drops the connection at once; outstanding operations fail.
  virtual void abort() = 0;
};

// Connects, does the TLS and WebSocket handshakes within `timeout`, and
// returns the open socket. A server that answers the upgrade with an HTTP
// status fails with ErrorKind::Refused and that status.
[[nodiscard]] boost::asio::awaitable<Result<std::unique_ptr<SignalSocket>>> open_signal_socket(
    boost::asio::any_io_executor executor, const SignalUrl& url, std::chrono::milliseconds timeout);

}  // namespace livekit
