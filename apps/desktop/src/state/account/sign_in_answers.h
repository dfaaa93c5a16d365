// What the service's two sign-in answers hold: the sign-in request id of a code request, and
// the bearer token and account of a verified code. Pure; any thread. The token is never logged
// or shown, and no error text carries it.
#pragma once

#include <expected>
#include <string>

#include "core/http/service_error.h"
#include "core/store/service_records.h"

namespace orvix_desktop::account {

inline constexpr const char* kOldServerText = "Update the server to sign in with a code";
inline constexpr const char* kMissingSessionText = "Missing session";

// The request id ("id", a string) of an answer to POST /auth/request; every other key is
// ignored. An answer without one comes from a service that cannot sign in with codes.
[[nodiscard]] std::expected<std::string, std::string> read_code_answer(
    const orvix_core::http::Json& answer);

struct VerifiedAccount {
  std::string token;
  orvix_core::store::Principal principal;
};

// The "token" (a string, looked at first) and the "principal" of an answer to
// POST /auth/verify; the error is the text to show.
[[nodiscard]] std::expected<VerifiedAccount, std::string> read_verify_answer(
    const orvix_core::http::Json& answer);

}  // namespace orvix_desktop::account
