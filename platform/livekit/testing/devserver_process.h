// The devserver (python3 -m devserver) as a child process on free loopback
// ports, and access tokens for its media server. For end-to-end tests; the one
// launcher of the server that the tests of every component use.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace livekit::test {

struct DevserverOptions {
  // Where the server's own log (its standard error) goes; empty: the test's.
  std::filesystem::path log_file;
  // More of its command line (a state folder of its own, say).
  std::vector<std::string> extra_args;
};

class DevserverProcess {
 public:
  // Starts the server from the source tree and waits (up to 30 s) for its
  // address lines: the media server, the service and the test controls.
  DevserverProcess() : DevserverProcess(DevserverOptions{}) {}
  explicit DevserverProcess(const DevserverOptions& options);
  ~DevserverProcess();
  DevserverProcess(const DevserverProcess&) = delete;
  DevserverProcess& operator=(const DevserverProcess&) = delete;

  [[nodiscard]] bool running() const {
    return !media_url_.empty() && !service_.empty() && !controls_.empty();
  }
  // ws://127.0.0.1:<port>
  [[nodiscard]] const std::string& media_url() const { return media_url_; }
  // http://127.0.0.1:<port> of the first service origin.
  [[nodiscard]] const std::string& service() const { return service_; }
  // The second service origin (https://... under --tls).
  [[nodiscard]] const std::string& reserve() const { return reserve_; }
  // http://127.0.0.1:<port> of the test controls.
  [[nodiscard]] const std::string& controls() const { return controls_; }
  // Kills the server at once (SIGKILL), as when its machine goes: its connections break without
  // a word. Its addresses stay as they were.
  void kill_now();

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  std::string media_url_;
  std::string service_;
  std::string reserve_;
  std::string controls_;
};

// An HS256 token of the devserver's development key for `identity` in `room`,
// allowed to join, publish, subscribe, send data and set its own attributes.
[[nodiscard]] std::string media_token(const std::string& room, const std::string& identity);

// An HS256 token of the development key with the room-administration grant.
[[nodiscard]] std::string admin_token();

// POSTs `json_body` to the media server's admin API (`path` such as
// "/admin/remove_participant") at the http twin of `media_url`, with an admin
// token. Returns the HTTP status, or -1 when the server could not be asked.
int admin_post(const std::string& media_url, const std::string& path, const std::string& json_body);

}  // namespace livekit::test
