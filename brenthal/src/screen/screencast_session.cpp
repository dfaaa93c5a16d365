/*
 * Runs the ScreenCast portal's request chain on GLib's asynchronous D-Bus calls, with no blocking
 * wait between steps. Getting the bus leads to reading the portal's properties, then to
 * CreateSession, SelectSources and Start. Those three go through request(), which stores the
 * following step for on_response to run once the portal grants. The last call returns a file
 * descriptor in its own reply, so it bypasses request(). Every outcome funnels into finish(),
 * which reports once. The shared state lives in one Exchange, passed to the callbacks as a raw
 * pointer, so its destructor cancels calls and drops subscriptions.
 */
#include "brenthal/src/screen/screencast_session.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <algorithm>

namespace brenthal {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kScreenCast = "org.freedesktop.portal.ScreenCast";
constexpr const char* kRequest = "org.freedesktop.portal.Request";
constexpr const char* kSession = "org.freedesktop.portal.Session";
// A portal call answers at once; the person's answer comes later as the request's Response.
constexpr int kCallTimeoutMs = 10000;

// The portal's source types and cursor modes (bit masks), and its lasting persistence.
constexpr uint32_t kSourceMonitor = 1;
constexpr uint32_t kSourceWindow = 2;
constexpr uint32_t kCursorHidden = 1;
constexpr uint32_t kCursorEmbedded = 2;
constexpr uint32_t kPersistUntilRevoked = 2;
// The first ScreenCast version with persistence and restore tokens.
constexpr uint32_t kPersistVersion = 4;

// A Response's code: 0 granted, 1 the person cancelled, anything else a failure.
PortalAnswer answer_of(uint32_t code) {
  switch (code) {
    case 0:
      return PortalAnswer::Granted;
    case 1:
      return PortalAnswer::Cancelled;
    default:
      return PortalAnswer::Failed;
  }
}

// Lets a unique_ptr drop a GVariant reference on every return path. It suits references the caller
// owns, not borrowed or floating ones.
struct VariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

}  // namespace

// State and callbacks of one run through the portal. Requests follow one another, so a single
// response_id and a single next_ are enough: a step issues its request after the previous Response
// has been unsubscribed.
struct ScreenCastSession::Exchange {
  using Step = void (Exchange::*)(GVariant* results);

  Options options;
  Done done;
  Closed closed;
  // Shared by the bus lookup and the calls of the chain, so one cancel stops whichever is pending.
  // The Close call in the destructor goes without it.
  GCancellable* const cancellable = g_cancellable_new();
  GDBusConnection* bus = nullptr;
  std::string sender;  // our unique bus name as request paths spell it: ":1.42" -> "1_42"
  uint32_t version = 0;
  uint32_t cursor_modes = 0;
  std::string session;  // the session's object path, once made
  std::string token;    // the restore token of the granted choice
  // Filled from Start's results, before the remote is opened; a failure or cancel earlier than
  // that hands `done` a 0.
  uint32_t node = 0;
  guint response_id = 0;  // the Response signal of the request under way
  guint closed_id = 0;    // the session's Closed signal
  bool finished = false;  // `done` was called

  Exchange(Options o, Done d, Closed c)
      : options(std::move(o)), done(std::move(d)), closed(std::move(c)) {}

  ~Exchange() {
    // Comes first so that completions still queued end with the cancelled error, which
    // fail_unless_cancelled recognises without following its pointer to this object, by then
    // destroyed.
    g_cancellable_cancel(cancellable);
    if (bus) {
      if (response_id) g_dbus_connection_signal_unsubscribe(bus, response_id);
      if (closed_id) g_dbus_connection_signal_unsubscribe(bus, closed_id);
      // Non-empty from CreateSession's Response until the portal's Closed signal, so a session is
      // closed here just when the portal still has it. Nobody waits for the reply: the call has no
      // callback that could reach this object.
      if (!session.empty()) {
        g_dbus_connection_call(bus, kPortal, session.c_str(), kSession, "Close", nullptr, nullptr,
                               G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
      }
      g_object_unref(bus);
    }
    g_object_unref(cancellable);
  }

  void finish(PortalAnswer answer, int fd = -1) {
    // A late result can still come, for example the remote's descriptor after Closed has already
    // failed the exchange. Nobody would receive that descriptor, so it is closed here.
    if (finished) {
      if (fd >= 0) close(fd);
      return;
    }
    // Set before `done` runs, so that a nested call to finish() returns above instead of reporting
    // twice.
    finished = true;
    if (response_id) {
      g_dbus_connection_signal_unsubscribe(bus, response_id);
      response_id = 0;
    }
    done(answer, fd, node);
  }

  // A new handle token, and the request path the portal will answer on.
  std::pair<std::string, std::string> new_request() {
    // The portal builds a request's path from the caller's bus name and the token, so it can be
    // known in advance. With sender "1_42" and handle "orvix7" it is
    // "/org/freedesktop/portal/desktop/request/1_42/orvix7". This needs `sender`, which on_bus
    // sets first.
    const std::string handle = "orvix" + std::to_string(g_random_int());
    return {handle, std::string(kPortalPath) + "/request/" + sender + "/" + handle};
  }

  // Calls `method` of the ScreenCast portal with `parameters` (floating, consumed), whose
  // options carry `handle`; the request's Response then runs `next` with its results, on
  // success only (a cancel or failure finishes the exchange).
  void request(const char* method, GVariant* parameters, const std::string& path, Step next) {
    // Subscribed before the call: the Response may come before the call's own reply.
    next_ = next;
    // NO_MATCH_RULE registers the handler without asking the bus for a match, so delivery relies
    // on the portal addressing the Response to this connection.
    response_id = g_dbus_connection_signal_subscribe(
        bus, kPortal, kRequest, "Response", path.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NO_MATCH_RULE, &Exchange::on_response, this, nullptr);
    g_dbus_connection_call(bus, kPortal, kPortalPath, kScreenCast, method, parameters,
                           G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
                           cancellable, &Exchange::on_request_called, this);
  }

  // After a call that failed with `error` (freed here): the exchange fails, unless the call was
  // cancelled because the exchange is being stopped.
  static void fail_unless_cancelled(GError* error, gpointer data) {
    // Tested before `data` is used: after a cancel it may point to an Exchange that no longer
    // exists.
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    g_error_free(error);
    if (!cancelled) static_cast<Exchange*>(data)->finish(PortalAnswer::Failed);
  }

  // The reply of a finished D-Bus call; null once the exchange was told why it failed.
  static GVariant* reply_or_fail(GObject* source, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (!reply) fail_unless_cancelled(error, data);
    return reply;
  }

  static void on_request_called(GObject* source, GAsyncResult* result, gpointer data) {
    // The reply just repeats the request's path, which is already subscribed to, so it is dropped.
    // A failed call matters, since no Response would follow: reply_or_fail then finishes the
    // exchange.
    if (GVariant* reply = reply_or_fail(source, result, data)) g_variant_unref(reply);
  }

  static void on_response(GDBusConnection*, const char*, const char*, const char*, const char*,
                          GVariant* parameters, gpointer data) {
    auto& self = *static_cast<Exchange*>(data);
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) {
      self.finish(PortalAnswer::Failed);
      return;
    }
    uint32_t code = 2;
    GVariant* results = nullptr;
    // The "@" format yields a new reference to the dictionary, released by `hold`. Steps therefore
    // borrow `results` for the length of their call and must copy what they keep.
    g_variant_get(parameters, "(u@a{sv})", &code, &results);
    const Variant hold(results);
    // Has to precede the next step, which stores its own subscription in response_id;
    // unsubscribing afterwards would drop the new one and leave this one registered.
    g_dbus_connection_signal_unsubscribe(self.bus, self.response_id);
    self.response_id = 0;
    if (const PortalAnswer answer = answer_of(code); answer != PortalAnswer::Granted) {
      self.finish(answer);
      return;
    }
    (self.*self.next_)(results);
  }

  static void on_bus(GObject*, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    if (!bus) {
      fail_unless_cancelled(error, data);
      return;
    }
    auto& self = *static_cast<Exchange*>(data);
    // The Exchange now owns this reference, and the destructor releases it.
    self.bus = bus;
    std::string name = g_dbus_connection_get_unique_name(bus);
    if (!name.empty() && name.front() == ':') name.erase(0, 1);
    std::replace(name.begin(), name.end(), '.', '_');
    self.sender = name;
    g_dbus_connection_call(bus, kPortal, kPortalPath, "org.freedesktop.DBus.Properties", "GetAll",
                           g_variant_new("(s)", kScreenCast), G_VARIANT_TYPE("(a{sv})"),
                           G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, self.cancellable,
                           &Exchange::on_properties, data);
  }

  static void on_properties(GObject* source, GAsyncResult* result, gpointer data) {
    GVariant* reply = reply_or_fail(source, result, data);
    if (!reply) return;
    const Variant hold(reply);
    auto& self = *static_cast<Exchange*>(data);
    GVariant* properties = g_variant_get_child_value(reply, 0);
    const Variant hold_properties(properties);
    // A property that is missing or has another type leaves its field at 0. The exchange goes on,
    // without persistence or an explicit cursor mode.
    g_variant_lookup(properties, "version", "u", &self.version);
    g_variant_lookup(properties, "AvailableCursorModes", "u", &self.cursor_modes);
    self.create_session();
  }

  // Two separate tokens are sent: one names this request, the other the session to be made. The
  // session's path is not predicted but read from the Response.
  void create_session() {
    const auto [handle, path] = new_request();
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(handle.c_str()));
    const std::string session_token = "orvix" + std::to_string(g_random_int());
    g_variant_builder_add(&options, "{sv}", "session_handle_token",
                          g_variant_new_string(session_token.c_str()));
    request("CreateSession", g_variant_new("(a{sv})", &options), path,
            &Exchange::select_sources);
  }

  void select_sources(GVariant* results) {
    const char* handle_path = nullptr;
    // The handle is accepted as a plain string or as an object path. Both formats borrow from
    // `results`, hence the copy into `session` below.
    if (!g_variant_lookup(results, "session_handle", "&s", &handle_path) &&
        !g_variant_lookup(results, "session_handle", "&o", &handle_path)) {
      finish(PortalAnswer::Failed);
      return;
    }
    // GLib requires a valid object path for the "o" arguments and the subscription that use this
    // string, so anything else ends the exchange here.
    if (!g_variant_is_object_path(handle_path)) {
      finish(PortalAnswer::Failed);
      return;
    }
    session = handle_path;
    // Watched from here on, so a session closed while the dialog is open fails the exchange
    // instead of leaving it waiting for a Response.
    closed_id = g_dbus_connection_signal_subscribe(
        bus, kPortal, kSession, "Closed", session.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        &Exchange::on_closed, this, nullptr);

    const auto [handle, path] = new_request();
    GVariantBuilder o;
    g_variant_builder_init(&o, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&o, "{sv}", "handle_token", g_variant_new_string(handle.c_str()));
    g_variant_builder_add(&o, "{sv}", "types",
                          g_variant_new_uint32(options.window ? kSourceWindow : kSourceMonitor));
    g_variant_builder_add(&o, "{sv}", "multiple", g_variant_new_boolean(false));
    // The pointer drawn in by the desktop: every portal that shows it offers this mode, and a
    // frame that is the desktop's own buffer is not drawn into here.
    const uint32_t cursor = options.cursor ? kCursorEmbedded : kCursorHidden;
    // A mode the portal did not announce is left out, and the portal's default applies. With modes
    // 3, embedded (2) gives 3 & 2 = 2 and is sent; with modes 1 it gives 0 and is omitted.
    if ((cursor_modes & cursor) != 0) {
      g_variant_builder_add(&o, "{sv}", "cursor_mode", g_variant_new_uint32(cursor));
    }
    // Version 3 gets neither option and the saved token is ignored; version 4 gets both if a token
    // was saved.
    if (version >= kPersistVersion) {
      g_variant_builder_add(&o, "{sv}", "persist_mode", g_variant_new_uint32(kPersistUntilRevoked));
      if (!options.restore_token.empty()) {
        g_variant_builder_add(&o, "{sv}", "restore_token",
                              g_variant_new_string(options.restore_token.c_str()));
      }
    }
    request("SelectSources", g_variant_new("(oa{sv})", session.c_str(), &o), path,
            &Exchange::start_session);
  }

  void start_session(GVariant* /*results*/) {
    const auto [handle, path] = new_request();
    GVariantBuilder o;
    g_variant_builder_init(&o, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&o, "{sv}", "handle_token", g_variant_new_string(handle.c_str()));
    // The empty string is the parent window: the dialog is tied to none. No timer here limits how
    // long the person takes to answer.
    request("Start", g_variant_new("(osa{sv})", session.c_str(), "", &o), path,
            &Exchange::open_remote);
  }

  void open_remote(GVariant* results) {
    GVariant* streams = g_variant_lookup_value(results, "streams", G_VARIANT_TYPE("a(ua{sv})"));
    if (!streams || g_variant_n_children(streams) == 0) {
      if (streams) g_variant_unref(streams);
      finish(PortalAnswer::Failed);
      return;
    }
    GVariant* stream_properties = nullptr;
    // Reads the first stream alone, as SelectSources asked for a single source.
    g_variant_get_child(streams, 0, "(u@a{sv})", &node, &stream_properties);
    g_variant_unref(stream_properties);
    g_variant_unref(streams);
    const char* restore = nullptr;
    if (g_variant_lookup(results, "restore_token", "&s", &restore)) token = restore;

    GVariantBuilder o;
    g_variant_builder_init(&o, G_VARIANT_TYPE_VARDICT);
    g_dbus_connection_call_with_unix_fd_list(
        bus, kPortal, kPortalPath, kScreenCast, "OpenPipeWireRemote",
        g_variant_new("(oa{sv})", session.c_str(), &o), G_VARIANT_TYPE("(h)"),
        G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, cancellable, &Exchange::on_remote, this);
  }

  static void on_remote(GObject* source, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GUnixFDList* fds = nullptr;
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_finish(G_DBUS_CONNECTION(source),
                                                                      &fds, result, &error);
    if (!reply) {
      fail_unless_cancelled(error, data);
      return;
    }
    const Variant hold(reply);
    int32_t index = -1;
    g_variant_get(reply, "(h)", &index);
    // The reply's "h" is an index into the descriptor list, not a descriptor. g_unix_fd_list_get
    // duplicates the entry, so `fd` outlives the list released below; it is -1 if the index is out
    // of range or duplication fails.
    const int fd = fds && index >= 0 && index < g_unix_fd_list_get_length(fds)
                       ? g_unix_fd_list_get(fds, index, nullptr)
                       : -1;
    if (fds) g_object_unref(fds);
    auto& self = *static_cast<Exchange*>(data);
    if (fd < 0) {
      self.finish(PortalAnswer::Failed);
      return;
    }
    self.finish(PortalAnswer::Granted, fd);
  }

  static void on_closed(GDBusConnection*, const char*, const char*, const char*, const char*,
                        GVariant*, gpointer data) {
    auto& self = *static_cast<Exchange*>(data);
    g_dbus_connection_signal_unsubscribe(self.bus, self.closed_id);
    // Both fields are reset so the destructor neither unsubscribes again nor closes a session that
    // is gone.
    self.closed_id = 0;
    self.session.clear();  // closed already
    // Before `done`, the end of the session counts as a failed exchange; afterwards it is reported
    // through `closed` instead.
    if (!self.finished) {
      self.finish(PortalAnswer::Failed);
      return;
    }
    if (self.closed) self.closed();
  }

 private:
  Step next_ = nullptr;
};

ScreenCastSession::ScreenCastSession(Options options, Done done, Closed closed)
    : exchange_(std::make_unique<Exchange>(std::move(options), std::move(done),
                                           std::move(closed))) {}

// Defined here because destroying the unique_ptr needs the complete Exchange type, which the
// header merely declares.
ScreenCastSession::~ScreenCastSession() = default;

// The callbacks get the Exchange's own address, which stays fixed because exchange_ is const and
// never replaced.
void ScreenCastSession::start() {
  g_bus_get(G_BUS_TYPE_SESSION, exchange_->cancellable, &Exchange::on_bus, exchange_.get());
}

// Empty until Start's results have been read; the reference is valid as long as this session
// object.
const std::string& ScreenCastSession::restore_token() const { return exchange_->token; }

}  // namespace brenthal
