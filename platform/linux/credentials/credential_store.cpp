/*
 * Turns stored bytes into a secret, treating empty or non-UTF-8 content as if nothing were stored.
 */
#include "platform/linux/credentials/credential_store.h"

#include "platform/linux/credentials/utf8.h"

namespace orvix_linux::credentials {

std::optional<std::string> secret_from_stored_bytes(std::string_view bytes) {
  if (bytes.empty() || !is_valid_utf8(bytes)) return std::nullopt;
  return std::string(bytes);
}

}  // namespace orvix_linux::credentials
