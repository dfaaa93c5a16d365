// A local SMTP server for the tests that run the team service (orvix-service): it keeps every
// mail the service sends, and the test reads the sign-in codes from them as a person reads
// their mail. Runs smtp_sink.py beside this file (python3-aiosmtpd) on a free loopback port.
//
//   desktop_test::SmtpSink sink(folder / "mail");
//   ... the service sends to 127.0.0.1:sink.port() ...
//   std::optional<std::string> code = sink.code_for("ann@example.com", 10s);
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace desktop_test {

class ChildProcess;

// One mail as its reader sees it: the body decoded from its transfer encoding.
struct SinkMail {
  std::string to;
  std::string subject;
  std::string body;
};

// The mail in `raw` (headers, a blank line, the body; quoted-printable or 7bit).
[[nodiscard]] SinkMail read_mail(const std::string& raw);

class SmtpSink {
 public:
  // Starts the sink, filing mail into `folder`, and waits (up to 10 s) for its port.
  explicit SmtpSink(const std::filesystem::path& folder);
  ~SmtpSink();
  SmtpSink(const SmtpSink&) = delete;

  [[nodiscard]] bool running() const { return port_ > 0; }
  [[nodiscard]] int port() const { return port_; }
  // Every mail so far, oldest first.
  [[nodiscard]] std::vector<SinkMail> mails() const;
  // The code of the newest sign-in mail to `email`, waiting up to `limit` for one.
  [[nodiscard]] std::optional<std::string> code_for(
      const std::string& email, std::chrono::milliseconds limit = std::chrono::seconds(0)) const;

 private:
  std::filesystem::path folder_;
  std::unique_ptr<ChildProcess> process_;
  int port_ = 0;
};

// A loopback port that refuses every connection (bound, never listening) for as long as it
// lives: an SMTP relay that is down.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  [[nodiscard]] int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace desktop_test
