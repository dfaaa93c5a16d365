// The devserver (python3 -m devserver) as a child process on free loopback
// ports, and access tokens for its media server. For end-to-end tests.
#pragma once

#include <sys/types.h>
#include <string>

namespace livekit::test {

class DevserverProcess {
 public:
  // Starts the server from the source tree and waits for its address line.
  DevserverProcess();
  ~DevserverProcess();
  DevserverProcess(const DevserverProcess&) = delete;
  DevserverProcess& operator=(const DevserverProcess&) = delete;

  [[nodiscard]] bool running() const { return !media_url_.empty(); }
  // ws://127.0.0.1:<port>
  [[nodiscard]] const std::string& media_url() const { return media_url_; }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  std::string media_url_;
};

// An HS256 token of the devserver's development key for `identity` in `room`,
// allowed to join, publish, subscribe, send data and set its own attributes.
[[nodiscard]] std::string media_token(const std::string& room, const std::string& identity);

}  // namespace livekit::test
