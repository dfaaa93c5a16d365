/*
 * Accepts TCP connections on a loopback port, does a TLS handshake first if an identity was given,
 * reads one HTTP request per connection, and then answers it in plain HTTP or upgrades it to a
 * WebSocket and runs the test's script on it. Each connection is a coroutine of its own on the
 * acceptor's executor, so a second one is served while an earlier script still runs. The server
 * object and the coroutines hold the same state through a shared_ptr, so a connection that
 * outlasts the server object still has it. Nothing locks that state: the io_context and the test's
 * calls must not run in parallel.
 */
#include "platform/livekit/tests/loopback_signal_server.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace livekit::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using asio::ip::tcp;
using boost::system::error_code;

struct LoopbackSignalServer::Shared {
  // Port 0 makes the system pick a free port, which port() reads back, so servers alive at the
  // same time do not collide.
  explicit Shared(asio::io_context& io) : acceptor(io, {asio::ip::make_address("127.0.0.1"), 0}) {}
  tcp::acceptor acceptor;
  Script script;
  std::shared_ptr<asio::ssl::context> tls;
  // Once set it stays, and it covers validation requests as well as joins.
  std::optional<std::pair<int, std::string>> refusal;
  std::vector<std::string> targets;
  std::vector<std::string> validations;
};

namespace {

// The WebSocket type depends on the stream below it, a plain socket or a TLS stream; scripts see
// just the ServerSession interface and work over both.
template <typename Stream>
class Session final : public ServerSession {
 public:
  Session(Stream stream, std::string target) : ws_(std::move(stream)), target_(std::move(target)) {}

  websocket::stream<Stream>& ws() { return ws_; }
  const std::string& target() const override { return target_; }

  asio::awaitable<void> send(const proto::SignalResponse& response) override {
    co_await send_bytes(response.SerializeAsString(), true);
  }

  // The bytes are taken by value so that the coroutine's frame keeps them alive until the write is
  // done. A write error is dropped; a script learns that the client is gone from read().
  asio::awaitable<void> send_bytes(std::string bytes, bool binary) override {
    ws_.binary(binary);
    error_code ec;
    co_await ws_.async_write(asio::buffer(bytes), asio::redirect_error(asio::use_awaitable, ec));
  }

  asio::awaitable<std::optional<proto::SignalRequest>> read() override {
    beast::flat_buffer buffer;
    error_code ec;
    co_await ws_.async_read(buffer, asio::redirect_error(asio::use_awaitable, ec));
    // Any read error counts as the end, not just an orderly close. A message that does not parse
    // gives the same result, so a script's read loop stops there too.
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
    // After a failed read, or a close by the script itself, the stream is no longer open and there
    // is no closing handshake left to do.
    if (ws_.is_open()) {
      co_await ws_.async_close(websocket::close_code::normal,
                               asio::redirect_error(asio::use_awaitable, ec));
    }
  }

 private:
  websocket::stream<Stream> ws_;
  std::string target_;
};

template <typename Stream>
asio::awaitable<void> serve_stream(std::shared_ptr<LoopbackSignalServer::Shared> shared,
                                   Stream stream) {
  beast::flat_buffer buffer;
  http::request<http::string_body> request;
  error_code ec;
  co_await http::async_read(stream, buffer, request, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) {
    co_return;
  }
  // Recorded before any answer, so refused joins count in targets() too: a join answered with 503
  // and retried three times leaves four entries.
  std::string target(request.target());
  // The question mark is part of the match: a validation request without a query would be listed
  // as a join.
  const bool validate = target.starts_with("/rtc/validate?");
  (validate ? shared->validations : shared->targets).push_back(target);
  if (validate && !shared->refusal) {
    http::response<http::string_body> response{http::status::ok, request.version()};
    response.body() = "success";
    response.prepare_payload();
    co_await http::async_write(stream, response, asio::redirect_error(asio::use_awaitable, ec));
    co_return;
  }
  if (shared->refusal) {
    http::response<http::string_body> response{static_cast<http::status>(shared->refusal->first),
                                               request.version()};
    response.set(http::field::content_type, "text/plain");
    response.body() = shared->refusal->second;
    response.prepare_payload();
    co_await http::async_write(stream, response, asio::redirect_error(asio::use_awaitable, ec));
    // The lowest layer is the TCP socket with or without TLS, so one line ends the connection in
    // both cases.
    beast::get_lowest_layer(stream).shutdown(tcp::socket::shutdown_both, ec);
    co_return;
  }
  Session<Stream> session(std::move(stream), target);
  // The request has already been read from the stream, so it is handed over here; without it Beast
  // would wait for a second one.
  co_await session.ws().async_accept(request, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) {
    co_return;
  }
  // The session lives in this frame, so a script must not keep the reference after it returns. A
  // script that merely returns gets a normal WebSocket close with no leave message, which the
  // tests use as a lost connection.
  co_await shared->script(session);
  co_await session.close();
}

asio::awaitable<void> serve(std::shared_ptr<LoopbackSignalServer::Shared> shared,
                            tcp::socket socket) {
  if (!shared->tls) {
    co_await serve_stream(shared, std::move(socket));
    co_return;
  }
  asio::ssl::stream<tcp::socket> stream(std::move(socket), *shared->tls);
  error_code ec;
  co_await stream.async_handshake(asio::ssl::stream_base::server,
                                  asio::redirect_error(asio::use_awaitable, ec));
  if (ec) {
    co_return;  // the client refused our certificate
  }
  co_await serve_stream(shared, std::move(stream));
}

// Runs until an accept fails, which is how closing the acceptor in the destructor ends it.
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

std::string pem_of(auto write) {
  BIO* bio = BIO_new(BIO_s_mem());
  write(bio);
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(size));
  // The data belongs to the BIO, so it is copied into the string before this.
  BIO_free(bio);
  return out;
}

}  // namespace

TlsIdentity make_loopback_identity() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  // The field counts from zero: 2 means X.509 version 3, which extensions need.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  // Starts a minute in the past, so that the certificate is already valid when it is used at once.
  X509_gmtime_adj(X509_getm_notBefore(cert), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("loopback test"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  // The client connects to an IP address, so the name to match has to be an IP entry, not a DNS
  // one. CA:TRUE lets a test use the certificate itself as its trusted root.
  for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                            std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    X509_add_ext(cert, ext, -1);
    // X509_add_ext stores a copy, so this one is still ours to free.
    X509_EXTENSION_free(ext);
  }
  // Signing comes last because the signature covers the names, dates, key and extensions set
  // above.
  X509_sign(cert, key, EVP_sha256());
  TlsIdentity identity{pem_of([&](BIO* bio) { PEM_write_bio_X509(bio, cert); }),
                       pem_of([&](BIO* bio) {
                         PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
                       })};
  X509_free(cert);
  EVP_PKEY_free(key);
  return identity;
}

LoopbackSignalServer::LoopbackSignalServer(asio::io_context& io, Script script,
                                           std::optional<TlsIdentity> tls)
    : shared_(std::make_shared<Shared>(io)) {
  shared_->script = std::move(script);
  if (tls) {
    shared_->tls = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_server);
    shared_->tls->use_certificate_chain(asio::buffer(tls->certificate_pem));
    shared_->tls->use_private_key(asio::buffer(tls->key_pem), asio::ssl::context::pem);
  }
  // The acceptor has been listening since Shared was built, so url() is usable at once and early
  // connections queue until the io_context runs.
  asio::co_spawn(io, accept_loop(shared_), asio::detached);
}

// Ends the accept loop but no running session; those go on with their own hold on the shared
// state.
LoopbackSignalServer::~LoopbackSignalServer() {
  error_code ec;
  shared_->acceptor.close(ec);
}

uint16_t LoopbackSignalServer::port() const { return shared_->acceptor.local_endpoint().port(); }

std::string LoopbackSignalServer::url() const {
  return std::string(shared_->tls ? "wss" : "ws") + "://127.0.0.1:" + std::to_string(port());
}

void LoopbackSignalServer::refuse_with(int status, std::string body) {
  // Replaces an earlier refusal, so one server can go through several statuses in turn.
  shared_->refusal.emplace(status, std::move(body));
}

std::vector<std::string> LoopbackSignalServer::targets() const { return shared_->targets; }

std::vector<std::string> LoopbackSignalServer::validations() const { return shared_->validations; }

}  // namespace livekit::test
