/*
 * Defines the libsecret functions the keyring store calls under their own C names, so that the
 * store links without libsecret and each call goes through a table of pointers found in the opened
 * library. The macro lists of names give Table both its fields and its look-ups, and a forwarder
 * hands call() the field and the value to return when there is no function. Forwarders that take a
 * GError pass through opened() first, because call() is given a return value but no sentence to
 * report.
 */
#include "loaders/secret/secret_library.h"

#include <string>
#include <vector>

#include "loaders/dlopen/function_table.h"
#include "loaders/secret/libsecret.h"

namespace orvix_secret {
namespace {

// Every libsecret function our keyring store calls.
#define ORVIX_SECRET_FUNCTIONS(X)        \
  X(secret_error_get_quark)              \
  X(secret_password_clearv_sync)         \
  X(secret_password_lookupv_binary_sync) \
  X(secret_password_storev_binary_sync)  \
  X(secret_service_get_sync)             \
  X(secret_value_get)                    \
  X(secret_value_new)                    \
  X(secret_value_unref)

// Those it can do without: API libsecret may change or drop.
#define ORVIX_SECRET_FUNCTIONS_IF_THERE(X) X(secret_service_search_for_dbus_paths_sync)

// Holds one pointer per listed function under the function's own name, which is why the forwarders
// write &T::name: the bare name would be the forwarder itself. A name added to a list gets its
// field and its look-up together, but its forwarder below is written by hand.
struct Table {
  ORVIX_SECRET_FUNCTIONS(ORVIX_DLOPEN_FIELD)
  ORVIX_SECRET_FUNCTIONS_IF_THERE(ORVIX_DLOPEN_FIELD)

  static std::vector<std::string> libraries() { return {"libsecret-1.so.0"}; }
  void find(orvix_dlopen::FunctionFinder& finder) {
    // A name of the first list that is not found makes the library count as not loaded, with the
    // missing_functions sentence. A name of the second list may stay null, and its forwarder has
    // to test for that.
    ORVIX_SECRET_FUNCTIONS(ORVIX_DLOPEN_FIND)
    ORVIX_SECRET_FUNCTIONS_IF_THERE(ORVIX_DLOPEN_FIND_IF_THERE)
  }

  static constexpr orvix_dlopen::Sentences kSentences{
      .not_opened = "libsecret could not be loaded ({}); install it to keep your sign-in.",
      .missing_functions = "The installed libsecret lacks functions this program needs ({}); "
                           "install the libsecret it was built with.",
  };
};

}  // namespace

const orvix_dlopen::ProcessLibrary& library() { return orvix_dlopen::kProcessLibrary<Table>; }

}  // namespace orvix_secret

// The libsecret functions themselves, as the keyring store sees them: each forwards to the
// loaded function, or fails the way libsecret does when it could not be loaded.
using orvix_dlopen::call;
using orvix_dlopen::call_void;
using T = orvix_secret::Table;

namespace {

// Whether the library's table holds functions (it opened); false sets `error` to why not.
bool opened(GError** error) {
  const auto& why = orvix_secret::library().load_error();
  if (!why) return true;
  // GLib copies the message and does nothing when `error` is null, so a caller may pass no GError.
  // The quark keeps the pointer to its string, which must therefore live as long as the process,
  // as a literal does. This domain is not libsecret's, so a comparison with
  // secret_error_get_quark() does not match it.
  g_set_error_literal(error, g_quark_from_static_string("orvix-library-error-quark"), 0,
                      why->c_str());
  return false;
}

}  // namespace

extern "C" {

GQuark secret_error_get_quark(void) { return call(&T::secret_error_get_quark, GQuark{0}); }
gboolean secret_password_clearv_sync(const SecretSchema* schema, GHashTable* attributes,
                                     GCancellable* cancellable, GError** error) {
  if (!opened(error)) return FALSE;
  return call(&T::secret_password_clearv_sync, FALSE, schema, attributes, cancellable, error);
}
// Libsecret also returns null, with no error, when no item matches. The GError that opened() sets
// is what lets a caller tell a library that did not load from a secret that was never saved.
SecretValue* secret_password_lookupv_binary_sync(const SecretSchema* schema,
                                                 GHashTable* attributes,
                                                 GCancellable* cancellable, GError** error) {
  if (!opened(error)) return nullptr;
  return call(&T::secret_password_lookupv_binary_sync, nullptr, schema, attributes, cancellable,
              error);
}
gboolean secret_password_storev_binary_sync(const SecretSchema* schema, GHashTable* attributes,
                                            const gchar* collection, const gchar* label,
                                            SecretValue* value, GCancellable* cancellable,
                                            GError** error) {
  if (!opened(error)) return FALSE;
  return call(&T::secret_password_storev_binary_sync, FALSE, schema, attributes, collection,
              label, value, cancellable, error);
}
SecretService* secret_service_get_sync(SecretServiceFlags flags, GCancellable* cancellable,
                                       GError** error) {
  if (!opened(error)) return nullptr;
  return call(&T::secret_service_get_sync, nullptr, flags, cancellable, error);
}
gboolean secret_service_search_for_dbus_paths_sync(SecretService* self, const SecretSchema* schema,
                                                   GHashTable* attributes,
                                                   GCancellable* cancellable, gchar*** unlocked,
                                                   gchar*** locked, GError** error) {
  if (!opened(error)) return FALSE;
  // The library can be open and this one field still null, which opened() does not notice. Without
  // this test the caller would get FALSE with no GError to explain it.
  if (orvix_dlopen::ProcessTable<T>::get().table.secret_service_search_for_dbus_paths_sync ==
      nullptr) {
    g_set_error_literal(error, g_quark_from_static_string("orvix-library-error-quark"), 0,
                        "The installed libsecret cannot search for the paths of items.");
    return FALSE;
  }
  return call(&T::secret_service_search_for_dbus_paths_sync, FALSE, self, schema, attributes,
              cancellable, unlocked, locked, error);
}
const gchar* secret_value_get(SecretValue* value, gsize* length) {
  return call(&T::secret_value_get, nullptr, value, length);
}
// `length` counts the bytes, so "a\0b" with length 3 keeps its zero byte. There is no GError here:
// null is the whole report of a library that did not load.
SecretValue* secret_value_new(const gchar* secret, gssize length, const gchar* content_type) {
  return call(&T::secret_value_new, nullptr, secret, length, content_type);
}
void secret_value_unref(gpointer value) { call_void(&T::secret_value_unref, value); }

}  // extern "C"
