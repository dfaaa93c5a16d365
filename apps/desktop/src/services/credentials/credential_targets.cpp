/*
 * Names the stored secrets and converts provider keys to and from their stored text. Reading a key
 * builds its target from provider and address, asks the store, then parses the value found.
 */
#include "apps/desktop/src/services/credentials/credential_targets.h"

#include "core/http/origins.h"
#include "platform/linux/credentials/credential_target.h"

namespace orvix_desktop::credentials {

namespace linux_credentials = orvix_linux::credentials;

std::string session_credential_target(std::string_view server) {
  // Slashes go before the origin is normalized, so an address typed with or without a trailing "/"
  // finds the same token.
  const std::string origin =
      orvix_core::http::normalize_server_origin(orvix_core::http::trim_trailing_slashes(server));
  return linux_credentials::session_target_for_origin(origin,
                                                      linux_credentials::data_dir_override());
}

std::string llm_credential_target(std::string_view provider_id, std::string_view address) {
  return linux_credentials::llm_target_for_address(provider_id, address,
                                                   linux_credentials::data_dir_override());
}

std::optional<ProviderKey> parse_provider_key(std::string_view stored) {
  ProviderKey parsed;
  // "addr\nkey" gives both parts, "key" alone leaves the address unset, and "addr\n" counts as no
  // key.
  const std::size_t line_feed = stored.find('\n');
  if (line_feed == std::string_view::npos) {
    parsed.key = std::string(stored);
  } else {
    parsed.address = std::string(stored.substr(0, line_feed));
    parsed.key = std::string(stored.substr(line_feed + 1));
  }
  if (parsed.key.empty()) return std::nullopt;
  return parsed;
}

std::string provider_key_value(std::string_view provider_id, std::string_view address,
                               std::string_view key) {
  if (provider_id != "custom") return std::string(key);
  std::string value(address);
  value += '\n';
  value += key;
  return value;
}

std::expected<std::optional<ProviderKey>, CredentialError> read_llm_credential(
    CredentialStore& store, std::string_view provider_id, std::string_view address) {
  // Keeps two cases apart for the caller: a store failure is an error, while a missing or empty
  // key is a success holding nothing.
  auto stored = store.read(llm_credential_target(provider_id, address));
  if (!stored) return std::unexpected(stored.error());
  if (!*stored) return std::optional<ProviderKey>();
  return parse_provider_key(**stored);
}

}  // namespace orvix_desktop::credentials
