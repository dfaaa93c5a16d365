/*
 * Runs a scripted HTTP/1.1 server on a background thread. listen() accepts connections and spawns
 * a session() for each; session() does the TLS handshake when the scheme asks for it and hands the
 * stream to serve(), which reads a request, records it, picks the path's next answer and plays it.
 * The test sets scripts and reads records through TestServer, under the same mutex the sessions
 * use. Connections are handled on the one io_context thread, and stop() posts its closing work
 * there before joining it.
 */
#include "core/http/testing/test_server.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <set>
#include <thread>

#include "core/runtime/asio.h"
#include "core/runtime/runtime.h"

namespace orvix_core::http::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

bool iequals(std::string_view a, std::string_view b) {
  // The size test comes first because std::equal reads as many characters of b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

TestAnswer TestAnswer::json(uint16_t status, std::string body) {
  return {
      .status = status, .body = std::move(body), .headers = {{"Content-Type", "application/json"}}};
}

TestAnswer TestAnswer::redirect(uint16_t status, std::string location) {
  return {.status = status, .headers = {{"Location", std::move(location)}}};
}

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (iequals(key, name)) return value;
  }
  return std::nullopt;
}

std::string RecordedRequest::path() const { return target.substr(0, target.find('?')); }

struct TestServer::Impl {
  Impl(Scheme scheme, const TestCertificates& certificates)
      : scheme(scheme), ssl(asio::ssl::context::tls_server), acceptor(io) {
    if (scheme == Scheme::Https) {
      ssl.use_certificate_chain(asio::buffer(certificates.server_cert_pem));
      ssl.use_private_key(asio::buffer(certificates.server_key_pem), asio::ssl::context::pem);
    }
    acceptor.open(tcp::v4());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind({asio::ip::make_address("127.0.0.1"), 0});
    // Listening starts before the server thread exists, so a client that connects right after
    // construction waits in the backlog instead of being refused.
    acceptor.listen();
  }

  // Returns a copy, so the lock is free again before the answer is sent. With answers A and B, the
  // first request takes A and removes it; later ones get B, because the last entry stays.
  std::optional<TestAnswer> next_answer(const std::string& path) {
    std::lock_guard lock(mutex);
    const auto it = scripts.find(path);
    if (it == scripts.end() || it->second.empty()) return std::nullopt;
    auto& queue = it->second;
    TestAnswer answer = queue.front();
    if (queue.size() > 1) queue.erase(queue.begin());
    return answer;
  }

  void record(const bhttp::request<bhttp::string_body>& request) {
    RecordedRequest recorded{
        std::string(request.method_string()), std::string(request.target()), {}, request.body()};
    for (const auto& field : request.base()) {
      recorded.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
    std::lock_guard lock(mutex);
    recorded_requests.push_back(std::move(recorded));
  }

  template <class Stream>
  asio::awaitable<void> serve(Stream& stream, tcp::socket& socket) {
    beast::flat_buffer buffer;
    while (true) {
      bhttp::request<bhttp::string_body> request;
      co_await bhttp::async_read(stream, buffer, request, asio::use_awaitable);
      // Recorded before an answer goes out, so a test that has its answer already finds the
      // request in requests().
      record(request);
      const std::string target(request.target());
      auto answer =
          next_answer(target.substr(0, target.find('?'))).value_or(TestAnswer{.status = 404});
      if (answer.delay.count() > 0) {
        asio::steady_timer timer(io, answer.delay);
        co_await timer.async_wait(asio::use_awaitable);
      }
      // The pending timer does not hold up stop(), which stops the loop; after a full hour the
      // code would go on to answer.
      if (answer.hang) {
        asio::steady_timer timer(io, std::chrono::hours(1));
        co_await timer.async_wait(asio::use_awaitable);
      }
      if (answer.reset) {
        // Linger with a time-out of 0 makes close() drop the connection with a TCP reset instead
        // of an orderly end.
        socket.set_option(asio::socket_base::linger(true, 0));
        socket.close();
        co_return;
      }
      if (answer.cut) {
        // Written by hand so that the declared length and the bytes sent can disagree: a 10-byte
        // body declares 10 but sends 5.
        std::string raw = "HTTP/1.1 " + std::to_string(answer.status) + " Cut\r\n";
        for (const auto& [name, value] : answer.headers) raw += name + ": " + value + "\r\n";
        raw += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n\r\n";
        raw += answer.body.substr(0, answer.body.size() / 2);
        co_await asio::async_write(stream, asio::buffer(raw), asio::use_awaitable);
        // An orderly end of the connection (no reset, which could discard what was sent).
        boost::system::error_code ignored;
        socket.shutdown(tcp::socket::shutdown_send, ignored);
        socket.close(ignored);
        co_return;
      }
      bhttp::response<bhttp::string_body> response;
      response.version(11);
      response.result(answer.status);
      // set() replaces an earlier field of the same name, so of two equal names only the last is
      // sent.
      for (const auto& [name, value] : answer.headers) response.set(name, value);
      response.body() = answer.body;
      response.keep_alive(request.keep_alive());
      if (answer.chunked) {
        response.chunked(true);
      } else {
        response.prepare_payload();
      }
      co_await bhttp::async_write(stream, response, asio::use_awaitable);
      if (!request.keep_alive()) break;
    }
    // TLS has a closing message of its own; a plain socket is simply closed once session() lets go
    // of it.
    if constexpr (!std::is_same_v<Stream, tcp::socket>) {
      co_await stream.async_shutdown(asio::use_awaitable);
    }
  }

  asio::awaitable<void> session(tcp::socket socket) {
    // Shared with the sockets set, so stop() can close it while this coroutine is suspended.
    auto shared = std::make_shared<tcp::socket>(std::move(socket));
    {
      // The scope releases the lock before the first co_await; held across one, it would still be
      // locked when another session on the same thread needs it.
      std::lock_guard lock(mutex);
      sockets.insert(shared);
    }
    try {
      if (scheme == Scheme::Https) {
        // The stream only refers to the socket, so serve() can reset or close the TCP connection
        // beneath TLS.
        asio::ssl::stream<tcp::socket&> stream(*shared, ssl);
        co_await stream.async_handshake(asio::ssl::stream_base::server, asio::use_awaitable);
        co_await serve(stream, *shared);
      } else {
        co_await serve(*shared, *shared);
      }
    } catch (...) {
      // The client went away, or the server stops: the connection ends either way.
    }
    std::lock_guard lock(mutex);
    sockets.erase(shared);
  }

  asio::awaitable<void> listen() {
    while (true) {
      // as_tuple gives the error as a value instead of throwing; closing the acceptor in stop()
      // ends the loop this way.
      auto [error, socket] = co_await acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
      if (error) co_return;
      asio::co_spawn(io, session(std::move(socket)), asio::detached);
    }
  }

  const Scheme scheme;
  asio::io_context io;
  asio::ssl::context ssl;
  tcp::acceptor acceptor;
  std::thread thread;
  bool stopped = false;

  std::mutex mutex;
  std::map<std::string, std::vector<TestAnswer>> scripts;  // guarded by mutex
  std::vector<RecordedRequest> recorded_requests;          // guarded by mutex
  std::set<std::shared_ptr<tcp::socket>> sockets;          // guarded by mutex
};

TestServer::TestServer(Scheme scheme, const TestCertificates& certificates)
    : impl_(std::make_unique<Impl>(scheme, certificates)) {
  // Kept in port_, so port() and origin() still work after stop() has closed the acceptor.
  port_ = impl_->acceptor.local_endpoint().port();
  // Spawned before the thread starts, because run() returns at once when the io_context has no
  // work.
  asio::co_spawn(impl_->io, impl_->listen(), asio::detached);
  impl_->thread = std::thread([impl = impl_.get()] {
    runtime::set_current_thread_name("test-server");
    impl->io.run();
  });
}

TestServer::~TestServer() { stop(); }

std::string TestServer::origin() const {
  return std::string(impl_->scheme == Scheme::Https ? "https" : "http") +
         "://127.0.0.1:" + std::to_string(port_);
}

void TestServer::answer(std::string path, TestAnswer answer) {
  std::lock_guard lock(impl_->mutex);
  // Replaces the path's whole script, including answers not yet given.
  impl_->scripts[std::move(path)] = {std::move(answer)};
}

void TestServer::answer_sequence(std::string path, std::vector<TestAnswer> answers) {
  std::lock_guard lock(impl_->mutex);
  impl_->scripts[std::move(path)] = std::move(answers);
}

std::vector<RecordedRequest> TestServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->recorded_requests;
}

size_t TestServer::count(std::string_view path) const {
  std::lock_guard lock(impl_->mutex);
  return std::count_if(impl_->recorded_requests.begin(), impl_->recorded_requests.end(),
                       [&](const RecordedRequest& r) { return r.path() == path; });
}

void TestServer::clear_requests() {
  std::lock_guard lock(impl_->mutex);
  impl_->recorded_requests.clear();
}

void TestServer::stop() {
  if (impl_->stopped) return;
  impl_->stopped = true;
  // Asio sockets must not be used from two threads at once, so they are closed on the loop's
  // thread. The raw pointer stays valid because the join below comes before Impl is destroyed.
  asio::post(impl_->io, [impl = impl_.get()] {
    boost::system::error_code ignored;
    impl->acceptor.close(ignored);
    std::lock_guard lock(impl->mutex);
    for (const auto& socket : impl->sockets) socket->close(ignored);
  });
  // Let the sessions see their sockets closed, then end the loop.
  asio::post(impl_->io, [impl = impl_.get()] { impl->io.stop(); });
  if (impl_->thread.joinable()) impl_->thread.join();
}

uint16_t unused_port() {
  asio::io_context io;
  // Port 0 makes the system pick a free port; its number is read before the acceptor closes.
  tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
  const auto port = acceptor.local_endpoint().port();
  acceptor.close();
  return port;
}

}  // namespace orvix_core::http::testing
