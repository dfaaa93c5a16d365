/*
 * Turns the service's answer about who may sign up into one sentence for the sign-in window, and
 * asks the service for that answer. `fetch_sign_up_footer` awaits the GET and hands the JSON to
 * `sign_up_footer_text`, which depends on nothing but its argument. An empty string stands for "no
 * footer" wherever the request fails or the answer has another shape.
 */
#include "apps/desktop/src/state/account/sign_up_rule.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "apps/desktop/src/services/network/app_http.h"
#include "apps/desktop/src/state/account/service_call.h"
#include "apps/desktop/src/state/shell/origin_in_use.h"
#include "platform/kit/app/app.h"

namespace orvix_desktop::account {
namespace {

using orvix_core::http::Json;

// The longest domain name there is; a longer entry is not read as one.
constexpr std::size_t kMaxDomainBytes = 253;

// ASCII only, so a name with other letters passes only in its encoded "xn--" form.
bool is_domain_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.';
}

// "a", "a or b", "a, b or c", "a, b, c and others".
std::string domains_text(const std::vector<std::string>& domains) {
  std::string text;
  const std::size_t named = std::min(domains.size(), kNamedDomains);
  for (std::size_t i = 0; i < named; ++i) {
    // With four domains three are named: at i = 2 the size test fails, so the third also gets a
    // comma and " and others" closes the list. With exactly three, the third gets " or ".
    if (i > 0) text += (i + 1 == named && domains.size() <= kNamedDomains) ? " or " : ", ";
    text += domains[i];
  }
  if (domains.size() > kNamedDomains) text += " and others";
  return text;
}

}  // namespace

std::string sign_up_footer_text(const Json& answer) {
  if (!answer.is_object()) return "";
  const auto rule = answer.find("sign_up");
  if (rule == answer.end() || !rule->is_string()) return "";
  const std::string& name = rule->get_ref<const std::string&>();
  if (name == "invited") return "Orvix is invite-only for now.";
  if (name == "addresses") return "Only addresses this service lists can sign in.";
  if (name != "domains") return "";
  const auto listed = answer.find("domains");
  if (listed == answer.end() || !listed->is_array()) return "";
  std::vector<std::string> domains;
  for (const Json& domain : *listed) {
    // Text from the service goes on the window only when it is a plain domain name.
    if (!domain.is_string()) return "";
    const std::string& text = domain.get_ref<const std::string&>();
    if (text.empty() || text.size() > kMaxDomainBytes || !std::ranges::all_of(text, is_domain_char)) {
      return "";
    }
    // One more than `kNamedDomains` is kept, since that fourth entry tells `domains_text` there
    // are others. Later entries are still checked, so a bad one anywhere drops the whole footer.
    if (domains.size() <= kNamedDomains) domains.push_back(text);
  }
  if (domains.empty()) return "";
  return fmt::format("Only addresses at {} can sign in.", domains_text(domains));
}

kit::Task<std::string> fetch_sign_up_footer(kit::App& app, std::string server) {
  auto asked = service_call(
      app, shell::service_request_for_server(server, std::nullopt, "/auth/sign-up", std::nullopt,
                                             "GET", network::service_origins(app)));
  auto answer = co_await asked;
  if (!answer) co_return std::string();
  co_return sign_up_footer_text(*answer);
}

}  // namespace orvix_desktop::account
