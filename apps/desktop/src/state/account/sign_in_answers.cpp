/*
 * Checks the shape of the two sign-in answers before anything is taken from them, and turns a bad
 * shape into a text to show. Both functions keep no state.
 */
#include "apps/desktop/src/state/account/sign_in_answers.h"

#include "apps/desktop/src/services/sentences/failure_sentences.h"
#include "core/store/service_records_json.h"

namespace orvix_desktop::account {

std::expected<std::string, std::string> read_code_answer(const orvix_core::http::Json& answer) {
  if (answer.is_object()) {
    const auto id = answer.find("id");
    // An "id" of another type, such as a number, is treated like a missing one.
    if (id != answer.end() && id->is_string()) return id->get<std::string>();
  }
  return std::unexpected(std::string(kOldServerText));
}

std::expected<VerifiedAccount, std::string> read_verify_answer(
    const orvix_core::http::Json& answer) {
  if (!answer.is_object()) return std::unexpected(std::string(kMissingSessionText));
  const auto token = answer.find("token");
  if (token == answer.end() || !token->is_string()) {
    return std::unexpected(std::string(kMissingSessionText));
  }
  const auto member = answer.find("principal");
  // A missing "principal" is passed on as JSON null, so deserialize_principal judges both cases
  // and its error is logged and worded in one place.
  const orvix_core::http::Json principal = member == answer.end() ? nullptr : *member;
  auto account = orvix_core::store::deserialize_principal(principal);
  if (!account) {
    return std::unexpected(sentences::logged_unreadable_answer("code check", account.error().text()));
  }
  return VerifiedAccount{token->get<std::string>(), std::move(*account)};
}

}  // namespace orvix_desktop::account
