// The development server (python3 -m devserver) as a child process on free loopback ports, for
// tests of the desktop against its service API and its test controls.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace desktop_test {

class Devserver {
 public:
  // Starts the server from the source tree and waits (up to 30 s) for its address lines; its
  // log goes to `log_file`. `extra_args` go on its command line (a state folder of its own, say).
  explicit Devserver(const std::filesystem::path& log_file,
                     const std::vector<std::string>& extra_args = {});
  ~Devserver();
  Devserver(const Devserver&) = delete;

  [[nodiscard]] bool running() const { return !service_.empty() && !controls_.empty(); }
  // http://127.0.0.1:<port> of the first service origin.
  [[nodiscard]] const std::string& service() const { return service_; }
  [[nodiscard]] const std::string& controls() const { return controls_; }

  // The latest sign-in code sent to `email` (GET /codes), none when there is none.
  [[nodiscard]] std::optional<std::string> code_for(const std::string& email) const;
  // A request to the service or the controls, answered with (status, body); none when the
  // server did not answer.
  [[nodiscard]] std::optional<std::pair<long, std::string>> request(
      const std::string& url, const std::string& method = "GET", const std::string& body = {},
      const std::string& token = {}) const;

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  std::string service_;
  std::string controls_;
};

}  // namespace desktop_test
