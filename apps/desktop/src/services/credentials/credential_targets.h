// The desktop's secrets in the credential store: the sign-in token of a service and the
// API key of a language-model provider.
//
// Usage (on a worker thread; the store may block):
//   auto token = store.read(session_credential_target(session.server));
//   auto key = read_llm_credential(store, "custom", address);
//
// Target building is pure and runs anywhere; the reads go to the store the caller
// passes.
#pragma once

#include "platform/linux/credentials/credential_store.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace orvix_desktop::credentials {

using orvix_linux::credentials::CredentialError;
using orvix_linux::credentials::CredentialStore;

// The target of the sign-in token for a service address: trailing "/" removed, the
// service's alias origins mapped to the canonical one, plus the data-folder override.
[[nodiscard]] std::string session_credential_target(std::string_view server);

// The target of a provider's key for the address the key is used with (the provider's
// own address, or the one the user gave). A key is only ever found for that address.
[[nodiscard]] std::string llm_credential_target(std::string_view provider_id,
                                                std::string_view address);

// The three operations under the names the rest of the desktop uses. Each may block:
// call them off the UI thread. A failed delete is an error, not a silent success.
[[nodiscard]] inline std::expected<std::optional<std::string>, CredentialError> read_credential(
    CredentialStore& store, std::string_view target) {
  return store.read(target);
}
[[nodiscard]] inline std::expected<void, CredentialError> write_credential(
    CredentialStore& store, std::string_view target, std::string_view secret) {
  return store.write(target, secret);
}
[[nodiscard]] inline std::expected<void, CredentialError> delete_credential(
    CredentialStore& store, std::string_view target) {
  return store.remove(target);
}

// A provider key as read back: the key, and for the provider "custom" the address it
// was stored with (stored as the address, a line feed, then the key).
struct ProviderKey {
  std::string key;
  std::optional<std::string> address;

  bool operator==(const ProviderKey&) const = default;
};

// Splits a stored provider value at its first line feed; nothing when the key is empty.
[[nodiscard]] std::optional<ProviderKey> parse_provider_key(std::string_view stored);

// The value to store for a provider key: "custom" keeps its address in front.
[[nodiscard]] std::string provider_key_value(std::string_view provider_id, std::string_view address,
                                             std::string_view key);

// Reads the provider's key for `address`; nothing when none is stored or it is empty.
[[nodiscard]] std::expected<std::optional<ProviderKey>, CredentialError> read_llm_credential(
    CredentialStore& store, std::string_view provider_id, std::string_view address);

}  // namespace orvix_desktop::credentials
