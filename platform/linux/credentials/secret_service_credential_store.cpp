#include "platform/linux/credentials/secret_service_credential_store.h"

#include "loaders/secret/libsecret.h"

#include <memory>
#include <string>

namespace orvix_linux::credentials {
namespace {

constexpr char kAttributeTarget[] = "target";
constexpr char kContentType[] = "text/plain";

const SecretSchema* credential_schema() {
  static const SecretSchema schema = {
      "com.orvixcall.Credential",
      SECRET_SCHEMA_NONE,
      {{kAttributeTarget, SECRET_SCHEMA_ATTRIBUTE_STRING},
       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
  };
  return &schema;
}

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct SecretValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using ValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

struct HashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using AttributesPtr = std::unique_ptr<GHashTable, HashTableUnref>;

// The attributes that name a credential: its target, borrowed from `target` for as long as the
// table is used.
AttributesPtr target_attributes(const std::string& target) {
  AttributesPtr attributes(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(attributes.get(), const_cast<char*>(kAttributeTarget),
                      const_cast<char*>(target.c_str()));
  return attributes;
}

// Turns libsecret's error into ours. The texts are shown to the user as they are.
CredentialError to_credential_error(const GError& error) {
  const std::string detail = error.message != nullptr ? error.message : "";
  if (error.domain == SECRET_ERROR && error.code == SECRET_ERROR_IS_LOCKED) {
    return {CredentialError::Kind::Locked, "the keyring is locked"};
  }
  // Connecting to the session bus fails in GIO; a bus without a Secret Service answers
  // with a D-Bus error.
  if (error.domain == G_IO_ERROR || error.domain == G_DBUS_ERROR) {
    return {CredentialError::Kind::Unavailable,
            "no keyring is available (the Secret Service did not answer: " + detail + ")"};
  }
  return {CredentialError::Kind::Failed, "the keyring failed: " + detail};
}

// Whether the keyring holds no credential for `target`, locked or not. Asked before a lookup,
// which first opens an encrypted session with the keyring (a key exchange on both sides, some
// milliseconds the first window waits for): one that finds nothing needs none.
std::expected<bool, CredentialError> nothing_stored(const std::string& target) {
  GError* raw_error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &raw_error);
  ErrorPtr error(raw_error);
  if (error) return std::unexpected(to_credential_error(*error));
  if (service == nullptr) {
    return std::unexpected(CredentialError{CredentialError::Kind::Failed,
                                           "the keyring did not answer the search"});
  }
  gchar** unlocked = nullptr;
  gchar** locked = nullptr;
  const gboolean searched = secret_service_search_for_dbus_paths_sync(
      service, credential_schema(), target_attributes(target).get(), nullptr, &unlocked, &locked,
      &raw_error);
  error.reset(raw_error);
  g_object_unref(service);
  const bool none = (unlocked == nullptr || *unlocked == nullptr) &&
                    (locked == nullptr || *locked == nullptr);
  g_strfreev(unlocked);
  g_strfreev(locked);
  if (error) return std::unexpected(to_credential_error(*error));
  if (!searched) {
    return std::unexpected(CredentialError{CredentialError::Kind::Failed,
                                           "the keyring did not answer the search"});
  }
  return none;
}

}  // namespace

SecretServiceCredentialStore::SecretServiceCredentialStore(Deps deps)
    : deps_(std::move(deps)), worker_(std::make_unique<KeyringWorker>(deps_.deadline, deps_.waits)) {}

std::expected<void, CredentialError> SecretServiceCredentialStore::check_thread() const {
  if (deps_.ui_thread && *deps_.ui_thread == std::this_thread::get_id()) {
    return std::unexpected(CredentialError{CredentialError::Kind::WrongThread,
                                           "the keyring was asked on the UI thread"});
  }
  return {};
}

std::expected<std::optional<std::string>, CredentialError> SecretServiceCredentialStore::read(
    std::string_view target) {
  if (auto checked = check_thread(); !checked) return std::unexpected(checked.error());
  return worker_->run<std::optional<std::string>>(
      [attribute = std::string(target),
       search = deps_.nothing_stored ? deps_.nothing_stored : &nothing_stored]()
          -> std::expected<std::optional<std::string>, CredentialError> {
        // The search only spares the lookup's session when nothing is stored: one that fails
        // (a libsecret without it included) leaves the answer to the lookup.
        if (const auto none = search(attribute); none && *none) return std::optional<std::string>();
        GError* raw_error = nullptr;
        ValuePtr value(secret_password_lookupv_binary_sync(
            credential_schema(), target_attributes(attribute).get(), nullptr, &raw_error));
        ErrorPtr error(raw_error);
        if (error) return std::unexpected(to_credential_error(*error));
        if (!value) return std::optional<std::string>();
        gsize length = 0;
        const gchar* bytes = secret_value_get(value.get(), &length);
        return secret_from_stored_bytes(std::string_view(bytes, length));
      });
}

std::expected<void, CredentialError> SecretServiceCredentialStore::write(std::string_view target,
                                                                         std::string_view secret) {
  if (auto checked = check_thread(); !checked) return checked;
  return worker_->run<void>(
      [attribute = std::string(target),
       secret = std::string(secret)]() -> std::expected<void, CredentialError> {
        const std::string label = "Orvix " + attribute;
        ValuePtr value(
            secret_value_new(secret.data(), static_cast<gssize>(secret.size()), kContentType));
        GError* raw_error = nullptr;
        const gboolean stored = secret_password_storev_binary_sync(
            credential_schema(), target_attributes(attribute).get(), SECRET_COLLECTION_DEFAULT,
            label.c_str(), value.get(), nullptr, &raw_error);
        ErrorPtr error(raw_error);
        if (error) return std::unexpected(to_credential_error(*error));
        if (!stored) {
          return std::unexpected(CredentialError{CredentialError::Kind::Failed,
                                                 "the keyring did not store the secret"});
        }
        return {};
      });
}

std::expected<void, CredentialError> SecretServiceCredentialStore::remove(std::string_view target) {
  if (auto checked = check_thread(); !checked) return checked;
  return worker_->run<void>(
      [attribute = std::string(target)]() -> std::expected<void, CredentialError> {
        GError* raw_error = nullptr;
        // The result says whether anything was removed; nothing stored is success too.
        secret_password_clearv_sync(credential_schema(), target_attributes(attribute).get(),
                                    nullptr, &raw_error);
        ErrorPtr error(raw_error);
        if (error) return std::unexpected(to_credential_error(*error));
        return {};
      });
}

}  // namespace orvix_linux::credentials
