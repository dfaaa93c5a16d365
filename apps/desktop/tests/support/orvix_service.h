// The team service as a team runs it (/usr/bin/python3 -m orvix_service --config FILE), started
// by a test on loopback: its config file made as the README says, from the example config
// beside the service with its settings edited, in a folder of the test's; its database a
// SQLite file there (or a PostgreSQL database that several of them share), its mail sent by
// SMTP to a port the test names (an `SmtpSink`, or a relay that is down), and the media server
// reached by its URL, API key and secret only. Its web origin is its own address, as when one
// host name serves the program's requests and the links' page.
//
//   desktop_test::OrvixService service({.folder = folder / "service",
//                                       .media_url = devserver.media_url(),
//                                       .api_key = "teamkey", .api_secret = secret,
//                                       .smtp_port = sink.port()});
//   ... the program is started with --server service.url() ...
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace desktop_test {

class ChildProcess;

struct OrvixServiceOptions {
  std::filesystem::path folder;  // config, secret file, database and log
  std::string media_url;         // ws://...
  std::string api_key;
  std::string api_secret;  // written to a file only the test's user can read
  int smtp_port = 0;       // on 127.0.0.1, without TLS or login
  // Who may have an account ([accounts]): the example's "invited", with these addresses, the
  // people who start the team.
  std::string sign_up = "invited";
  std::vector<std::string> addresses;
  // The address it listens on: another loopback address (127.0.0.2, 127.0.0.3) stands for a
  // host of its own. Port 0 takes a free one.
  std::string host = "127.0.0.1";
  int port = 0;
  // Where room links and invitations point; empty: its own address.
  std::string web_origin;
  // PostgreSQL in place of the SQLite file: the database's URL (no password in it) and a file
  // holding the password.
  std::string database_url;
  std::filesystem::path database_password_file;
  // HTTPS with this certificate (PEM, for the host's address) and key, as a service without a
  // proxy serves; none: plain HTTP.
  std::filesystem::path tls_certificate;
  std::filesystem::path tls_key;
};

class OrvixService {
 public:
  // Writes the config and starts the service, waiting (up to 30 s) for the "listening on" line
  // of its log.
  explicit OrvixService(const OrvixServiceOptions& options);
  ~OrvixService();
  OrvixService(const OrvixService&) = delete;

  [[nodiscard]] bool running() const { return !url_.empty(); }
  // http(s)://<host>:<port>, the origin the program is given with --server, and the web origin
  // that room links and invitations start with unless the options name another.
  [[nodiscard]] const std::string& url() const { return url_; }
  [[nodiscard]] int port() const { return port_; }
  // Its log (standard error, of every start): what went wrong when it did not start.
  [[nodiscard]] std::filesystem::path log() const { return folder_ / "orvix-service.log"; }

  // As a host that dies: SIGKILL, no goodbye.
  void kill_now();
  // Starts it again from the same config file, on the same address; false when it did not
  // start listening.
  bool restart();

 private:
  bool start();

  std::filesystem::path folder_;
  std::filesystem::path config_file_;
  int port_ = 0;
  std::unique_ptr<ChildProcess> process_;
  std::string url_;
};

}  // namespace desktop_test
