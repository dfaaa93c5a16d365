#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for download tests and benchmarks. It serves one blob
// at "/file" and honours "Range: bytes=N-" with 206 answers (Python's http.server ignores
// ranges). Knobs make it misbehave the ways real servers do: answer a range request with 200
// or an error status, cut the connection after some bytes, or hold the body until released.
// "/redirect" answers 302 to "/file".
//
// Owned by the test; each connection is served on a thread of its own; the destructor stops
// accepting, releases held answers and joins every thread.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvix_core::models::testing {

class RangeServer {
 public:
  struct Request {
    std::string path;
    std::optional<std::string> range;  // the Range header, as sent
  };

  explicit RangeServer(std::string content);
  ~RangeServer();
  RangeServer(const RangeServer&) = delete;
  RangeServer& operator=(const RangeServer&) = delete;

  [[nodiscard]] std::string url(const std::string& path = "/file") const;

  // Status for every answer (0: the normal 200/206), with a short error body when not 2xx.
  void set_status(int status);
  // Status for answers to range requests only (206 by default; 200 sends the whole file).
  void set_range_status(int status);
  // The next `times` answers stop after `bytes` body bytes and drop the connection.
  void cut_after(std::uint64_t bytes, int times = 1);
  // Answers send `bytes` body bytes, then wait for release() before the rest.
  void hold_after(std::uint64_t bytes);
  void release();

  [[nodiscard]] std::vector<Request> requests();
  // Waits until `count` requests have arrived (at most 10 s).
  bool wait_for_requests(std::size_t count);

 private:
  void accept_loop();
  void serve(int fd);

  const std::string content_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread acceptor_;

  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  int status_ = 0;
  int range_status_ = 206;
  std::uint64_t cut_bytes_ = 0;
  int cut_times_ = 0;
  std::optional<std::uint64_t> hold_bytes_;
  bool released_ = false;
  std::vector<Request> requests_;
  std::vector<std::thread> connections_;
  std::vector<int> open_fds_;
};

}  // namespace orvix_core::models::testing
