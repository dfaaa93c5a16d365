/*
 * Lets the program call GIO and GObject by their usual names while both libraries are opened at
 * run time. A macro list builds a table of function pointers and the lookups that fill it, and the
 * extern "C" functions below pass their arguments through it. Where a function reports through a
 * GError, its forwarder first asks have(); if the pointer is null, unloaded() puts the reason for
 * the failed load in the error and gives the failure value. The others simply return a neutral
 * value or do nothing.
 */
#include "loaders/gio/gio_library.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include <string>
#include <vector>

#include "loaders/dlopen/function_table.h"

namespace orvix_gio {
namespace {

// Every GIO function our code and libwebrtc call, and the two of GObject (the second library).
#define ORVIX_GIO_FUNCTIONS(X)                                \
  X(1, g_bus_get)                                             \
  X(1, g_bus_get_finish)                                      \
  X(1, g_cancellable_cancel)                                  \
  X(1, g_cancellable_new)                                     \
  X(1, g_dbus_address_get_for_bus_sync)                       \
  X(1, g_dbus_connection_call)                                \
  X(1, g_dbus_connection_call_finish)                         \
  X(1, g_dbus_connection_call_sync)                           \
  X(1, g_dbus_connection_call_with_unix_fd_list)              \
  X(1, g_dbus_connection_call_with_unix_fd_list_finish)       \
  X(1, g_dbus_connection_close_sync)                          \
  X(1, g_dbus_connection_get_type)                            \
  X(1, g_dbus_connection_get_unique_name)                     \
  X(1, g_dbus_connection_new_for_address_sync)                \
  X(1, g_dbus_connection_send_message)                        \
  X(1, g_dbus_connection_signal_subscribe)                    \
  X(1, g_dbus_connection_signal_unsubscribe)                  \
  X(1, g_dbus_error_quark)                                    \
  X(1, g_dbus_message_new_method_call)                        \
  X(1, g_dbus_proxy_call)                                     \
  X(1, g_dbus_proxy_call_finish)                              \
  X(1, g_dbus_proxy_call_with_unix_fd_list)                   \
  X(1, g_dbus_proxy_call_with_unix_fd_list_finish)            \
  X(1, g_dbus_proxy_get_cached_property)                      \
  X(1, g_dbus_proxy_get_connection)                           \
  X(1, g_dbus_proxy_new_finish)                               \
  X(1, g_dbus_proxy_new_for_bus)                              \
  X(1, g_io_error_quark)                                      \
  X(1, g_unix_fd_list_get)                                    \
  X(1, g_unix_fd_list_get_length)                             \
  X(0, g_object_unref)                                        \
  X(0, g_type_check_instance_cast)

// The number in each line of the list is a position in libraries(), and the name becomes a field
// here. A forwarder below can only name a function that has such a line.
struct Table {
  ORVIX_GIO_FUNCTIONS(ORVIX_DLOPEN_FIELD_IN)

  static std::vector<std::string> libraries() {
    // GObject comes first because GIO depends on it. Swapping the two means changing the 0s and 1s
    // of the list as well, and the order that loader_refusal_test.cpp repeats.
    return {"libgobject-2.0.so.0", "libgio-2.0.so.0"};
  }
  // All of these are required: if one is missing, the load is refused as a whole and its name goes
  // into the sentence below.
  void find(orvix_dlopen::FunctionFinder& finder) { ORVIX_GIO_FUNCTIONS(ORVIX_DLOPEN_FIND_IN) }

  // This text can reach the user through the GError that unloaded() fills. The refusal test looks
  // for "GIO could not be loaded" and "lacks functions" in it.
  static constexpr orvix_dlopen::Sentences kSentences{
      .not_opened = "GIO could not be loaded ({}); install GLib to use the keyring and the "
                    "desktop portal.",
      .missing_functions = "The installed GIO lacks functions this program needs ({}); "
                           "install the GLib it was built with.",
  };
};

}  // namespace

// Gives callers the state of the same table the forwarders use, so they can learn why GIO is
// absent before they start work that has no GError to report it.
const orvix_dlopen::ProcessLibrary& library() { return orvix_dlopen::kProcessLibrary<Table>; }

}  // namespace orvix_gio

// The GIO and GObject functions themselves, as their callers see them: each forwards to the
// loaded function, or fails the way GIO does when the libraries could not be loaded.
using orvix_dlopen::call;
using orvix_dlopen::call_void;
using T = orvix_gio::Table;

namespace {

// Sets `error` to the sentence of why GIO could not be loaded; gives `failed`.
template <class R>
R unloaded(GError** error, R failed) {
  // load_error() is optional, hence the fixed sentence below for the case that it holds none.
  const auto& why = orvix_gio::library().load_error();
  // Both functions belong to GLib and are not in the table, so they work when GIO does not. A null
  // `error`, by which a caller says it does not want one, is ignored by GLib. The domain is our
  // own, so the error does not match G_IO_ERROR or G_DBUS_ERROR, and the message is copied and
  // freed with the error.
  g_set_error_literal(error, g_quark_from_static_string("orvix-library-error-quark"), 0,
                      why ? why->c_str() : "GIO could not be loaded.");
  // Lets a forwarder set the error and return in one statement.
  return failed;
}

// Takes a pointer to a member of the table, such as &T::g_bus_get_finish, and tells whether that
// function was found. Asking loads the libraries if nothing has yet. It is needed before call()
// wherever there is a GError: call() would return the failure value but leave the error unset, and
// GLib callers read error->message after a failure.
template <class Field>
bool have(Field field) {
  return orvix_dlopen::ProcessTable<T>::get().table.*field != nullptr;
}

}  // namespace

extern "C" {

// Without GIO nothing is started and the callback is not run, so code that waits for the callback
// must ask library().load_error() beforehand. The same goes for the other calls here that take a
// GAsyncReadyCallback.
void g_bus_get(GBusType bus_type, GCancellable* cancellable, GAsyncReadyCallback callback,
               gpointer user_data) {
  call_void(&T::g_bus_get, bus_type, cancellable, callback, user_data);
}
// The pattern of those with a GError: once have() has said yes, the nullptr given to call() is no
// longer reached, and a null result comes from GIO together with GIO's own error.
GDBusConnection* g_bus_get_finish(GAsyncResult* res, GError** error) {
  if (!have(&T::g_bus_get_finish)) return unloaded<GDBusConnection*>(error, nullptr);
  return call(&T::g_bus_get_finish, nullptr, res, error);
}
void g_cancellable_cancel(GCancellable* cancellable) {
  call_void(&T::g_cancellable_cancel, cancellable);
}
// Null is a valid cancellable for GIO calls and means that the call cannot be cancelled, so
// passing this result on does no harm.
GCancellable* g_cancellable_new(void) { return call(&T::g_cancellable_new, nullptr); }
// A string that does come back is the caller's to release with g_free().
gchar* g_dbus_address_get_for_bus_sync(GBusType bus_type, GCancellable* cancellable,
                                       GError** error) {
  if (!have(&T::g_dbus_address_get_for_bus_sync)) return unloaded<gchar*>(error, nullptr);
  return call(&T::g_dbus_address_get_for_bus_sync, nullptr, bus_type, cancellable, error);
}
// No reply and no error arrive when GIO is absent; g_dbus_connection_call_finish() is normally
// reached only from the callback.
void g_dbus_connection_call(GDBusConnection* connection, const gchar* bus_name,
                            const gchar* object_path, const gchar* interface_name,
                            const gchar* method_name, GVariant* parameters,
                            const GVariantType* reply_type, GDBusCallFlags flags,
                            gint timeout_msec, GCancellable* cancellable,
                            GAsyncReadyCallback callback, gpointer user_data) {
  call_void(&T::g_dbus_connection_call, connection, bus_name, object_path, interface_name,
            method_name, parameters, reply_type, flags, timeout_msec, cancellable, callback,
            user_data);
}
// A null result always comes with an error when the caller asked for one, whether from GIO or from
// unloaded().
GVariant* g_dbus_connection_call_finish(GDBusConnection* connection, GAsyncResult* res,
                                        GError** error) {
  if (!have(&T::g_dbus_connection_call_finish)) return unloaded<GVariant*>(error, nullptr);
  return call(&T::g_dbus_connection_call_finish, nullptr, connection, res, error);
}
// Blocks until the reply or the timeout once GIO is loaded; without it, the failure is immediate
// and timeout_msec plays no part.
GVariant* g_dbus_connection_call_sync(GDBusConnection* connection, const gchar* bus_name,
                                      const gchar* object_path, const gchar* interface_name,
                                      const gchar* method_name, GVariant* parameters,
                                      const GVariantType* reply_type, GDBusCallFlags flags,
                                      gint timeout_msec, GCancellable* cancellable,
                                      GError** error) {
  if (!have(&T::g_dbus_connection_call_sync)) return unloaded<GVariant*>(error, nullptr);
  return call(&T::g_dbus_connection_call_sync, nullptr, connection, bus_name, object_path,
              interface_name, method_name, parameters, reply_type, flags, timeout_msec,
              cancellable, error);
}
// Differs from g_dbus_connection_call() by the file descriptors sent along: in the message, a
// handle is an index into fd_list and not a descriptor number.
void g_dbus_connection_call_with_unix_fd_list(GDBusConnection* connection, const gchar* bus_name,
                                              const gchar* object_path,
                                              const gchar* interface_name,
                                              const gchar* method_name, GVariant* parameters,
                                              const GVariantType* reply_type,
                                              GDBusCallFlags flags, gint timeout_msec,
                                              GUnixFDList* fd_list, GCancellable* cancellable,
                                              GAsyncReadyCallback callback, gpointer user_data) {
  call_void(&T::g_dbus_connection_call_with_unix_fd_list, connection, bus_name, object_path,
            interface_name, method_name, parameters, reply_type, flags, timeout_msec, fd_list,
            cancellable, callback, user_data);
}
// When GIO is absent *out_fd_list is not written, so the caller must look at the result before it
// touches the list.
GVariant* g_dbus_connection_call_with_unix_fd_list_finish(GDBusConnection* connection,
                                                          GUnixFDList** out_fd_list,
                                                          GAsyncResult* res, GError** error) {
  if (!have(&T::g_dbus_connection_call_with_unix_fd_list_finish))
    return unloaded<GVariant*>(error, nullptr);
  return call(&T::g_dbus_connection_call_with_unix_fd_list_finish, nullptr, connection,
              out_fd_list, res, error);
}
// FALSE is the failure value of GIO's gboolean functions, and the error says why.
gboolean g_dbus_connection_close_sync(GDBusConnection* connection, GCancellable* cancellable,
                                      GError** error) {
  if (!have(&T::g_dbus_connection_close_sync)) return unloaded<gboolean>(error, FALSE);
  return call(&T::g_dbus_connection_close_sync, FALSE, connection, cancellable, error);
}
// Reached through the macro G_TYPE_DBUS_CONNECTION rather than by name, as in casts with
// G_DBUS_CONNECTION(). G_TYPE_INVALID is 0, which no real type has.
GType g_dbus_connection_get_type(void) {
  return call(&T::g_dbus_connection_get_type, G_TYPE_INVALID);
}
// The string belongs to the connection and must not be freed. Null is also GIO's answer for a
// connection that is not on a message bus, so callers need to handle it in any case.
const gchar* g_dbus_connection_get_unique_name(GDBusConnection* connection) {
  return call(&T::g_dbus_connection_get_unique_name, nullptr, connection);
}
// Blocks while it connects and authenticates. The connection that comes back is a reference the
// caller has to release with g_object_unref().
GDBusConnection* g_dbus_connection_new_for_address_sync(const gchar* address,
                                                        GDBusConnectionFlags flags,
                                                        GDBusAuthObserver* observer,
                                                        GCancellable* cancellable,
                                                        GError** error) {
  if (!have(&T::g_dbus_connection_new_for_address_sync))
    return unloaded<GDBusConnection*>(error, nullptr);
  return call(&T::g_dbus_connection_new_for_address_sync, nullptr, address, flags, observer,
              cancellable, error);
}
// TRUE means that the message was queued, not that it has arrived. When GIO is absent out_serial
// is left as it was.
gboolean g_dbus_connection_send_message(GDBusConnection* connection, GDBusMessage* message,
                                        GDBusSendMessageFlags flags, volatile guint32* out_serial,
                                        GError** error) {
  if (!have(&T::g_dbus_connection_send_message)) return unloaded<gboolean>(error, FALSE);
  return call(&T::g_dbus_connection_send_message, FALSE, connection, message, flags, out_serial,
              error);
}
// Subscription ids are never 0 in GIO, so 0 says that there is no subscription. In that case
// neither the callback nor user_data_free_func is run, and user_data remains with the caller.
guint g_dbus_connection_signal_subscribe(GDBusConnection* connection, const gchar* sender,
                                         const gchar* interface_name, const gchar* member,
                                         const gchar* object_path, const gchar* arg0,
                                         GDBusSignalFlags flags, GDBusSignalCallback callback,
                                         gpointer user_data, GDestroyNotify user_data_free_func) {
  return call(&T::g_dbus_connection_signal_subscribe, 0u, connection, sender, interface_name,
              member, object_path, arg0, flags, callback, user_data, user_data_free_func);
}
// Doing nothing is enough without GIO, since the subscribe call above cannot have given out an id.
void g_dbus_connection_signal_unsubscribe(GDBusConnection* connection, guint subscription_id) {
  call_void(&T::g_dbus_connection_signal_unsubscribe, connection, subscription_id);
}
// G_DBUS_ERROR expands to this call. A quark of 0 means none, so without GIO a comparison with an
// error's domain does not match: the error from unloaded() has a domain other than 0.
GQuark g_dbus_error_quark(void) { return call(&T::g_dbus_error_quark, GQuark{0}); }
GDBusMessage* g_dbus_message_new_method_call(const gchar* name, const gchar* path,
                                             const gchar* interface_, const gchar* method) {
  return call(&T::g_dbus_message_new_method_call, nullptr, name, path, interface_, method);
}
// As with g_bus_get(), an absent GIO means that the callback does not come.
void g_dbus_proxy_call(GDBusProxy* proxy, const gchar* method_name, GVariant* parameters,
                       GDBusCallFlags flags, gint timeout_msec, GCancellable* cancellable,
                       GAsyncReadyCallback callback, gpointer user_data) {
  call_void(&T::g_dbus_proxy_call, proxy, method_name, parameters, flags, timeout_msec,
            cancellable, callback, user_data);
}
GVariant* g_dbus_proxy_call_finish(GDBusProxy* proxy, GAsyncResult* res, GError** error) {
  if (!have(&T::g_dbus_proxy_call_finish)) return unloaded<GVariant*>(error, nullptr);
  return call(&T::g_dbus_proxy_call_finish, nullptr, proxy, res, error);
}
void g_dbus_proxy_call_with_unix_fd_list(GDBusProxy* proxy, const gchar* method_name,
                                         GVariant* parameters, GDBusCallFlags flags,
                                         gint timeout_msec, GUnixFDList* fd_list,
                                         GCancellable* cancellable, GAsyncReadyCallback callback,
                                         gpointer user_data) {
  call_void(&T::g_dbus_proxy_call_with_unix_fd_list, proxy, method_name, parameters, flags,
            timeout_msec, fd_list, cancellable, callback, user_data);
}
// The reply's descriptors come through out_fd_list, which stays untouched if GIO could not be
// loaded.
GVariant* g_dbus_proxy_call_with_unix_fd_list_finish(GDBusProxy* proxy, GUnixFDList** out_fd_list,
                                                     GAsyncResult* res, GError** error) {
  if (!have(&T::g_dbus_proxy_call_with_unix_fd_list_finish))
    return unloaded<GVariant*>(error, nullptr);
  return call(&T::g_dbus_proxy_call_with_unix_fd_list_finish, nullptr, proxy, out_fd_list, res,
              error);
}
// Null has two meanings: GIO is absent, or the proxy has no cached value for the property. A value
// that does come back is a reference the caller releases with g_variant_unref().
GVariant* g_dbus_proxy_get_cached_property(GDBusProxy* proxy, const gchar* property_name) {
  return call(&T::g_dbus_proxy_get_cached_property, nullptr, proxy, property_name);
}
// The connection still belongs to the proxy; a caller that keeps it longer has to take a reference
// of its own.
GDBusConnection* g_dbus_proxy_get_connection(GDBusProxy* proxy) {
  return call(&T::g_dbus_proxy_get_connection, nullptr, proxy);
}
// Ends what g_dbus_proxy_new_for_bus() started, and the new proxy is the caller's to unref.
GDBusProxy* g_dbus_proxy_new_finish(GAsyncResult* res, GError** error) {
  if (!have(&T::g_dbus_proxy_new_finish)) return unloaded<GDBusProxy*>(error, nullptr);
  return call(&T::g_dbus_proxy_new_finish, nullptr, res, error);
}
// The callback is the only way to the proxy, so without GIO the caller gets neither a proxy nor an
// error from here.
void g_dbus_proxy_new_for_bus(GBusType bus_type, GDBusProxyFlags flags, GDBusInterfaceInfo* info,
                              const gchar* name, const gchar* object_path,
                              const gchar* interface_name, GCancellable* cancellable,
                              GAsyncReadyCallback callback, gpointer user_data) {
  call_void(&T::g_dbus_proxy_new_for_bus, bus_type, flags, info, name, object_path,
            interface_name, cancellable, callback, user_data);
}
// Behind the macro G_IO_ERROR. A check such as g_error_matches(error, G_IO_ERROR,
// G_IO_ERROR_CANCELLED) is therefore false for an error from unloaded(): a failed load is not
// taken for a cancelled call.
GQuark g_io_error_quark(void) { return call(&T::g_io_error_quark, GQuark{0}); }
// -1 because 0 is a valid descriptor. One that is returned is a duplicate, which the caller must
// close itself, while the list keeps its own.
gint g_unix_fd_list_get(GUnixFDList* list, gint index_, GError** error) {
  if (!have(&T::g_unix_fd_list_get)) return unloaded<gint>(error, -1);
  return call(&T::g_unix_fd_list_get, -1, list, index_, error);
}
// 0 makes an absent GIO look like an empty list, so a loop over the descriptors does not run at
// all.
gint g_unix_fd_list_get_length(GUnixFDList* list) {
  return call(&T::g_unix_fd_list_get_length, 0, list);
}
// GObject is opened together with GIO, so when this does nothing, the forwarders here have given
// out no object that would need it.
void g_object_unref(gpointer object) { call_void(&T::g_object_unref, object); }
// Cast macros such as G_DBUS_CONNECTION() come through here when GLib's cast checks are on.
// `instance` stands twice in the call: first as the value to return without GObject, then as the
// argument. A null instance comes back as null either way.
GTypeInstance* g_type_check_instance_cast(GTypeInstance* instance, GType iface_type) {
  // Without GObject there is no type to check against: the cast is the pointer itself.
  return call(&T::g_type_check_instance_cast, instance, instance, iface_type);
}

}  // extern "C"
