#include "platform/livekit/tests/loopback_signal_server.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace livekit::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using asio::ip::tcp;
using boost::system::error_code;

struct LoopbackSignalServer::Shared {
  explicit Shared(asio::io_context& io) : acceptor(io, {asio::ip::make_address("127.0.0.1"), 0}) {}
  tcp::acceptor acceptor;
  Script script;
  std::optional<std::pair<int, std::string>> refusal;
  std::vector<std::string> targets;
};

namespace {

class Session final : public ServerSession {
 public:
  Session(tcp::socket socket, std::string target)
      : ws_(std::move(socket)), target_(std::move(target)) {}

  websocket::stream<tcp::socket>& ws() { return ws_; }
  const std::string& target() const override { return target_; }

  asio::awaitable<void> send(const proto::SignalResponse& response) override {
    co_await send_bytes(response.SerializeAsString(), true);
  }

  asio::awaitable<void> send_bytes(std::string bytes, bool binary) override {
    ws_.binary(binary);
    error_code ec;
    co_await ws_.async_write(asio::buffer(bytes), asio::redirect_error(asio::use_awaitable, ec));
  }

  asio::awaitable<std::optional<proto::SignalRequest>> read() override {
    beast::flat_buffer buffer;
    error_code ec;
    co_await ws_.async_read(buffer, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
      co_return std::nullopt;
    }
    proto::SignalRequest request;
    if (!request.ParseFromString(beast::buffers_to_string(buffer.data()))) {
      co_return std::nullopt;
    }
    co_return request;
  }

  asio::awaitable<void> close() override {
    error_code ec;
    if (ws_.is_open()) {
      co_await ws_.async_close(websocket::close_code::normal,
                               asio::redirect_error(asio::use_awaitable, ec));
    }
  }

 private:
  websocket::stream<tcp::socket> ws_;
  std::string target_;
};

asio::awaitable<void> serve(std::shared_ptr<LoopbackSignalServer::Shared> shared,
                            tcp::socket socket) {
  beast::flat_buffer buffer;
  http::request<http::string_body> request;
  error_code ec;
  co_await http::async_read(socket, buffer, request, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) {
    co_return;
  }
  std::string target(request.target());
  shared->targets.push_back(target);
  if (shared->refusal) {
    http::response<http::string_body> response{static_cast<http::status>(shared->refusal->first),
                                               request.version()};
    response.set(http::field::content_type, "text/plain");
    response.body() = shared->refusal->second;
    response.prepare_payload();
    co_await http::async_write(socket, response, asio::redirect_error(asio::use_awaitable, ec));
    socket.shutdown(tcp::socket::shutdown_both, ec);
    co_return;
  }
  Session session(std::move(socket), target);
  co_await session.ws().async_accept(request, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) {
    co_return;
  }
  co_await shared->script(session);
  co_await session.close();
}

asio::awaitable<void> accept_loop(std::shared_ptr<LoopbackSignalServer::Shared> shared) {
  for (;;) {
    error_code ec;
    tcp::socket socket =
        co_await shared->acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
      co_return;
    }
    asio::co_spawn(shared->acceptor.get_executor(), serve(shared, std::move(socket)),
                   asio::detached);
  }
}

}  // namespace

LoopbackSignalServer::LoopbackSignalServer(asio::io_context& io, Script script)
    : shared_(std::make_shared<Shared>(io)) {
  shared_->script = std::move(script);
  asio::co_spawn(io, accept_loop(shared_), asio::detached);
}

LoopbackSignalServer::~LoopbackSignalServer() {
  error_code ec;
  shared_->acceptor.close(ec);
}

std::string LoopbackSignalServer::url() const {
  return "ws://127.0.0.1:" + std::to_string(shared_->acceptor.local_endpoint().port());
}

void LoopbackSignalServer::refuse_with(int status, std::string body) {
  shared_->refusal.emplace(status, std::move(body));
}

std::vector<std::string> LoopbackSignalServer::targets() const { return shared_->targets; }

}  // namespace livekit::test
