// The talk key on a Wayland desktop, through the GlobalShortcuts portal: against a portal of
// the test's own on a private bus, in the form KDE Plasma 5.27 speaks (shortcuts given to
// CreateSession, then BindShortcuts, then Activated and Deactivated as the key goes down and
// up); and inside the headless desktop of scripts/wayland-session (sway, whose portal has no
// global shortcuts, as GNOME's has none), skipped elsewhere.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

#include "platform/linux/keys/glib_loop.h"
#include "platform/linux/keys/key_state.h"
#include "platform/linux/testing/private_bus.h"
#include "platform/linux/testing/wayland_desktop_entry.h"

namespace orvix_linux::keys {
namespace {

// Each case runs on the session's desktop, whatever X server the program keeps for the rest.
class WaylandKeys : public ::testing::Test {
 private:
  testing::WaylandDesktopEntry entry_;
};

TEST_F(WaylandKeys, ADesktopWithoutGlobalShortcutsGivesNoReaderAndSaysWhy) {
  // Only the session script's desktop is known to lack the shortcuts; on another desktop a reader
  // might well open and the expectations below would not hold.
  if (!std::getenv("ORVIX_WAYLAND_SESSION")) GTEST_SKIP() << "not in the Wayland test session";
  EXPECT_TRUE(wayland_session());
  auto reader = open_portal_key_state();
  ASSERT_FALSE(reader);
  EXPECT_TRUE(reader.error().starts_with("hold-to-talk on Wayland needs")) << reader.error();
  // XWayland is still there for the program's own windows.
  EXPECT_TRUE(open_x11_key_state());
}

using testing::PrivateBus;

// GDBus checks incoming calls against this description, so only these two methods with these
// argument types reach on_call. Both take their options dictionary as the last argument, which
// on_call relies on.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession"><arg type="a{sv}" direction="in"/>
      <arg type="o" direction="out"/></method>
    <method name="BindShortcuts"><arg type="o" direction="in"/><arg type="a(sa{sv})" direction="in"/>
      <arg type="s" direction="in"/><arg type="a{sv}" direction="in"/>
      <arg type="o" direction="out"/></method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)xml";

// The portal, on a thread of its own: it answers every request at once and records what it
// was asked.
class FakeShortcutsPortal {
 public:
  // The thread starts in the body, not the initialiser list, because run() uses members declared
  // after thread_. The wait ends after about 200 x 10 ms = 2 s even if the portal is not up, so
  // callers must check ready().
  explicit FakeShortcutsPortal(const std::string& address) : address_(address) {
    thread_ = std::thread([this] { run(); });
    for (int i = 0; i < 200 && !ready_.load(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // The thread works on this object's members until it is joined, so it has to end before they are
  // destroyed.
  ~FakeShortcutsPortal() { quit_loop_and_join(context_, loop_, thread_); }
  [[nodiscard]] bool ready() const { return ready_.load(); }

  // Sends Activated (down) or Deactivated for the talk shortcut of the session made.
  void press(bool down) {
    struct Press {
      FakeShortcutsPortal* self;
      bool down;
    };
    // Runs the callback on the portal's thread, which is the one iterating context_. press may
    // return before the signal is sent, so tests poll for its effect. The Press object belongs to
    // the queued call and is deleted by the last function given here.
    g_main_context_invoke_full(
        context_, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* p = static_cast<Press*>(data);
          std::lock_guard lock(p->self->mutex_);
          // No destination, so every subscriber on the bus gets the signal. CreateSession must
          // have been answered before: the "o" in the format needs a valid object path, and
          // session_ is empty until then. The null at the end of the tuple makes an empty
          // dictionary.
          g_dbus_connection_emit_signal(
              p->self->connection_, nullptr, "/org/freedesktop/portal/desktop",
              "org.freedesktop.portal.GlobalShortcuts", p->down ? "Activated" : "Deactivated",
              g_variant_new("(osta{sv})", p->self->session_.c_str(), "talk", guint64{0}, nullptr),
              nullptr);
          return G_SOURCE_REMOVE;
        },
        new Press{this, down}, [](gpointer data) { delete static_cast<Press*>(data); });
  }

  // Returns a copy taken under the lock, since the portal's thread may append while the test
  // compares.
  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  bool session_made() {
    std::lock_guard lock(mutex_);
    return !session_.empty();
  }

 private:
  void run() {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    // Must come before the object is registered: GDBus delivers method calls to the context that
    // is the thread's default at registration. Otherwise they would go to the global context,
    // which this thread does not run.
    g_main_context_push_thread_default(context_);
    // A connection of its own instead of the shared one from g_bus_get_sync, so it goes to the
    // given address and can be closed without affecting the code under test in the same process.
    connection_ = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (connection_) {
      GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
      static const GDBusInterfaceVTable vtable = {on_call, on_get, nullptr, {}};
      // The object is registered before the name is requested, so a client that finds the name
      // also finds the interface. The user data is this portal, which on_call gets back as
      // self_ptr.
      g_dbus_connection_register_object(connection_, "/org/freedesktop/portal/desktop",
                                        node->interfaces[0], &vtable, this, nullptr, nullptr);
      // The registration keeps its own reference to the interface description, so the parsed tree
      // can go.
      g_dbus_node_info_unref(node);
      GVariant* owned = g_dbus_connection_call_sync(
          connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", "org.freedesktop.portal.Desktop", 4u), nullptr,
          G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      if (owned) g_variant_unref(owned);
      // Set last, after the connection, the object and the name request. Calls that arrive before
      // the loop runs wait in the context.
      ready_.store(owned != nullptr);
      g_main_loop_run(loop_);
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      g_object_unref(connection_);
    }
    g_main_context_pop_thread_default(context_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  // version is the one property in the introspection data, so the name need not be looked at.
  static GVariant* on_get(GDBusConnection*, const char*, const char*, const char*, const char*,
                          GError**, gpointer) {
    return g_variant_new_uint32(1);
  }

  // Answers both methods in the portal's two steps: the call returns the path of a request object,
  // and the result follows as a Response signal on that path.
  static void on_call(GDBusConnection* connection, const char* sender, const char*, const char*,
                      const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                      gpointer self_ptr) {
    auto* self = static_cast<FakeShortcutsPortal*>(self_ptr);
    GVariant* options = g_variant_get_child_value(parameters, g_variant_n_children(parameters) - 1);
    // Stays "t" if the caller sent no token, as the lookup leaves it untouched then. Otherwise it
    // points into options, so options must live until request is built.
    const char* token = "t";
    g_variant_lookup(options, "handle_token", "&s", &token);
    // Builds the request path the way the portal protocol lays it down, so a client can work it
    // out and subscribe before calling: sender ":1.42" with token "abc" gives
    // ".../request/1_42/abc".
    std::string caller = sender + 1;
    for (char& c : caller) {
      if (c == '.') c = '_';
    }
    const std::string request = "/org/freedesktop/portal/desktop/request/" + caller + "/" + token;
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE("a{sv}"));
    {
      // The test's thread reads calls_ and session_ through calls() and session_made(), hence the
      // lock.
      std::lock_guard lock(self->mutex_);
      std::string call = method;
      // KDE's form: the shortcuts come with CreateSession already.
      GVariant* shortcuts = g_variant_lookup_value(options, "shortcuts", nullptr);
      if (shortcuts) {
        call += " with shortcuts";
        g_variant_unref(shortcuts);
      }
      self->calls_.push_back(call);
      // Only CreateSession hands out a session; BindShortcuts answers with an empty dictionary.
      if (std::string(method) == "CreateSession") {
        self->session_ = "/org/freedesktop/portal/desktop/session/" + caller + "/talk";
        g_variant_builder_add(&results, "{sv}", "session_handle",
                              g_variant_new_string(self->session_.c_str()));
      }
    }
    g_variant_unref(options);
    // The path goes back before the signal. Both travel on one connection, which keeps their
    // order, so the caller knows its request by the time the response comes.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
    // Sent to the caller alone. Response code 0 tells it that the request succeeded. Passing the
    // builder to g_variant_new finishes it, so it needs no clearing here.
    g_dbus_connection_emit_signal(connection, sender, request.c_str(),
                                  "org.freedesktop.portal.Request", "Response",
                                  g_variant_new("(ua{sv})", 0u, &results), nullptr);
  }

  const std::string address_;
  std::thread thread_;
  // Written once by the portal's thread and polled by the test's. Storing true also publishes
  // context_, loop_ and connection_, which that thread sets beforehand, so other threads may use
  // them once ready() is true.
  std::atomic<bool> ready_{false};
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  // Guards session_ and calls_.
  std::mutex mutex_;
  std::string session_;
  std::vector<std::string> calls_;
};

// Polls every 10 ms for about 2 s and then asks one last time. Returns as soon as the condition
// holds, so a passing test does not wait out the limit.
bool eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 200; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

TEST(PortalKeyState, TheDesktopsShortcutIsTheTalkKeyDownAndUp) {
  PrivateBus bus;
  if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon did not start";
  FakeShortcutsPortal portal(bus.address());
  ASSERT_TRUE(portal.ready());
  const char* before = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string saved = before ? before : "";
  // The reader finds its bus through this variable. It points at the private bus only while the
  // reader opens, and is put back before the assertion, which could leave the test early.
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
  auto reader = open_portal_key_state();
  setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
  ASSERT_TRUE(reader) << reader.error();

  // The count is polled because the requests arrive on the portal's thread. Fatal on failure,
  // since a press makes sense only once the session exists and the shortcut is bound.
  ASSERT_TRUE(eventually([&] { return portal.calls().size() == 2; }));
  EXPECT_EQ(portal.calls(),
            (std::vector<std::string>{"CreateSession with shortcuts", "BindShortcuts"}));
  EXPECT_FALSE((*reader)->talk_key_down());
  portal.press(true);
  EXPECT_TRUE(eventually([&] { return (*reader)->talk_key_down(); }));
  // The talk shortcut itself must not count as other input while it is held.
  EXPECT_FALSE((*reader)->other_input_used());
  portal.press(false);
  EXPECT_TRUE(eventually([&] { return !(*reader)->talk_key_down(); }));
  reader->reset();  // ends its thread while the portal is still there
}

// The bus runs but nobody owns the portal's name. Opening must end in an error with the same
// opening words as on a desktop without global shortcuts.
TEST(PortalKeyState, NoPortalOnTheBusGivesNoReader) {
  PrivateBus bus;
  if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon did not start";
  const char* before = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string saved = before ? before : "";
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
  auto reader = open_portal_key_state();
  setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
  ASSERT_FALSE(reader);
  EXPECT_TRUE(reader.error().starts_with("hold-to-talk on Wayland needs")) << reader.error();
}

}  // namespace
}  // namespace orvix_linux::keys
