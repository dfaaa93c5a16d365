// What a team's calls run on besides the program and its service, started for an end-to-end
// test in a folder of its own: the development server's media server on an API key and secret
// of this run (a team's service reaches it by URL, key and secret only; the development
// server's own service and test controls go unused), and an SMTP sink for the service's mail,
// from which the people read their sign-in codes.
//
//   TeamServers team(folder);
//   ASSERT_EQ(team.problem(), "");
//   OrvixService service(team.service_options(folder / "service", {"alice@example.com"}));
//   ASSERT_EQ(sign_in(alice, service.url(), team.from_mail(), "alice@example.com", "Alice"), "");
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "apps/desktop/tests/support/devserver.h"
#include "apps/desktop/tests/support/orvix_service.h"
#include "apps/desktop/tests/support/service_api.h"
#include "apps/desktop/tests/support/smtp_sink.h"

namespace desktop_test {

class TeamServers {
 public:
  explicit TeamServers(const std::filesystem::path& folder);
  TeamServers(const TeamServers&) = delete;

  // Why a server did not start; empty when both run.
  [[nodiscard]] std::string problem() const;
  // A service's options on these servers, in `folder`, which starts the team with `addresses`
  // (the example's sign-up rule: they, and whom they invite).
  [[nodiscard]] OrvixServiceOptions service_options(
      const std::filesystem::path& folder, const std::vector<std::string>& addresses) const;
  [[nodiscard]] SmtpSink& sink() { return sink_; }
  // The newest code the service mailed to an address.
  [[nodiscard]] const CodeSource& from_mail() const { return from_mail_; }
  [[nodiscard]] const std::filesystem::path& media_log() const { return media_log_; }

 private:
  const std::string api_key_ = "teamkey";
  const std::string api_secret_;
  const std::filesystem::path media_log_;
  Devserver media_;
  SmtpSink sink_;
  const CodeSource from_mail_;
};

}  // namespace desktop_test
