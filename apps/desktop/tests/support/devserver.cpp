/*
 * Drives the development server over HTTP, on top of the shared service_request and sign_up
 * helpers. A sign-up asks the service for a code and fetches that code through the server's
 * controls with code_for().
 */
#include "apps/desktop/tests/support/devserver.h"

#include <curl/curl.h>

#include <nlohmann/json.hpp>

namespace desktop_test {

Devserver::Devserver(const std::filesystem::path& log_file,
                     const std::vector<std::string>& extra_args)
    : process_(livekit::test::DevserverOptions{.log_file = log_file, .extra_args = extra_args}) {}

std::optional<std::pair<long, std::string>> Devserver::request(const std::string& url,
                                                               const std::string& method,
                                                               const std::string& body,
                                                               const std::string& token) const {
  return service_request(url, method, body, token);
}

std::optional<std::string> Devserver::code_for(const std::string& email) const {
  char* escaped = curl_easy_escape(nullptr, email.c_str(), static_cast<int>(email.size()));
  const std::string url = controls() + "/codes?email=" + escaped;
  curl_free(escaped);
  auto answer = request(url);
  if (!answer || answer->first != 200) return std::nullopt;
  // With exceptions off, a malformed body parses to a discarded value, which is_object() turns
  // down.
  const auto json = nlohmann::json::parse(answer->second, nullptr, false);
  if (!json.is_object() || !json.contains("code") || !json["code"].is_string()) {
    return std::nullopt;
  }
  return json["code"].get<std::string>();
}

std::optional<DevAccount> Devserver::sign_up(const std::string& email,
                                             const std::string& name) const {
  // Qualified because the member of the same name hides the free function.
  return desktop_test::sign_up(
      service(), [this](const std::string& address) { return code_for(address); }, email, name);
}

}  // namespace desktop_test
