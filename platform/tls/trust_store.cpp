/*
 * Settles each path from the variables or the default first, then empties it if nothing is there.
 * The look-ups are passed in; the last function binds them to the real process.
 */
#include "platform/tls/trust_store.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace orvix_tls {
namespace {

std::string first_set(const TrustLookups& lookups, std::initializer_list<const char*> names,
                      const char* fallback) {
  for (const char* name : names) {
    const char* value = lookups.variable(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return fallback;
}

}  // namespace

TrustStore trust_store(const TrustLookups& lookups) {
  TrustStore store{first_set(lookups, {"CURL_CA_BUNDLE", "SSL_CERT_FILE"}, kSystemBundle),
                   first_set(lookups, {"SSL_CERT_DIR"}, kSystemFolder)};
  // Checked only after the choice is made, so a missing CURL_CA_BUNDLE file leaves this empty even
  // when SSL_CERT_FILE names a real one.
  if (!lookups.exists(store.file, false)) store.file.clear();
  if (!lookups.exists(store.folder, true)) store.folder.clear();
  return store;
}

TrustStore system_trust_store() {
  return trust_store({
      .variable = [](const char* name) -> const char* { return std::getenv(name); },
      .exists =
          [](const std::string& path, bool folder) {
            // With an error code, a look-up that fails counts as absent instead of throwing.
            std::error_code ec;
            return folder ? std::filesystem::is_directory(path, ec)
                          : std::filesystem::is_regular_file(path, ec);
          },
  });
}

}  // namespace orvix_tls
