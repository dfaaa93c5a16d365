#include "platform/livekit/signal_socket.h"

#include "platform/livekit/log.h"
#include "platform/tls/trust_store.h"

#include <fmt/format.h>
#include <openssl/ssl.h>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace livekit {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace http = beast::http;
using boost::system::error_code;

namespace {

constexpr auto kCloseWait = std::chrono::seconds(2);
// The validate answer is a short text; more is not read.
constexpr std::size_t kMaxValidateBody = 4096;

// The certificate authorities the service's HTTPS client trusts too. A bundle or folder that
// cannot be read is left out, as OpenSSL's own default paths are.
void trust_system_store(asio::ssl::context& context) {
  const auto trust = orvix_tls::system_trust_store();
  error_code ignored;
  if (!trust.file.empty()) context.load_verify_file(trust.file, ignored);
  if (!trust.folder.empty()) context.add_verify_path(trust.folder, ignored);
}

Error socket_error(const error_code& ec, std::string_view what) {
  if (ec == beast::error::timeout || ec == asio::error::timed_out) {
    return Error{ErrorKind::Timeout, fmt::format("{}: timed out", what), std::nullopt};
  }
  if (ec == websocket::error::message_too_big || ec == websocket::error::buffer_overflow) {
    return Error{ErrorKind::Protocol, "signalling message too large", std::nullopt};
  }
  return Error{ErrorKind::Unreachable, fmt::format("{}: {}", what, ec.message()), std::nullopt};
}

template <typename Ws>
class BeastSignalSocket final : public SignalSocket {
 public:
  // `keep` holds what the stream borrows (the TLS context) for as long as it lives.
  template <typename... Args>
  explicit BeastSignalSocket(std::shared_ptr<void> keep, Args&&... args)
      : keep_(std::move(keep)), ws_(std::forward<Args>(args)...) {}

  Ws& ws() { return ws_; }

  asio::awaitable<Result<std::string>> read() override {
    for (;;) {
      beast::flat_buffer buffer;
      error_code ec;
      co_await ws_.async_read(buffer, asio::redirect_error(asio::use_awaitable, ec));
      if (ec) {
        if (ec == websocket::error::closed) {
          co_return make_error(ErrorKind::Unreachable, "the media server closed the connection");
        }
        co_return std::unexpected(socket_error(ec, "signalling connection lost"));
      }
      if (ws_.got_binary()) {
        co_return beast::buffers_to_string(buffer.data());
      }
      log()->warn("signalling: text frame of {} bytes skipped", buffer.size());
    }
  }

  asio::awaitable<Result<void>> write(std::string bytes) override {
    error_code ec;
    ws_.binary(true);
    co_await ws_.async_write(asio::buffer(bytes), asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
      co_return std::unexpected(socket_error(ec, "signalling write failed"));
    }
    co_return Result<void>{};
  }

  asio::awaitable<void> close() override {
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = kCloseWait;
    timeouts.idle_timeout = websocket::stream_base::none();
    timeouts.keep_alive_pings = false;
    ws_.set_option(timeouts);
    error_code ec;
    co_await ws_.async_close(websocket::close_code::normal,
                             asio::redirect_error(asio::use_awaitable, ec));
    abort();
  }

  void abort() override {
    error_code ec;
    beast::get_lowest_layer(ws_).socket().shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    beast::get_lowest_layer(ws_).socket().close(ec);
  }

 private:
  std::shared_ptr<void> keep_;
  Ws ws_;
};

// The WebSocket handshake; a declined upgrade carries the server's status.
template <typename Ws>
asio::awaitable<Result<void>> handshake(Ws& ws, const SignalUrl& url,
                                        std::chrono::milliseconds timeout) {
  websocket::stream_base::timeout timeouts{};
  timeouts.handshake_timeout = timeout;
  timeouts.idle_timeout = websocket::stream_base::none();
  timeouts.keep_alive_pings = false;
  ws.set_option(timeouts);
  ws.read_message_max(kMaxSignalFrameBytes);
  ws.set_option(websocket::stream_base::decorator(
      [](websocket::request_type& req) { req.set(http::field::user_agent, "orvix-desktop"); }));
  websocket::response_type response;
  error_code ec;
  std::string host = url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
  // Named, not a temporary: g++ 12 mishandles temporaries that live across a suspension.
  const std::string authority = host + ":" + url.port;
  co_await ws.async_handshake(response, authority, url.target,
                              asio::redirect_error(asio::use_awaitable, ec));
  if (ec == websocket::error::upgrade_declined) {
    int status = static_cast<int>(response.result_int());
    co_return make_error(ErrorKind::Refused, join_refusal_text(status, {}, url), status);
  }
  if (ec) {
    co_return std::unexpected(socket_error(ec, "signalling handshake failed"));
  }
  co_return Result<void>{};
}

// Finds the server and opens the TCP connection, within `timeout` once found.
// The deadline stays set: the caller clears it after its own handshakes.
asio::awaitable<Result<void>> connect_tcp(beast::tcp_stream& tcp, const SignalUrl& url,
                                          std::chrono::milliseconds timeout) {
  asio::ip::tcp::resolver resolver(tcp.get_executor());
  error_code ec;
  auto endpoints = co_await resolver.async_resolve(url.host, url.port,
                                                   asio::redirect_error(asio::use_awaitable, ec));
  if (ec) {
    co_return std::unexpected(socket_error(ec, "couldn't find the media server"));
  }
  tcp.expires_after(timeout);
  co_await tcp.async_connect(endpoints, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) {
    co_return std::unexpected(socket_error(ec, "couldn't reach the media server"));
  }
  // Signal messages are small and often go several at once (an answer, then candidates, then
  // an offer): sent as they come, not held back until the server acknowledges the one before.
  tcp.socket().set_option(asio::ip::tcp::no_delay(true), ec);
  co_return Result<void>{};
}

// GET of the validate target on an open stream: the answer's body when the server still
// refuses, none when it answers otherwise or not at all.
template <typename Stream>
asio::awaitable<std::optional<std::string>> validate_body(Stream& stream, const SignalUrl& url) {
  http::request<http::empty_body> request{http::verb::get, url.validate_target, 11};
  request.set(http::field::host, url.host);
  request.set(http::field::user_agent, "orvix-desktop");
  error_code ec;
  co_await http::async_write(stream, request, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return std::nullopt;
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(kMaxValidateBody);
  co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
  if (ec || parser.get().result_int() < 400) co_return std::nullopt;
  co_return std::move(parser.get().body());
}

// Asks the server why it refused the join (the same query on /rtc/validate), within
// `timeout`; none when it does not say.
asio::awaitable<std::optional<std::string>> refusal_reason(asio::any_io_executor executor,
                                                           const SignalUrl& url,
                                                           std::chrono::milliseconds timeout) {
  beast::tcp_stream tcp(executor);
  if (!co_await connect_tcp(tcp, url, timeout)) co_return std::nullopt;
  if (!url.tls) {
    co_return co_await validate_body(tcp, url);
  }
  asio::ssl::context context(asio::ssl::context::tls_client);
  trust_system_store(context);
  context.set_verify_mode(asio::ssl::verify_peer);
  beast::ssl_stream<beast::tcp_stream> stream(std::move(tcp), context);
  stream.set_verify_callback(asio::ssl::host_name_verification(url.host));
  if (!SSL_set_tlsext_host_name(stream.native_handle(), url.host.c_str())) co_return std::nullopt;
  error_code ec;
  co_await stream.async_handshake(asio::ssl::stream_base::client,
                                  asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return std::nullopt;
  co_return co_await validate_body(stream, url);
}

// A join refused with a client error gets the server's reason in its text.
asio::awaitable<Error> explained(Error error, asio::any_io_executor executor, const SignalUrl& url,
                                 std::chrono::milliseconds timeout) {
  if (error.kind != ErrorKind::Refused || !error.status || *error.status < 400 ||
      *error.status >= 500) {
    co_return error;
  }
  if (auto body = co_await refusal_reason(std::move(executor), url, timeout)) {
    error.message = join_refusal_text(*error.status, *body, url);
  }
  co_return error;
}

// Ends a join on a stream connected (and secured, for wss) within `timeout`: the WebSocket
// upgrade, a refusal explained.
template <typename Ws>
asio::awaitable<Result<std::unique_ptr<SignalSocket>>> upgraded(
    std::unique_ptr<BeastSignalSocket<Ws>> socket, asio::any_io_executor executor,
    const SignalUrl& url, std::chrono::milliseconds timeout) {
  beast::get_lowest_layer(socket->ws()).expires_never();
  if (auto shaken = co_await handshake(socket->ws(), url, timeout); !shaken) {
    // Made apart from the co_await: g++ 12 mishandles temporaries inside a co_await expression.
    auto explaining = explained(shaken.error(), executor, url, timeout);
    Error why = co_await std::move(explaining);
    co_return std::unexpected(std::move(why));
  }
  co_return std::unique_ptr<SignalSocket>(std::move(socket));
}

}  // namespace

asio::awaitable<Result<std::unique_ptr<SignalSocket>>> open_signal_socket(
    asio::any_io_executor executor, const SignalUrl& url, std::chrono::milliseconds timeout) {
  if (!url.tls) {
    using Ws = websocket::stream<beast::tcp_stream>;
    auto socket = std::make_unique<BeastSignalSocket<Ws>>(nullptr, executor);
    auto& tcp = beast::get_lowest_layer(socket->ws());
    if (auto connected = co_await connect_tcp(tcp, url, timeout); !connected) {
      co_return std::unexpected(connected.error());
    }
    auto upgrading = upgraded(std::move(socket), executor, url, timeout);
    co_return co_await std::move(upgrading);
  }

  // The context lives as long as the stream that uses it.
  auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
  trust_system_store(*context);
  context->set_verify_mode(asio::ssl::verify_peer);
  using Ws = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;
  auto socket = std::make_unique<BeastSignalSocket<Ws>>(context, executor, *context);
  auto& stream = socket->ws().next_layer();
  stream.set_verify_callback(asio::ssl::host_name_verification(url.host));
  if (!SSL_set_tlsext_host_name(stream.native_handle(), url.host.c_str())) {
    co_return make_error(ErrorKind::Internal, "couldn't set the TLS server name");
  }
  auto& tcp = beast::get_lowest_layer(socket->ws());
  if (auto connected = co_await connect_tcp(tcp, url, timeout); !connected) {
    co_return std::unexpected(connected.error());
  }
  error_code ec;
  co_await stream.async_handshake(asio::ssl::stream_base::client,
                                  asio::redirect_error(asio::use_awaitable, ec));
  if (ec) {
    auto failure = socket_error(ec, "secure connection to the media server failed");
    // OpenSSL's "certificate verify failed" says nothing of why.
    if (const long verified = SSL_get_verify_result(stream.native_handle());
        verified != X509_V_OK) {
      failure.message += fmt::format(" ({})", X509_verify_cert_error_string(verified));
      failure.certificate_refused = true;
    }
    co_return std::unexpected(std::move(failure));
  }
  auto upgrading = upgraded(std::move(socket), executor, url, timeout);
  co_return co_await std::move(upgrading);
}

}  // namespace livekit
