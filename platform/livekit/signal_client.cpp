/*
 * Opens the signalling socket, checks the server's first answer, then runs the connection as
 * coroutines on one strand that share State. connect() starts the reader and the pinger once the
 * answer is accepted; a writer is spawned when something enters the outbox and none is running,
 * and it goes away when the outbox is empty. A failed read or write, a silent server, leave() and
 * abort() all end in finish(), which stops the loops and puts SignalClosed last in the message
 * queue. Callers on other threads reach State by posting to the strand, except for the atomic
 * round-trip time.
 */
#include "platform/livekit/signal_client.h"

#include "platform/livekit/log.h"
#include "platform/livekit/signal_socket.h"
#include "platform/sequence/run_on.h"

#include <fmt/format.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <deque>
#include <utility>

namespace livekit {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

struct SignalClient::State {
  State(asio::strand<asio::any_io_executor> strand_in, std::unique_ptr<SignalSocket> socket_in,
        SignalOptions options_in)
      : strand(std::move(strand_in)),
        socket(std::move(socket_in)),
        options(std::move(options_in)) {}

  // Declared first because ping_timer and writer_idle are built from it, and members are
  // initialised in declaration order.
  asio::strand<asio::any_io_executor> strand;
  std::unique_ptr<SignalSocket> socket;
  SignalOptions options;
  // Everything below runs on `strand`.
  asio::steady_timer ping_timer{strand};
  WakeSignal writer_idle{strand};
  std::deque<std::string> outbox;
  // True while a write_loop is draining the outbox, so that two writes never overlap on the
  // socket.
  bool writing = false;
  bool finished = false;
  // Set by a leave before it closes the socket; finish() prefers it to the error it is given.
  std::optional<Error> close_reason;
  Clock::time_point last_received = Clock::now();
  std::atomic<int64_t> rtt_ms{0};
  std::size_t unreadable = 0;
};

namespace {

// Wall-clock time, as it travels in the pings; time-outs are measured with the steady Clock
// instead, which clock adjustments don't move.
int64_t wall_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

Result<proto::SignalResponse> parse_response(const std::string& bytes) {
  proto::SignalResponse response;
  if (!response.ParseFromString(bytes)) {
    return make_error(ErrorKind::Protocol, "the media server sent an unreadable message");
  }
  return response;
}

// Reads the first message, giving up after `timeout`.
asio::awaitable<Result<std::string>> read_with_timeout(SignalSocket& socket,
                                                       std::chrono::milliseconds timeout) {
  auto executor = co_await asio::this_coro::executor;
  auto timed_out = std::make_shared<bool>(false);
  asio::steady_timer timer(executor, timeout);
  // On expiry the abort is what ends the pending read. The flag tells that failure from a socket
  // error of its own, and is shared because the handler may run after this coroutine has returned.
  timer.async_wait([timed_out, &socket](boost::system::error_code ec) {
    if (!ec) {
      *timed_out = true;
      socket.abort();
    }
  });
  auto bytes = co_await socket.read();
  timer.cancel();
  if (!bytes && *timed_out) {
    co_return make_error(ErrorKind::Timeout, "the media server did not answer the join in time");
  }
  co_return bytes;
}

}  // namespace

SignalClient::SignalClient(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Defined here because deleting State and its SignalSocket needs their complete types, which the
// header only declares.
SignalClient::~SignalClient() = default;

asio::awaitable<Result<SignalClient::Opened>> SignalClient::connect(std::string_view server_url,
                                                                    std::string_view token,
                                                                    SignalOptions options) {
  auto url = make_signal_url(server_url, token, options.query);
  if (!url) {
    co_return std::unexpected(url.error());
  }
  auto caller = co_await asio::this_coro::executor;
  auto strand = asio::make_strand(caller);
  log()->info("connecting to {}", url->log_text());

  auto socket = co_await asio::co_spawn(
      strand, open_signal_socket(strand, *url, options.connect_timeout), asio::use_awaitable);
  if (!socket) {
    co_return std::unexpected(socket.error());
  }
  // Taken out of the options before they are copied into State, so the callback runs at most once
  // and the client doesn't keep captures that may refer to the caller's locals.
  if (auto accepted = std::exchange(options.on_accepted, nullptr)) {
    accepted();
  }

  auto state = std::make_unique<State>(strand, std::move(*socket), options);
  std::shared_ptr<SignalClient> client(new SignalClient(std::move(state)));
  client->messages_ = std::make_shared<SignalMessages>(caller, kMaxQueuedSignalMessages);
  State& s = *client->state_;

  auto first_bytes = co_await asio::co_spawn(
      strand, read_with_timeout(*s.socket, options.connect_timeout), asio::use_awaitable);
  auto first = first_bytes ? parse_response(*first_bytes)
                           : Result<proto::SignalResponse>(std::unexpected(first_bytes.error()));
  int ping_interval = options.resume_ping_interval;
  int ping_timeout = options.resume_ping_timeout;
  std::optional<Error> refused;
  if (!first) {
    refused = first.error();
  } else if (first->has_leave()) {
    auto reason = disconnect_reason_from_wire(first->leave().reason());
    refused = Error{
        ErrorKind::Refused,
        fmt::format("the media server turned the join down ({})", disconnect_reason_name(reason)),
        std::nullopt};
    // Only a DISCONNECT carries its reason on. Without leave_reason, SignalRoom::recover() treats
    // a failed resume as one that a fresh join may still repair.
    if (first->leave().action() == proto::LeaveRequest::DISCONNECT) {
      refused->leave_reason = reason;
    }
  } else if (options.query.resume_sid ? !first->has_reconnect() : !first->has_join()) {
    refused = Error{ErrorKind::Protocol, "the media server did not answer the join", std::nullopt};
  } else if (first->has_join()) {
    ping_interval = first->join().ping_interval();
    ping_timeout = first->join().ping_timeout();
  }
  if (refused) {
    co_await asio::co_spawn(strand, client->abort_on_strand(client), asio::use_awaitable);
    co_return std::unexpected(*refused);
  }

  // Bound the server's numbers: a day between pings is plenty.
  constexpr int kMaxSeconds = 24 * 3600;
  // Negative values become 0, which turns the pings or the time-out off. With a protocol_second of
  // 1000 ms, an interval of 10 gives 10000 ms and one of 100000 is cut to 86400 seconds.
  auto interval = options.protocol_second * std::clamp(ping_interval, 0, kMaxSeconds);
  auto timeout = options.protocol_second * std::clamp(ping_timeout, 0, kMaxSeconds);
  asio::co_spawn(strand, client->read_loop(client), asio::detached);
  asio::co_spawn(strand, client->ping_loop(client, interval, timeout), asio::detached);
  Opened opened;
  opened.client = std::move(client);
  opened.first = std::move(*first);
  co_return opened;
}

asio::awaitable<void> SignalClient::read_loop([[maybe_unused]] std::shared_ptr<SignalClient> self) {
  ORVIX_DCHECK_RUN_ON(state_->strand);
  State& s = *state_;
  for (;;) {
    auto bytes = co_await s.socket->read();
    // finish() may have run during the read; what arrived since then is dropped, as the queue has
    // already been closed.
    if (s.finished) {
      co_return;
    }
    if (!bytes) {
      finish(bytes.error());
      co_return;
    }
    // Counted before parsing: even an unreadable frame shows that the server is alive.
    s.last_received = Clock::now();
    auto response = parse_response(*bytes);
    if (!response) {
      ++s.unreadable;
      log()->warn("signalling: unreadable message of {} bytes skipped", bytes->size());
      continue;
    }
    if (response->has_pong_resp()) {
      // The server echoes our own send time, so no clock comparison between machines is involved.
      // A ping stamped 1000 and answered at 1040 gives 40 ms; if our wall clock was set back
      // meanwhile, the negative result becomes 0.
      s.rtt_ms = std::max<int64_t>(0, wall_ms() - response->pong_resp().last_ping_timestamp());
      continue;
    }
    if (response->has_pong()) {
      continue;
    }
    messages_->push(std::move(*response));
  }
}

asio::awaitable<void> SignalClient::ping_loop([[maybe_unused]] std::shared_ptr<SignalClient> self,
                                              std::chrono::milliseconds interval,
                                              std::chrono::milliseconds timeout) {
  ORVIX_DCHECK_RUN_ON(state_->strand);
  // Without an interval the whole loop ends, so the time-out isn't watched either.
  if (interval.count() <= 0) {
    co_return;
  }
  State& s = *state_;
  auto next_ping = Clock::now() + interval;
  for (;;) {
    auto wake = next_ping;
    if (timeout.count() > 0) {
      // Wakes for whichever is due first. With interval 10 s, time-out 15 s and nothing received
      // since 0 s, it pings at 10 s and gives up at 15 s. Had a frame come at 12 s, the wake at 15
      // s would do nothing and the next would be min(20, 27) = 20 s.
      wake = std::min(wake, s.last_received + timeout);
    }
    s.ping_timer.expires_at(wake);
    boost::system::error_code ec;
    // Redirecting the error keeps the cancel in finish() from throwing here; the finished check
    // below ends the loop.
    co_await s.ping_timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    if (s.finished) {
      co_return;
    }
    auto now = Clock::now();
    if (timeout.count() > 0 && now - s.last_received >= timeout) {
      log()->warn("signalling: no answer from the media server for {} ms", timeout.count());
      finish(Error{ErrorKind::Timeout, "the media server stopped answering", std::nullopt});
      co_return;
    }
    if (now >= next_ping) {
      proto::SignalRequest ping;
      ping.mutable_ping_req()->set_timestamp(wall_ms());
      ping.mutable_ping_req()->set_rtt(s.rtt_ms);
      s.outbox.push_back(ping.SerializeAsString());
      if (!s.writing) {
        asio::co_spawn(s.strand, write_loop(self), asio::detached);
      }
      next_ping = now + interval;
    }
  }
}

asio::awaitable<void> SignalClient::write_loop(
    [[maybe_unused]] std::shared_ptr<SignalClient> self) {
  ORVIX_DCHECK_RUN_ON(state_->strand);
  State& s = *state_;
  // Two sends can each spawn a writer before the first one starts, since co_spawn doesn't set
  // `writing`. The later one leaves here.
  if (s.writing) {
    co_return;
  }
  s.writing = true;
  while (!s.outbox.empty() && !s.finished) {
    std::string bytes = std::move(s.outbox.front());
    s.outbox.pop_front();
    auto written = co_await s.socket->write(std::move(bytes));
    if (!written) {
      // finish() sets `finished`, which ends the loop; requests still queued stay unsent.
      finish(written.error());
    }
  }
  s.writing = false;
  s.writer_idle.notify();
}

void SignalClient::send(proto::SignalRequest request) {
  // Serialised before posting, so only finished bytes cross to the strand, and the captured
  // pointer keeps the client alive until the handler has run.
  asio::post(state_->strand, [self = shared_from_this(), bytes = request.SerializeAsString()] {
    State& s = *self->state_;
    if (s.finished) {
      return;
    }
    s.outbox.push_back(bytes);
    if (!s.writing) {
      asio::co_spawn(s.strand, self->write_loop(self), asio::detached);
    }
  });
}

asio::awaitable<void> SignalClient::leave(DisconnectReason reason) {
  co_await asio::co_spawn(state_->strand, leave_on_strand(shared_from_this(), reason),
                          asio::use_awaitable);
}

asio::awaitable<void> SignalClient::leave_on_strand(
    [[maybe_unused]] std::shared_ptr<SignalClient> self, DisconnectReason reason) {
  ORVIX_DCHECK_RUN_ON(state_->strand);
  State& s = *state_;
  if (s.finished) {
    co_return;
  }
  proto::SignalRequest leave;
  leave.mutable_leave()->set_reason(static_cast<proto::DisconnectReason>(reason));
  leave.mutable_leave()->set_action(proto::LeaveRequest::DISCONNECT);
  s.outbox.push_back(leave.SerializeAsString());
  if (!s.writing) {
    asio::co_spawn(s.strand, write_loop(self), asio::detached);
  }
  // Both conditions are needed: a spawned writer that hasn't started leaves `writing` false with
  // the outbox still filled. finish() notifies too, so a connection that breaks doesn't leave this
  // waiting.
  while ((s.writing || !s.outbox.empty()) && !s.finished) {
    co_await s.writer_idle.wait();
  }
  if (s.finished) {
    co_return;
  }
  // Closing may make the reader fail and call finish() first; with the reason already set,
  // SignalClosed still says that we left.
  s.close_reason = Error{ErrorKind::Closed, "left the room", std::nullopt};
  co_await s.socket->close();
  finish(*s.close_reason);
}

// For a client that connect() turns down: no loop is running and nobody has its queue yet, so the
// socket is dropped without finish() or SignalClosed.
asio::awaitable<void> SignalClient::abort_on_strand(
    [[maybe_unused]] std::shared_ptr<SignalClient> self) {
  ORVIX_DCHECK_RUN_ON(state_->strand);
  state_->socket->abort();
  co_return;
}

void SignalClient::abort() {
  asio::post(state_->strand, [self = shared_from_this()] {
    self->finish(Error{ErrorKind::Closed, "signalling closed", std::nullopt});
  });
}

// Zero until the first timed pong has arrived.
std::chrono::milliseconds SignalClient::rtt() const {
  return std::chrono::milliseconds(state_->rtt_ms.load());
}

// The first call decides the outcome and later ones do nothing. `finished` is set before the
// timer, socket and waiters are woken, so each coroutine sees it on resuming; SignalClosed has to
// be pushed before the queue is closed.
void SignalClient::finish(Error error) {
  ORVIX_DCHECK_RUN_ON(state_->strand);
  State& s = *state_;
  if (s.finished) {
    return;
  }
  s.finished = true;
  s.ping_timer.cancel();
  s.socket->abort();
  s.writer_idle.notify();
  messages_->push(SignalClosed{s.close_reason.value_or(std::move(error))});
  messages_->close();
}

}  // namespace livekit
