// The signalling session with the media server: one WebSocket to `/rtc`, one
// protobuf message per binary frame, the keepalive pings, and leave.
//
// Usage:
//   auto opened = co_await SignalClient::connect(url, token, options);
//   // opened->first is the server's `join` (or `reconnect` when resuming)
//   opened->client->send(request);
//   while (auto m = co_await opened->client->messages()->next()) { ... }  // ends with SignalClosed
//   co_await opened->client->leave(DisconnectReason::ClientInitiated);
//
// Runs on its own strand over the caller's executor. send(), abort() and
// messages() may be called from any thread. The client keeps itself alive
// while its socket is open: end it with leave() or abort() before dropping it.
// Pings and pongs stay inside; every other server message is passed on in
// order. Unreadable frames are logged and skipped; a frame over
// kMaxSignalFrameBytes ends the connection.
//
// (Coroutines here are member or free functions, never capturing lambdas:
// g++ 12 mishandles the captures of lambda coroutines handed to co_spawn. A
// spawned member coroutine takes its owner as a parameter, so the frame holds
// it from the start: co_spawn runs the body only later.)
#pragma once

#include "platform/livekit/async_queue.h"
#include "platform/livekit/error.h"
#include "platform/livekit/proto/livekit_signal.pb.h"
#include "platform/livekit/signal_url.h"
#include "platform/livekit/types.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>
#include <variant>

namespace livekit {

class SignalSocket;

struct SignalOptions {
  JoinQuery query;
  // Connecting, handshakes and the wait for the server's first message.
  std::chrono::milliseconds connect_timeout{10000};
  // How long one of the server's seconds (ping interval and time-out) lasts;
  // tests shorten it.
  std::chrono::milliseconds protocol_second{1000};
  // Ping interval and time-out in the server's seconds, for a resume (whose
  // answer carries none); a join uses the values of the join response.
  int resume_ping_interval = 0;
  int resume_ping_timeout = 0;
  // Called (on the caller's executor) once the server has taken the connection
  // and before its first message is awaited: a join starts what can go on
  // while the server answers.
  std::function<void()> on_accepted;
};

// The end of a signalling connection and why.
struct SignalClosed {
  Error error;
};

using SignalMessage = std::variant<proto::SignalResponse, SignalClosed>;
using SignalMessages = AsyncQueue<SignalMessage>;
inline constexpr std::size_t kMaxQueuedSignalMessages = 4096;

class SignalClient : public std::enable_shared_from_this<SignalClient> {
 public:
  struct Opened {
    std::shared_ptr<SignalClient> client;
    proto::SignalResponse first;  // join, or reconnect when resuming
  };

  // Opens the socket and waits for the server's first message. A refused
  // join fails with ErrorKind::Refused and the HTTP status; a `leave` instead
  // of the join fails with ErrorKind::Refused and the reason's name.
  [[nodiscard]] static boost::asio::awaitable<Result<Opened>> connect(std::string_view server_url,
                                                                      std::string_view token,
                                                                      SignalOptions options);

  ~SignalClient();

  // The server's messages after the first, ending with SignalClosed.
  [[nodiscard]] std::shared_ptr<SignalMessages> messages() const { return messages_; }
  // Queues a request; requests go out in the order of the calls.
  void send(proto::SignalRequest request);
  // Sends `leave` (action DISCONNECT) after what is queued, then closes the
  // socket. Returns once closed. Does nothing when already closed.
  boost::asio::awaitable<void> leave(DisconnectReason reason);
  // Drops the connection without a leave (the server keeps the session for a
  // resume).
  void abort();
  // The last round trip measured by the pings.
  [[nodiscard]] std::chrono::milliseconds rtt() const;

  struct State;

 private:
  explicit SignalClient(std::unique_ptr<State> state);

  boost::asio::awaitable<void> read_loop(std::shared_ptr<SignalClient> self);
  boost::asio::awaitable<void> ping_loop(std::shared_ptr<SignalClient> self,
                                         std::chrono::milliseconds interval,
                                         std::chrono::milliseconds timeout);
  boost::asio::awaitable<void> write_loop(std::shared_ptr<SignalClient> self);
  boost::asio::awaitable<void> leave_on_strand(std::shared_ptr<SignalClient> self,
                                               DisconnectReason reason);
  boost::asio::awaitable<void> abort_on_strand(std::shared_ptr<SignalClient> self);
  void finish(Error error);

  std::unique_ptr<State> state_;
  std::shared_ptr<SignalMessages> messages_;
};

}  // namespace livekit
