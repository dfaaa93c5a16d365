#include "loaders/gio/gio_library.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "loaders/testing/library_in_process.h"

namespace orvix_gio {
namespace {

using orvix_testing::library_in_process;

// What the keyring and the portal do first, from a process that has not opened GIO yet: the
// first call opens it, a connection to the session bus is made and the bus answers a call.
// Gives 0, or the step that went wrong.
int first_bus_round_trip() {
  if (library().loaded() || library_in_process("libgio-2.0")) return 1;
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!library().loaded() || !library_in_process("libgio-2.0.so")) return 2;
  if (address == nullptr) return 3;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_free(address);
  if (bus == nullptr) return 4;
  const gchar* name = g_dbus_connection_get_unique_name(bus);
  if (name == nullptr || name[0] != ':') return 5;
  GVariant* id = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                             "org.freedesktop.DBus", "GetId", nullptr,
                                             G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 5000,
                                             nullptr, &error);
  if (id == nullptr) return 6;
  g_variant_unref(id);
  // A call the bus refuses comes back as the bus's error, in GIO's own error domain.
  GVariant* refused = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NoSuchMethod", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (refused != nullptr || error == nullptr || error->domain != G_DBUS_ERROR) return 7;
  g_error_free(error);
  error = nullptr;
  if (!g_dbus_connection_close_sync(bus, nullptr, &error)) return 8;
  g_object_unref(bus);
  return 0;
}

// In a process of its own, so that no earlier test has opened GIO yet.
TEST(GioLibrary, IsLoadedByTheFirstCallAndTalksToTheSessionBus) {
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) GTEST_SKIP() << "no session bus";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(first_bus_round_trip()), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvix_gio
