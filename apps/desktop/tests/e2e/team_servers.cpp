/*
 * Starts the media server and the mail sink with matching credentials, and hands a service the
 * options to reach both.
 */
#include "apps/desktop/tests/e2e/team_servers.h"

#include <random>

namespace desktop_test {
namespace {

// Gives 32 hexadecimal digits, each from a fresh random number.
std::string random_secret() {
  std::random_device random;
  std::string secret;
  for (int i = 0; i < 32; ++i) secret += "0123456789abcdef"[random() % 16];
  return secret;
}

}  // namespace

// Members are initialised in the order the class declares them, so the secret and the log's path
// must stay declared before the media server that takes them. The mail lambda holds `this`, so the
// object must outlive its users.
TeamServers::TeamServers(const std::filesystem::path& folder)
    : api_secret_(random_secret()),
      media_log_(folder / "devserver.log"),
      media_(media_log_, {"--api-key", api_key_, "--api-secret", api_secret_}),
      sink_(folder / "mail"),
      from_mail_([this](const std::string& email) { return sink_.code_for(email); }) {}

std::string TeamServers::problem() const {
  if (!media_.running()) return "the development server's media server did not start";
  if (!sink_.running()) return "the SMTP sink did not start (python3-aiosmtpd)";
  return {};
}

OrvixServiceOptions TeamServers::service_options(const std::filesystem::path& folder,
                                                 const std::vector<std::string>& addresses) const {
  return {.folder = folder,
          .media_url = media_.media_url(),
          .api_key = api_key_,
          .api_secret = api_secret_,
          .smtp_port = sink_.port(),
          .addresses = addresses};
}

}  // namespace desktop_test
