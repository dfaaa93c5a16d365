/*
 * Sends single blocking HTTP requests with curl and builds a whole sign-up out of them. sign_up()
 * asks for a code, fetches it from the caller's source, exchanges it for a token and then uses
 * that token to set the name. Each step needs the answer of the one before, and the first that
 * fails ends the sign-up with no account.
 */
#include "apps/desktop/tests/support/service_api.h"

#include <curl/curl.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

namespace desktop_test {
namespace {

// curl hands over the body in pieces, so each is appended; returning fewer bytes than were given
// would make it abort the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

}  // namespace

std::optional<std::pair<long, std::string>> service_request(const std::string& url,
                                                            const std::string& method,
                                                            const std::string& body,
                                                            const std::string& token) {
  CURL* curl = curl_easy_init();
  if (!curl) return std::nullopt;
  std::string answer;
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  headers = curl_slist_append(headers, "X-Orvix: 1");
  if (!token.empty())
    headers = curl_slist_append(headers, ("Authorization: Bearer " + token).c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // A service behind a certificate of the test's own, trusted as the curl tool trusts one.
  if (const char* authorities = std::getenv("CURL_CA_BUNDLE")) {
    curl_easy_setopt(curl, CURLOPT_CAINFO, authorities);
  }
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // curl keeps only the pointer to the body, which has to stay alive until the transfer is done. A
  // GET is sent without one.
  if (method != "GET") curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  // Limits the whole request to three seconds, connecting included.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 3L);
  const CURLcode done = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  // The header list is not copied by curl, so it is freed only after the transfer.
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  // A refusal such as 403 still counts as CURLE_OK and comes back with its status; none means that
  // the transfer itself failed.
  if (done != CURLE_OK) return std::nullopt;
  return std::pair(status, answer);
}

std::optional<DevAccount> sign_up(const std::string& service, const CodeSource& code_for,
                                  const std::string& email, const std::string& name) {
  using nlohmann::json;
  const auto asked = service_request(service + "/api/auth/request", "POST",
                                     json{{"email", email}}.dump());
  if (!asked || asked->first != 200) return std::nullopt;
  // With exceptions off, malformed JSON gives a discarded value, which then fails the is_object()
  // check.
  const json ask = json::parse(asked->second, nullptr, false);
  // Looked up only after the service accepted the request, since that request is what has the code
  // sent.
  const std::optional<std::string> code = code_for(email);
  if (!ask.is_object() || !ask.contains("id") || !code) return std::nullopt;
  const auto verified = service_request(service + "/api/auth/verify", "POST",
                                        json{{"id", ask["id"]}, {"code", *code}}.dump());
  if (!verified || verified->first != 200) return std::nullopt;
  const json answer = json::parse(verified->second, nullptr, false);
  // A missing token falls back to a null value, which is not a string, so absent and wrongly typed
  // fields are refused alike.
  if (!answer.is_object() || !answer.value("token", json()).is_string() ||
      !answer.contains("principal") || !answer["principal"].value("id", json()).is_string()) {
    return std::nullopt;
  }
  DevAccount account{answer["token"].get<std::string>(),
                     answer["principal"]["id"].get<std::string>()};
  // An account that was signed in but could not be named is reported as none, too.
  if (!name.empty()) {
    const auto named = service_request(service + "/api/auth/me", "PATCH",
                                       json{{"name", name}}.dump(), account.token);
    if (!named || named->first != 200) return std::nullopt;
  }
  return account;
}

}  // namespace desktop_test
