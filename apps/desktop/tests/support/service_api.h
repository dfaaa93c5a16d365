// Requests to a service's API as the program makes them (JSON, `X-Orvix: 1`, a bearer token),
// and a sign-up through it with the code read from wherever the test finds it (the development
// server's test controls, or the mail a team's service sent).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace desktop_test {

// An account signed in on the service: its session token and principal id.
struct DevAccount {
  std::string token;
  std::string id;
};

// The sign-in code sent to an address, none while there is none.
using CodeSource = std::function<std::optional<std::string>(const std::string& email)>;

// A request answered with (status, body); none when the server did not answer. HTTPS trusts
// the certificate authorities of the file CURL_CA_BUNDLE names, when it is set.
[[nodiscard]] std::optional<std::pair<long, std::string>> service_request(
    const std::string& url, const std::string& method = "GET", const std::string& body = {},
    const std::string& token = {});

// Signs `email` in on the service at `service` (its origin) with the code `code_for` finds, as
// the sign-in window does, and, given a `name`, names the account. None when a step was refused.
[[nodiscard]] std::optional<DevAccount> sign_up(const std::string& service,
                                                const CodeSource& code_for,
                                                const std::string& email,
                                                const std::string& name = {});

}  // namespace desktop_test
