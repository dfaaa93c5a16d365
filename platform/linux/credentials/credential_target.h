// Names (targets) under which secrets are kept in the credential store.
//
// A target is a fixed first part and hexadecimal parts joined by "/":
//   com.orvixcall.session/<hex service origin>/<hex data-folder override>
//   com.orvixcall.llm/<hex provider id>/<hex data-folder override>/<hex provider address>
// Hex parts are every UTF-8 byte as two lowercase digits; an empty text gives an empty
// part. The data-folder override (ORVIX_DATA_DIR, else YANTCALL_DATA_DIR) is part of
// every target, so a run with its own data folder has its own secrets.
//
// Language-model keys carry the provider's address in their target, so a key is only
// ever found again for the address it was entered for.
//
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace orvix_linux::credentials {

inline constexpr std::string_view kSessionTargetPrefix = "com.orvixcall.session";
inline constexpr std::string_view kLlmTargetPrefix = "com.orvixcall.llm";

// Every byte of `text` as two lowercase hexadecimal digits.
[[nodiscard]] std::string hex_encode(std::string_view text);

// The value of ORVIX_DATA_DIR, else of YANTCALL_DATA_DIR (an empty value counts as
// set), made valid UTF-8; the empty text when neither is set.
[[nodiscard]] std::string data_dir_override();

// The session token's target for a service origin that the caller has already
// trimmed and mapped to its canonical form.
[[nodiscard]] std::string session_target_for_origin(std::string_view canonical_origin,
                                                    std::string_view data_dir_override);

// A language-model key's target for a provider id and the provider's address.
[[nodiscard]] std::string llm_target_for_address(std::string_view provider_id,
                                                 std::string_view address,
                                                 std::string_view data_dir_override);

}  // namespace orvix_linux::credentials
