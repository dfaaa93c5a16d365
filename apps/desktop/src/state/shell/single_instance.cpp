#include "apps/desktop/src/state/shell/single_instance.h"

#include "apps/desktop/src/services/logging/logger.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace orvix_desktop {
namespace {

constexpr int kMaxPendingConnections = 8;

std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

// Writes all of `bytes`, waiting at most until `deadline`.
bool write_all(int fd, std::string_view bytes, std::chrono::steady_clock::time_point deadline) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{.fd = fd, .events = POLLOUT, .revents = 0};
    ::poll(&p, 1, static_cast<int>(left.count()));
  }
  return true;
}

// Whether the peer of a connected local socket runs as this user.
bool peer_is_this_user(qintptr fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
    return false;
  }
  return credentials.uid == ::getuid();
}

// Reads the lines of one later start and queues each as a link.
class LinkReader final : public QObject {
 public:
  LinkReader(QLocalSocket* socket, std::shared_ptr<UrlQueue> urls)
      : QObject(socket), socket_(socket), urls_(std::move(urls)) {
    connect(socket, &QLocalSocket::readyRead, this, [this] { read(); });
    connect(socket, &QLocalSocket::disconnected, this, [this] {
      read();
      socket_->deleteLater();
    });
  }

 private:
  void read() {
    const QByteArray bytes = socket_->readAll();
    received_ += static_cast<std::size_t>(bytes.size());
    if (received_ > kMaxHandedBytes) {
      logging::logger("orvix_desktop")
          ->warn("a later start sent too much; closing its link socket");
      socket_->abort();
      return;
    }
    for (const char c : bytes) {
      if (c != '\n') {
        if (line_.size() < kMaxHandedLinkBytes + 1) line_ += c;
        continue;
      }
      if (!line_.empty() && line_.size() <= kMaxHandedLinkBytes) {
        logging::logger("orvix_desktop")->info("a later start handed over a link");
        (void)urls_->push(line_);
      }
      line_.clear();
    }
  }

  QLocalSocket* const socket_;
  const std::shared_ptr<UrlQueue> urls_;
  std::string line_;
  std::size_t received_ = 0;
};

}  // namespace

std::optional<std::filesystem::path> instance_socket_path(const orvix_core::store::EnvLookup& env) {
  const auto runtime = env("XDG_RUNTIME_DIR");
  if (!runtime || runtime->empty() || !std::filesystem::path(*runtime).is_absolute()) {
    return std::nullopt;
  }
  const auto store = orvix_core::store::store_path(env);
  const std::string folder = store ? store->parent_path().string() : std::string();
  char name[48];
  std::snprintf(name, sizeof name, "orvix-desktop-%016llx.sock",
                static_cast<unsigned long long>(fnv1a(folder)));
  std::filesystem::path path = std::filesystem::path(*runtime) / name;
  if (path.string().size() >= sizeof(sockaddr_un::sun_path)) return std::nullopt;
  return path;
}

bool hand_links_to_running_program(const std::filesystem::path& socket,
                                   std::span<const std::string> links,
                                   std::chrono::milliseconds limit) {
  const std::string& path = socket.native();
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // A local connect either succeeds or fails at once (nobody listening, no such file).
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return false;
  }
  std::string bytes;
  for (const std::string& link : links) {
    if (link.size() > kMaxHandedLinkBytes || link.find('\n') != std::string::npos) continue;
    bytes += link;
    bytes += '\n';
  }
  const bool sent = write_all(fd, bytes, std::chrono::steady_clock::now() + limit);
  ::close(fd);
  return sent;
}

bool listen_for_links(const std::filesystem::path& socket, std::shared_ptr<UrlQueue> urls) {
  QCoreApplication* qt = QCoreApplication::instance();
  if (qt == nullptr) return false;
  auto* server = new QLocalServer(qt);
  server->setSocketOptions(QLocalServer::UserAccessOption);
  server->setMaxPendingConnections(kMaxPendingConnections);
  const QString name = QString::fromStdString(socket.string());
  if (!server->listen(name)) {
    // Another program answering there keeps its socket (this start had no links to hand it);
    // a socket file nobody answers is what a program that is gone left behind.
    if (hand_links_to_running_program(socket, {})) {
      delete server;
      return false;
    }
    QLocalServer::removeServer(name);
    if (!server->listen(name)) {
      logging::logger("orvix_desktop")
          ->warn("cannot take links from later starts: {}", server->errorString().toStdString());
      delete server;
      return false;
    }
  }
  QObject::connect(server, &QLocalServer::newConnection, server, [server, urls] {
    while (QLocalSocket* connection = server->nextPendingConnection()) {
      if (!peer_is_this_user(connection->socketDescriptor())) {
        connection->abort();
        connection->deleteLater();
        continue;
      }
      new LinkReader(connection, urls);
    }
  });
  return true;
}

}  // namespace orvix_desktop
