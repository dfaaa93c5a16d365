/*
 * Binds a loopback listener and hands each accepted connection to a thread that reads one request,
 * answers it and closes. The setters change knobs under `mutex_`; an answer copies the knobs it
 * needs in one locked step, so later changes to the status or cut do not alter an answer already
 * begun. One condition variable serves both directions: new requests wake `wait_for_requests`, and
 * `release` or the destructor wakes held answers. Shutdown relies on the descriptors in
 * `open_fds_` to unblock connection threads before they are joined.
 */
#include "core/models/testing/range_server.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvix_core::models::testing {
namespace {

// Reading stops once the head reaches this size, even without its closing blank line; whatever
// arrived is then parsed.
constexpr std::size_t kMaxHeadBytes = 16 * 1024;
constexpr std::size_t kSendStep = 64 * 1024;

// `send` may take only part of the data, so this loops until all of it is handed over.
// MSG_NOSIGNAL turns a client that hung up into a false return instead of a SIGPIPE that would end
// the process.
bool send_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

const char* reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 206:
      return "Partial Content";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    case 416:
      return "Range Not Satisfiable";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

// Matches the name without regard to case and requires the colon right after it, so "Range" does
// not match "Range-Unit: x". The search starts after the first line break, which skips the request
// line. For "Range: bytes=5-" the value is "bytes=5-"; a value of spaces alone becomes empty.
std::optional<std::string> header(const std::string& head, const std::string& name) {
  std::size_t at = 0;
  while ((at = head.find("\r\n", at)) != std::string::npos) {
    at += 2;
    const std::size_t end = head.find("\r\n", at);
    const std::string line = head.substr(at, end == std::string::npos ? end : end - at);
    if (line.size() > name.size() && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0 &&
        line[name.size()] == ':') {
      std::string value = line.substr(name.size() + 1);
      value.erase(0, value.find_first_not_of(' '));
      return value;
    }
  }
  return std::nullopt;
}

}  // namespace

RangeServer::RangeServer(std::string content) : content_(std::move(content)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, so servers can run side by side; `getsockname` then
  // reads back which one it chose.
  address.sin_port = 0;
  ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listener_, 16);
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

RangeServer::~RangeServer() {
  {
    // Setting the flags and shutting down the open sockets under one lock leaves no gap: a
    // connection accepted meanwhile is either already in `open_fds_` or sees `stopping_` in
    // `accept_loop`.
    std::lock_guard lock(mutex_);
    stopping_ = true;
    released_ = true;
    for (int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  changed_.notify_all();
  ::shutdown(listener_, SHUT_RDWR);
  ::close(listener_);
  // The acceptor is joined first because it is what adds to `connections_`; after that the list is
  // final.
  acceptor_.join();
  std::vector<std::thread> connections;
  {
    // The threads are moved out so that they are joined without the lock, which each needs to
    // finish `serve`.
    std::lock_guard lock(mutex_);
    connections.swap(connections_);
  }
  for (auto& connection : connections) connection.join();
}

std::string RangeServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void RangeServer::set_status(int status) {
  std::lock_guard lock(mutex_);
  status_ = status;
}

void RangeServer::set_range_status(int status) {
  std::lock_guard lock(mutex_);
  range_status_ = status;
}

void RangeServer::cut_after(std::uint64_t bytes, int times) {
  std::lock_guard lock(mutex_);
  cut_bytes_ = bytes;
  cut_times_ = times;
}

void RangeServer::hold_after(std::uint64_t bytes) {
  std::lock_guard lock(mutex_);
  hold_bytes_ = bytes;
  // Rearms the hold. After `release` the flag stays true, so later answers pass the hold point
  // without waiting until this is called again.
  released_ = false;
}

void RangeServer::release() {
  {
    std::lock_guard lock(mutex_);
    released_ = true;
  }
  changed_.notify_all();
}

std::vector<RangeServer::Request> RangeServer::requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool RangeServer::wait_for_requests(std::size_t count) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(10),
                           [&] { return requests_.size() >= count; });
}

void RangeServer::accept_loop() {
  while (true) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    std::lock_guard lock(mutex_);
    if (stopping_) {
      ::close(fd);
      return;
    }
    // Registered under the lock that covered the `stopping_` check, and before the thread exists,
    // so the destructor can always find the descriptor.
    open_fds_.push_back(fd);
    connections_.emplace_back([this, fd] { serve(fd); });
  }
}

void RangeServer::serve(int fd) {
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxHeadBytes) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    head.append(buffer, static_cast<std::size_t>(got));
  }
  Request request;
  // For "GET /file HTTP/1.1" the spaces are at 3 and 9, which gives the five characters "/file".
  // Without two spaces the path stays empty and the request is still recorded.
  const std::size_t path_start = head.find(' ');
  const std::size_t path_end = head.find(' ', path_start + 1);
  if (path_start != std::string::npos && path_end != std::string::npos) {
    request.path = head.substr(path_start + 1, path_end - path_start - 1);
  }
  request.range = header(head, "Range");

  int status = 200;
  std::uint64_t from = 0;
  std::uint64_t cut = 0;
  constexpr std::uint64_t kNoHold = ~std::uint64_t{0};
  std::uint64_t hold = kNoHold;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    if (request.range && request.range->starts_with("bytes=")) {
      // `stoull` stops at the dash: "bytes=100-" gives 100. An end position after the dash is not
      // read, so the answer runs to the end of the content.
      from = std::stoull(request.range->substr(6));
      status = range_status_;
    }
    // Later assignments win: `status_` overrides the range status, and the redirect path overrides
    // both.
    if (status_ != 0) status = status_;
    if (request.path == "/redirect") status = 302;
    // Each answer uses up one cut, redirects and error answers included.
    if (cut_times_ > 0) {
      cut = cut_bytes_;
      --cut_times_;
    }
    if (hold_bytes_) hold = *hold_bytes_;
  }
  changed_.notify_all();

  std::string body;
  std::string extra;
  if (status == 302) {
    extra = "Location: /file\r\n";
  } else if (status == 206) {
    // `substr` throws for a start beyond the end, so such a start is clamped and yields an empty
    // body. With 1000 bytes and a start of 200, the header reads "bytes 200-999/1000".
    if (from > content_.size()) from = content_.size();
    body = content_.substr(from);
    extra = "Content-Range: bytes " + std::to_string(from) + "-" +
            std::to_string(content_.size() - 1) + "/" + std::to_string(content_.size()) + "\r\n";
  } else if (status == 200) {
    body = content_;
  } else {
    body = "<html>error " + std::to_string(status) + "</html>";
  }
  // Content-Length gives the full body size even when the answer will be cut, which is how the
  // client can tell that bytes are missing.
  const std::string response_head = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) +
                                    "\r\nContent-Length: " + std::to_string(body.size()) +
                                    "\r\nConnection: close\r\n" + extra + "\r\n";
  bool ok = send_all(fd, response_head.data(), response_head.size());
  std::uint64_t sent = 0;
  const std::uint64_t limit = cut > 0 ? std::min<std::uint64_t>(cut, body.size()) : body.size();
  while (ok && sent < limit) {
    if (hold != kNoHold && sent >= hold) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return released_; });
      hold = kNoHold;
    }
    std::uint64_t step = std::min<std::uint64_t>(kSendStep, limit - sent);
    // Shortens the step so that it ends exactly at the hold point. For a hold at 100000 the steps
    // are 65536 and 34464, then the wait begins. A cut at or before the hold point ends the loop
    // without waiting.
    if (hold != kNoHold) step = std::min(step, hold - sent);
    ok = send_all(fd, body.data() + sent, step);
    sent += step;
  }
  ::shutdown(fd, SHUT_RDWR);
  // The descriptor is removed and closed under one lock. Otherwise the destructor could shut down
  // a number that the system had already given to another socket.
  std::lock_guard lock(mutex_);
  open_fds_.erase(std::remove(open_fds_.begin(), open_fds_.end(), fd), open_fds_.end());
  ::close(fd);
}

}  // namespace orvix_core::models::testing
