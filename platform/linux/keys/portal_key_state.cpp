// The KeyState of a Wayland desktop: the talk key as a global shortcut of the desktop's
// GlobalShortcuts portal, pressed (Activated) and released (Deactivated). Only KDE Plasma
// implements the portal in Debian 12 (xdg-desktop-portal-kde 5.27), in an earlier form of the
// API: it takes the shortcuts from CreateSession's options, so they are given there and again
// to BindShortcuts. The desktop lets the person choose the key in its own dialog.
//
// A thread of its own ("talk-shortcut") runs a GLib main loop on its own context, with a D-Bus
// connection of its own whose replies and signals arrive there; the reader's state crosses to
// the main thread as one atomic flag. Destroying the reader ends the loop and joins the thread;
// the portal closes the session with the connection.
#include <gio/gio.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "platform/linux/keys/glib_loop.h"
#include "platform/linux/keys/key_state.h"

namespace orvix_linux::keys {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcuts = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kShortcutId = "talk";
// The availability check runs on the caller's thread, once: a portal that does not answer
// soon counts as none.
constexpr int kCheckTimeoutMs = 1000;

GVariant* shortcuts_value() {
  GVariantBuilder shortcut;
  g_variant_builder_init(&shortcut, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&shortcut, "{sv}", "description", g_variant_new_string("Hold to talk"));
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
  g_variant_builder_add(&list, "(sa{sv})", kShortcutId, &shortcut);
  return g_variant_builder_end(&list);
}

class PortalKeyState final : public KeyState {
 public:
  explicit PortalKeyState(std::string address) : address_(std::move(address)) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = std::thread([this] { run(); });
  }

  ~PortalKeyState() override {
    quit_loop_and_join(context_, loop_, thread_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  bool talk_key_down() override { return down_.load(); }
  // The desktop tells of the shortcut only, never of other input.
  bool other_input_used() override { return false; }
  void follow_presses(bool) override {}

 private:
  void run() {
    pthread_setname_np(pthread_self(), "talk-shortcut");
    g_main_context_push_thread_default(context_);
    GError* error = nullptr;
    connection_ = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (connection_) {
      g_dbus_connection_signal_subscribe(connection_, kPortal, kShortcuts, nullptr, kPortalPath,
                                         nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_shortcut, this,
                                         nullptr);
      create_session();
      g_main_loop_run(loop_);
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      g_object_unref(connection_);
    } else {
      g_clear_error(&error);
    }
    // What the closed connection still had queued.
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
  }

  // A request's object path, known before the call so that its Response is never missed.
  std::string request_path(const std::string& token) const {
    std::string sender = g_dbus_connection_get_unique_name(connection_) + 1;
    for (char& c : sender) {
      if (c == '.') c = '_';
    }
    return std::string(kPortalPath) + "/request/" + sender + "/" + token;
  }

  std::string next_token() {
    return "orvix_talk_" + std::to_string(getpid()) + "_" + std::to_string(++tokens_);
  }

  void on_response(const std::string& token, void (*then)(PortalKeyState*, GVariant*)) {
    pending_then_ = then;
    response_ = g_dbus_connection_signal_subscribe(
        connection_, kPortal, "org.freedesktop.portal.Request", "Response",
        request_path(token).c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NO_MATCH_RULE,
        [](GDBusConnection* c, const char*, const char*, const char*, const char*,
           GVariant* parameters, gpointer self_ptr) {
          auto* self = static_cast<PortalKeyState*>(self_ptr);
          g_dbus_connection_signal_unsubscribe(c, self->response_);
          guint32 code = 2;
          GVariant* results = nullptr;
          g_variant_get(parameters, "(u@a{sv})", &code, &results);
          if (code == 0) self->pending_then_(self, results);
          g_variant_unref(results);
        },
        this, nullptr);
  }

  void create_session() {
    const std::string token = next_token();
    on_response(token, [](PortalKeyState* self, GVariant* results) {
      const char* handle = nullptr;
      if (g_variant_lookup(results, "session_handle", "&s", &handle) ||
          g_variant_lookup(results, "session_handle", "&o", &handle)) {
        self->session_ = handle;
        self->bind();
      }
    });
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "session_handle_token",
                          g_variant_new_string(("orvix_talk_" + std::to_string(getpid())).c_str()));
    g_variant_builder_add(&options, "{sv}", "shortcuts", shortcuts_value());
    g_dbus_connection_call(connection_, kPortal, kPortalPath, kShortcuts, "CreateSession",
                           g_variant_new("(a{sv})", &options), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                           nullptr, nullptr, nullptr);
  }

  void bind() {
    const std::string token = next_token();
    on_response(token, [](PortalKeyState*, GVariant*) {});
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_dbus_connection_call(
        connection_, kPortal, kPortalPath, kShortcuts, "BindShortcuts",
        g_variant_new("(o@a(sa{sv})sa{sv})", session_.c_str(), shortcuts_value(), "", &options),
        nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  }

  static void on_shortcut(GDBusConnection*, const char*, const char*, const char*,
                          const char* signal, GVariant* parameters, gpointer self_ptr) {
    auto* self = static_cast<PortalKeyState*>(self_ptr);
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
    const char* session = nullptr;
    const char* id = nullptr;
    g_variant_get(parameters, "(&o&sta{sv})", &session, &id, nullptr, nullptr);
    if (self->session_ != session || std::string(id) != kShortcutId) return;
    if (std::string(signal) == "Activated") self->down_.store(true);
    if (std::string(signal) == "Deactivated") self->down_.store(false);
  }

  const std::string address_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  std::atomic<bool> down_{false};
  // The fields below belong to the thread.
  GDBusConnection* connection_ = nullptr;
  std::string session_;
  guint response_ = 0;
  void (*pending_then_)(PortalKeyState*, GVariant*) = nullptr;
  unsigned tokens_ = 0;
};

}  // namespace

bool wayland_session() {
  const char* type = std::getenv("XDG_SESSION_TYPE");
  const char* display = std::getenv("WAYLAND_DISPLAY");
  return type && std::string(type) == "wayland" && display && *display;
}

std::expected<std::unique_ptr<KeyState>, std::string> open_portal_key_state() {
  const std::string unavailable =
      "hold-to-talk on Wayland needs the desktop's global shortcuts, which this desktop does not "
      "offer";
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!address) {
    g_clear_error(&error);
    return std::unexpected(unavailable + " (no session bus)");
  }
  std::string bus = address;
  g_free(address);
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      bus.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!connection) {
    g_clear_error(&error);
    return std::unexpected(unavailable + " (no session bus)");
  }
  GVariant* version = g_dbus_connection_call_sync(
      connection, kPortal, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kShortcuts, "version"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, kCheckTimeoutMs, nullptr, &error);
  g_dbus_connection_close_sync(connection, nullptr, nullptr);
  g_object_unref(connection);
  if (!version) {
    g_clear_error(&error);
    return std::unexpected(unavailable);
  }
  g_variant_unref(version);
  return std::make_unique<PortalKeyState>(std::move(bus));
}

}  // namespace orvix_linux::keys
