/*
 * Lets a later start of the program pass its links to the one already running, over a local socket
 * whose name depends on the data folder. A later start calls `hand_links_to_running_program`,
 * which sends one link per line. The running program calls `listen_for_links`, which leaves a
 * `LinkServer` owned by the Qt application; that makes one `LinkReader` per accepted connection,
 * and the readers push complete lines into the shared `UrlQueue`. Both sides must derive the same
 * path from `instance_socket_path`, and reading relies on the Qt event loop.
 */
#include "apps/desktop/src/state/shell/single_instance.h"

#include "apps/desktop/src/services/logging/logger.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace orvix_desktop::shell {
namespace {

constexpr int kMaxPendingConnections = 8;

// The name must come out the same in separate processes, which `std::hash` does not promise, so
// the hash is spelled out here. Changing it would keep differing builds from finding each other's
// socket.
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
    // MSG_NOSIGNAL turns a peer that has gone away into an error return; without it SIGPIPE would
    // end the program by default. A send may take only part of the bytes, so the loop drops what
    // was taken and goes on.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Under one millisecond left rounds to 0 and counts as expired. A negative count must not
    // reach `poll`, which would take it as no time limit.
    if (left.count() <= 0) return false;
    pollfd p{.fd = fd, .events = POLLOUT, .revents = 0};
    ::poll(&p, 1, static_cast<int>(left.count()));
  }
  return true;
}

// Whether the peer of a connected local socket runs as this user.
bool peer_is_this_user(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  // The kernel supplies these credentials, not the peer's own bytes. When they cannot be had, the
  // peer counts as another user.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
    return false;
  }
  return credentials.uid == ::getuid();
}

// Reads the lines of one later start and queues each as a link. Owns the connection's socket.
class LinkReader final : public QObject {
 public:
  LinkReader(int fd, std::shared_ptr<UrlQueue> urls, QObject* parent)
      : QObject(parent), fd_(fd), notifier_(fd, QSocketNotifier::Read, this), urls_(std::move(urls)) {
    connect(&notifier_, &QSocketNotifier::activated, this, [this] { read(); });
  }
  ~LinkReader() override { ::close(fd_); }

 private:
  // Takes at most one buffer per activation; the notifier fires again while bytes remain. A line
  // may span reads: "ab" in one and "c\n" in the next give the link "abc". Text without a closing
  // newline when the connection ends is dropped.
  void read() {
    char bytes[4096];
    const ssize_t n = ::recv(fd_, bytes, sizeof bytes, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n <= 0) {  // the later start is done (or gone)
      notifier_.setEnabled(false);
      // Deleted later because this runs inside a signal of `notifier_`, a member that an immediate
      // delete would destroy while it is still emitting. Disabling it first stops further
      // activations until then.
      deleteLater();
      return;
    }
    received_ += static_cast<std::size_t>(n);
    // The limit covers the whole connection, not one line or one read.
    if (received_ > kMaxHandedBytes) {
      logging::logger(logging::Target::Program)
          ->warn("a later start sent too much; closing its link socket");
      notifier_.setEnabled(false);
      deleteLater();
      return;
    }
    for (const char c : std::string_view(bytes, static_cast<std::size_t>(n))) {
      if (c != '\n') {
        // Keeps one byte more than the limit, so an overlong line stays recognisable at its
        // newline and is dropped whole instead of being queued cut short, while memory stays
        // bounded.
        if (line_.size() < kMaxHandedLinkBytes + 1) line_ += c;
        continue;
      }
      if (!line_.empty() && line_.size() <= kMaxHandedLinkBytes) {
        logging::logger(logging::Target::Program)->info("a later start handed over a link");
        (void)urls_->push(line_);
      }
      line_.clear();
    }
  }

  const int fd_;
  QSocketNotifier notifier_;
  const std::shared_ptr<UrlQueue> urls_;
  std::string line_;
  std::size_t received_ = 0;
};

// The listening socket of the running program, for this user only, and the readers of the
// later starts that connected to it. The socket file goes with it.
class LinkServer final : public QObject {
 public:
  LinkServer(int fd, std::string path, std::shared_ptr<UrlQueue> urls, QObject* parent)
      : QObject(parent),
        fd_(fd),
        path_(std::move(path)),
        notifier_(fd, QSocketNotifier::Read, this),
        urls_(std::move(urls)) {
    connect(&notifier_, &QSocketNotifier::activated, this, [this] { accept_all(); });
  }
  ~LinkServer() override {
    ::close(fd_);
    ::unlink(path_.c_str());
  }

 private:
  // Takes every waiting connection; the listening socket is non-blocking, so `accept4` fails once
  // none is left and ends the loop.
  void accept_all() {
    while (true) {
      const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (connection < 0) return;
      if (!peer_is_this_user(connection)) {
        ::close(connection);
        continue;
      }
      // The server is the reader's parent, so readers still open are deleted with it; otherwise a
      // reader deletes itself when its connection ends.
      new LinkReader(connection, urls_, this);
    }
  }

  const int fd_;
  const std::string path_;
  QSocketNotifier notifier_;
  const std::shared_ptr<UrlQueue> urls_;
};

// Listens at `path` with a socket file only its owner may use; -1 with errno when it cannot.
int listen_at(const std::string& path) {
  sockaddr_un address{};
  // The path needs room for its closing zero byte: with a 108-byte `sun_path`, 107 characters fit
  // and 108 are refused.
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  // The order matters: `bind` creates the file, `chmod` narrows it to its owner, and only `listen`
  // makes connecting possible, so nobody connects under the wider mode.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd, kMaxPendingConnections) != 0) {
    // Saved because `close` may change errno, and `listen_for_links` tests it for EADDRINUSE.
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace

std::optional<std::filesystem::path> instance_socket_path(const orvix_core::store::EnvLookup& env) {
  const auto runtime = env("XDG_RUNTIME_DIR");
  if (!runtime || runtime->empty() || !std::filesystem::path(*runtime).is_absolute()) {
    return std::nullopt;
  }
  const auto store = orvix_core::store::store_path(env);
  // Hashing the data folder gives programs on different folders separate sockets. The name is 14 +
  // 16 + 5 = 35 characters, which fits the buffer.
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
    // A newline inside a link would reach the reader as two links. Skipped links do not change the
    // result: true means the remaining bytes were sent, not that each link was queued.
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
  // Without the application object the server would have no owner.
  if (qt == nullptr) return false;
  const std::string& path = socket.native();
  int fd = listen_at(path);
  if (fd < 0 && errno == EADDRINUSE) {
    // Another program answering there keeps its socket (this start had no links to hand it);
    // a socket file nobody answers is what a program that is gone left behind.
    if (hand_links_to_running_program(socket, {})) return false;
    ::unlink(path.c_str());
    // Tried once more only; if another start has taken the path meanwhile, this fails and is
    // logged below.
    fd = listen_at(path);
  }
  if (fd < 0) {
    logging::logger(logging::Target::Program)
        ->warn("cannot take links from later starts: {}", std::strerror(errno));
    return false;
  }
  // The server takes over `fd` and the socket file, and its destructor closes the one and removes
  // the other.
  new LinkServer(fd, path, std::move(urls), qt);
  return true;
}

}  // namespace orvix_desktop::shell
