// The development server (python3 -m devserver, started by livekit::test::DevserverProcess) on
// free loopback ports, for tests of the desktop against its service API and its test controls:
// requests to it, the sign-in codes it sent, and accounts made through its sign-in.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/desktop/tests/support/service_api.h"
#include "platform/livekit/testing/devserver_process.h"

namespace desktop_test {

class Devserver {
 public:
  // Starts the server from the source tree and waits (up to 30 s) for its address lines; its
  // log goes to `log_file`. `extra_args` go on its command line (a state folder of its own, say).
  explicit Devserver(const std::filesystem::path& log_file,
                     const std::vector<std::string>& extra_args = {});
  Devserver(const Devserver&) = delete;

  [[nodiscard]] bool running() const { return process_.running(); }
  // http://127.0.0.1:<port> of the first service origin.
  [[nodiscard]] const std::string& service() const { return process_.service(); }
  // The second service origin.
  [[nodiscard]] const std::string& reserve() const { return process_.reserve(); }
  [[nodiscard]] const std::string& controls() const { return process_.controls(); }
  // ws://127.0.0.1:<port>
  [[nodiscard]] const std::string& media_url() const { return process_.media_url(); }
  // SIGKILL: the whole server, media side and service, is gone at once.
  void kill_now() { process_.kill_now(); }

  // The latest sign-in code sent to `email` (GET /codes), none when there is none.
  [[nodiscard]] std::optional<std::string> code_for(const std::string& email) const;
  // A request to the service or the controls, answered with (status, body); none when the
  // server did not answer.
  [[nodiscard]] std::optional<std::pair<long, std::string>> request(
      const std::string& url, const std::string& method = "GET", const std::string& body = {},
      const std::string& token = {}) const;
  // Signs `email` in with the code the service sent (as the sign-in window does) and, given a
  // `name`, names the account. None when a step was refused.
  [[nodiscard]] std::optional<DevAccount> sign_up(const std::string& email,
                                                  const std::string& name = {}) const;

 private:
  livekit::test::DevserverProcess process_;
};

}  // namespace desktop_test
