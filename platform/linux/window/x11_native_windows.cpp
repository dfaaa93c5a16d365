/*
 * Carries out the window layer's native operations on an X server, sharing Qt's own connection.
 * Geometry, shapes and the pointer go through xcb requests, mostly waiting for the server's
 * answer; visibility, activation and menus go through Qt where it knows the window, so that its
 * own state stays right. Structure events travel the other way, from Qt's event stream through the
 * filter to the installed hooks. A window drag is a timer that polls the pointer until the button
 * is up. On a platform other than xcb the connection stays null, and the operations that need it
 * report failure or an empty result.
 */
#include "platform/linux/window/x11_native_windows.h"

#include "platform/linux/window/work_areas.h"

#include <xcb/randr.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xinerama.h>

#include <QAbstractNativeEventFilter>
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace orvix_linux::window {

// Hands the structure events of the program's own windows to the layer's hooks, on the main
// thread, after Qt has read them. Events are never consumed: Qt sees them as before.
class X11EventFilter final : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    // The message is cast to an xcb event below, which is valid for this event type alone.
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client. Masking it off lets through the synthetic
    // configure notices with which window managers report moves.
    switch (event->response_type & 0x7f) {
      case XCB_CONFIGURE_NOTIFY: {
        const auto* e = static_cast<const xcb_configure_notify_event_t*>(message);
        // Only the window's own notice, not a parent's copy of a child's.
        if (e->event == e->window) deliver(WindowEvent::LocationChange, e->window);
        break;
      }
      case XCB_DESTROY_NOTIFY: {
        const auto* e = static_cast<const xcb_destroy_notify_event_t*>(message);
        if (e->event == e->window) deliver(WindowEvent::Destroy, e->window);
        break;
      }
      default:
        break;
    }
    return false;
  }

  // One handler per event kind; installing another for the same kind replaces it.
  std::map<WindowEvent, NativeWindows::EventHandler> handlers;

 private:
  void deliver(WindowEvent event, NativeId id) {
    if (auto it = handlers.find(event); it != handlers.end()) it->second(id);
  }
};

namespace {

// About 125 polls a second, often enough for a dragged window to keep up with the pointer.
constexpr auto kMovePoll = std::chrono::milliseconds(8);

// Uses internalWinId because winId would create a native window for each widget that has none yet,
// merely by searching.
QWidget* widget_of(NativeId id) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->internalWinId() == id) return w;
  }
  return nullptr;
}

QWindow* qwindow_of(NativeId id) {
  for (QWindow* w : QGuiApplication::topLevelWindows()) {
    // The handle is checked first because winId creates the platform window when there is none.
    if (w->handle() && w->winId() == id) return w;
  }
  return nullptr;
}

// Rectangles that don't meet give an all-zero result, so a caller can test the width alone.
PixelRect intersect(const PixelRect& a, const PixelRect& b) {
  PixelRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
  if (r.right <= r.left || r.bottom <= r.top) return {};
  return r;
}

// Owns a reply or error that xcb allocated with malloc, hence free. It can be null: for a query
// that means failure, for a checked request it means success. Test it before using the arrow.
template <class T>
struct Reply {
  T* ptr = nullptr;
  explicit Reply(T* p) : ptr(p) {}
  ~Reply() { std::free(ptr); }
  Reply(const Reply&) = delete;
  T* operator->() const { return ptr; }
  explicit operator bool() const { return ptr != nullptr; }
};

}  // namespace

// Call this before the application object is built, since Qt chooses its platform plugin at that
// point.
void prefer_x11_platform() {
  const char* chosen = std::getenv("QT_QPA_PLATFORM");
  // A platform already chosen in the environment wins.
  if (chosen != nullptr && *chosen != '\0') return;
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return;
  // Overwriting is needed for a variable that is set but empty, which setenv would otherwise leave
  // as it is.
  setenv("QT_QPA_PLATFORM", "xcb", 1);
}

// Needs the application object to exist already. The connection belongs to Qt and is not closed
// here.
X11NativeWindows::X11NativeWindows() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return;
  connection_ = x11->connection();
  root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  filter_ = std::make_unique<X11EventFilter>();
  // Qt does not take ownership of the filter, so it is kept here and removed in the destructor.
  qApp->installNativeEventFilter(filter_.get());
  move_timer_ = std::make_unique<QTimer>();
  move_timer_->setInterval(kMovePoll);
  QObject::connect(move_timer_.get(), &QTimer::timeout, [this] { follow_pointer(); });
}

// Built on a bare connection there is no filter and no timer: install_hook returns false and
// run_move_loop does nothing.
X11NativeWindows::X11NativeWindows(xcb_connection_t* connection) : connection_(connection) {
  root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

X11NativeWindows::~X11NativeWindows() {
  if (filter_ && qApp) qApp->removeNativeEventFilter(filter_.get());
  // Ending a running move releases the pointer grab, which would otherwise last as long as the
  // connection.
  if (move_) end_move();
}

std::uint32_t X11NativeWindows::atom(const char* name) {
  // Interning costs a round trip to the server, so each name is asked for once and then read from
  // the map.
  if (auto it = atoms_.find(name); it != atoms_.end()) return it->second;
  Reply reply(xcb_intern_atom_reply(
      connection_,
      xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
      nullptr));
  const std::uint32_t value = reply ? reply->atom : static_cast<std::uint32_t>(XCB_ATOM_NONE);
  atoms_[name] = value;
  return value;
}

// Tries Xinerama, then RandR monitors, then the whole root as one monitor; a later source is asked
// only when the earlier ones gave nothing.
std::vector<NativeMonitor> X11NativeWindows::monitors() {
  std::vector<NativeMonitor> out;
  if (!connection_) return out;
  std::vector<PixelRect> heads;
  Reply active(
      xcb_xinerama_is_active_reply(connection_, xcb_xinerama_is_active(connection_), nullptr));
  if (active && active->state) {
    Reply screens(xcb_xinerama_query_screens_reply(
        connection_, xcb_xinerama_query_screens(connection_), nullptr));
    if (screens) {
      const auto* info = xcb_xinerama_query_screens_screen_info(screens.ptr);
      const int n = xcb_xinerama_query_screens_screen_info_length(screens.ptr);
      for (int i = 0; i < n; ++i) {
        heads.push_back({info[i].x_org, info[i].y_org, info[i].x_org + info[i].width,
                         info[i].y_org + info[i].height});
      }
    }
  }
  if (heads.empty()) {
    // RandR monitors need RandR 1.5; an older server would drop the connection on the request.
    Reply version(xcb_randr_query_version_reply(
        connection_, xcb_randr_query_version(connection_, 1, 5), nullptr));
    if (version && (version->major_version > 1 ||
                    (version->major_version == 1 && version->minor_version >= 5))) {
      Reply mons(xcb_randr_get_monitors_reply(
          connection_, xcb_randr_get_monitors(connection_, root_, 1), nullptr));
      if (mons) {
        for (auto it = xcb_randr_get_monitors_monitors_iterator(mons.ptr); it.rem;
             xcb_randr_monitor_info_next(&it)) {
          const auto* m = it.data;
          PixelRect r{m->x, m->y, m->x + m->width, m->y + m->height};
          // The primary goes first, as Xinerama lists it.
          if (m->primary) {
            heads.insert(heads.begin(), r);
          } else {
            heads.push_back(r);
          }
        }
      }
    }
  }
  if (heads.empty()) {
    Reply geometry(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, root_), nullptr));
    if (geometry) heads.push_back({0, 0, geometry->width, geometry->height});
  }

  // The result runs parallel to the heads, one work area for each in the same order, and is
  // indexed that way below.
  const std::vector<PixelRect> works = work_areas(heads);
  const auto screens = qGuiApp ? QGuiApplication::screens() : QList<QScreen*>{};
  for (std::size_t i = 0; i < heads.size(); ++i) {
    const PixelRect& head = heads[i];
    NativeMonitor m;
    m.monitor = head;
    m.work = works[i];
    // The centre is matched instead of the whole rectangle, because a size scaled back from a
    // fractional ratio can be off by a pixel.
    const QPoint centre((head.left + head.right) / 2, (head.top + head.bottom) / 2);
    for (QScreen* s : screens) {
      // Qt keeps a screen's origin in native pixels and divides its size by the ratio.
      const double ratio = s->devicePixelRatio();
      // A 3840 by 2160 screen at ratio 2 is reported as 1920 by 1080, so multiplying the size
      // restores the native rectangle.
      const QRect native(s->geometry().topLeft(), s->geometry().size() * ratio);
      if (native.contains(centre)) {
        // Adding a half rounds to the nearest whole number: ratio 1.25 gives 120, ratio 1.5 gives
        // 144.
        m.dpi = static_cast<unsigned>(96 * ratio + 0.5);
        break;
      }
    }
    out.push_back(m);
  }
  return out;
}

// Reads at most `most` 32-bit values. A missing property, one of another type or a window that is
// gone gives an empty list, so callers check the count.
std::vector<std::uint32_t> X11NativeWindows::cardinals(std::uint32_t window, const char* name,
                                                       std::uint32_t type, std::uint32_t most) {
  Reply prop(xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, window, atom(name), type, 0, most), nullptr));
  if (!prop || prop->format != 32) return {};
  const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(prop.ptr));
  // The length is in bytes. The values are copied out because the reply's memory is freed on
  // return.
  const auto n = static_cast<std::size_t>(xcb_get_property_value_length(prop.ptr)) / 4;
  return {v, v + std::min<std::size_t>(n, most)};
}

std::vector<PixelRect> X11NativeWindows::work_areas(const std::vector<PixelRect>& heads) {
  // The window manager's own per-monitor areas, where it writes them (mutter does).
  const auto desktop = cardinals(root_, "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL, 1);
  // Without a current desktop the name ends in 0, the first desktop.
  const std::string gtk_name =
      "_GTK_WORKAREAS_D" + std::to_string(desktop.empty() ? 0u : desktop[0]);
  // Room for 64 rectangles of four values each.
  const auto gtk_areas = cardinals(root_, gtk_name.c_str(), XCB_ATOM_CARDINAL, 4 * 64);
  std::vector<PixelRect> out;
  if (!gtk_areas.empty()) {
    for (const PixelRect& head : heads) {
      // A monitor that no listed rectangle covers keeps its full area, so the result still has one
      // entry per head.
      out.push_back(work_area_from_list(head, gtk_areas).value_or(head));
    }
    return out;
  }

  // Else the struts of the panels among the managed windows, each on the monitor it reaches.
  Reply geometry(
      xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, root_), nullptr));
  const std::int32_t root_width = geometry ? geometry->width : 0;
  const std::int32_t root_height = geometry ? geometry->height : 0;
  Reply listed(xcb_get_property_reply(
      connection_,
      xcb_get_property(connection_, 0, root_, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 4096),
      nullptr));
  // The root's size is required too, since right and bottom struts are measured from its far
  // edges. An empty client list also ends here and leaves the monitors whole.
  if (listed && listed->format == 32 && geometry) {
    const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(listed.ptr));
    const auto n = static_cast<std::size_t>(xcb_get_property_value_length(listed.ptr)) / 4;
    std::vector<Strut> struts;
    for (std::size_t i = 0; i < n; ++i) {
      auto values = cardinals(ids[i], "_NET_WM_STRUT_PARTIAL", XCB_ATOM_CARDINAL, 12);
      // The older property is asked for only when the newer one is absent or incomplete. A window
      // with neither yields no strut and is skipped.
      if (values.size() != 12) values = cardinals(ids[i], "_NET_WM_STRUT", XCB_ATOM_CARDINAL, 4);
      if (auto strut = strut_from_values(values, root_width, root_height)) struts.push_back(*strut);
    }
    for (const PixelRect& head : heads) {
      out.push_back(work_area_from_struts(head, root_width, root_height, struts));
    }
    return out;
  }

  // A window manager that lists no clients: its one desktop-wide area, cut to each monitor.
  const auto area = cardinals(root_, "_NET_WORKAREA", XCB_ATOM_CARDINAL, 4);
  for (const PixelRect& head : heads) {
    PixelRect work = head;
    if (area.size() == 4) {
      const PixelRect w = intersect(
          head, PixelRect{static_cast<std::int32_t>(area[0]), static_cast<std::int32_t>(area[1]),
                          static_cast<std::int32_t>(area[0] + area[2]),
                          static_cast<std::int32_t>(area[1] + area[3])});
      // An area that misses this monitor would leave it no room, so the full head stays.
      if (w.width() > 0) work = w;
    }
    out.push_back(work);
  }
  return out;
}

std::optional<PixelRect> X11NativeWindows::client_rect(NativeId id) {
  if (!connection_ || id == 0) return std::nullopt;
  // Both requests are sent before either reply is awaited, so the two answers cost one round trip.
  const auto geometry_cookie = xcb_get_geometry(connection_, id);
  // The geometry's own x and y are relative to the parent, which is often the window manager's
  // frame. Translating the window's corner to the root gives its place on screen.
  const auto translate_cookie = xcb_translate_coordinates(connection_, id, root_, 0, 0);
  Reply geometry(xcb_get_geometry_reply(connection_, geometry_cookie, nullptr));
  Reply translated(xcb_translate_coordinates_reply(connection_, translate_cookie, nullptr));
  if (!geometry || !translated) return std::nullopt;
  return PixelRect{translated->dst_x, translated->dst_y, translated->dst_x + geometry->width,
                   translated->dst_y + geometry->height};
}

FrameInsets X11NativeWindows::frame_extents(NativeId id) {
  Reply prop(xcb_get_property_reply(
      connection_,
      xcb_get_property(connection_, 0, id, atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4),
      nullptr));
  // Four values take 16 bytes. A window without the property counts as having no frame.
  if (!prop || prop->format != 32 || xcb_get_property_value_length(prop.ptr) < 16) return {};
  const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(prop.ptr));
  // The property lists left, right, top, bottom.
  return {static_cast<std::int32_t>(v[0]), static_cast<std::int32_t>(v[2]),
          static_cast<std::int32_t>(v[1]), static_cast<std::int32_t>(v[3])};
}

std::optional<PixelRect> X11NativeWindows::outer_rect(NativeId id) {
  const auto client = client_rect(id);
  if (!client) return std::nullopt;
  const FrameInsets in = frame_extents(id);
  // The client area widened by the frame: client left 104 with a left extent of 4 gives outer left
  // 100.
  return PixelRect{client->left - in.left, client->top - in.top, client->right + in.right,
                   client->bottom + in.bottom};
}

// Zero means that Qt doesn't know the window; WindowPlacer::apply_rounded_region then falls back
// to 96.
unsigned X11NativeWindows::window_dpi(NativeId id) {
  if (QWindow* w = qwindow_of(id)) return static_cast<unsigned>(96 * w->devicePixelRatio() + 0.5);
  return 0;
}

std::optional<PixelPoint> X11NativeWindows::cursor_position() {
  if (!connection_) return std::nullopt;
  Reply pointer(
      xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr));
  if (!pointer) return std::nullopt;
  return PixelPoint{pointer->root_x, pointer->root_y};
}

bool X11NativeWindows::primary_button_down() {
  if (!connection_) return false;
  Reply pointer(
      xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr));
  // The server applies the button mapping first: the primary button is always button 1.
  return pointer && (pointer->mask & XCB_BUTTON_MASK_1) != 0;
}

bool X11NativeWindows::any_button_down() {
  if (!connection_) return false;
  Reply pointer(
      xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr));
  // Buttons 4 and up are left out, because X reports wheel steps as presses of those.
  constexpr std::uint16_t kButtons = XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3;
  return pointer && (pointer->mask & kButtons) != 0;
}

// Takes the frame off again, because the request sets the client window's own size. True means
// that the server accepted the request; a window manager may still settle on other bounds.
bool X11NativeWindows::set_outer_bounds(NativeId id, const PixelRect& outer) {
  if (!connection_ || id == 0) return false;
  const FrameInsets in = frame_extents(id);
  const std::int32_t w = outer.width() - in.left - in.right;
  const std::int32_t h = outer.height() - in.top - in.bottom;
  // X rejects a window of zero width or height, and a negative size would wrap to a huge unsigned
  // one.
  if (w <= 0 || h <= 0) return false;
  // Positions can be negative; the cast keeps the bits and the server reads them as signed.
  const std::uint32_t values[] = {static_cast<std::uint32_t>(outer.left + in.left),
                                  static_cast<std::uint32_t>(outer.top + in.top),
                                  static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
  const auto cookie =
      xcb_configure_window_checked(connection_, id,
                                   XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y |
                                       XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                                   values);
  Reply error(xcb_request_check(connection_, cookie));
  return !error;
}

// Sends x and y alone, so a move during a drag or by a rider can't change the window's size.
bool X11NativeWindows::move_outer(NativeId id, PixelPoint origin) {
  if (!connection_ || id == 0) return false;
  const FrameInsets in = frame_extents(id);
  const std::uint32_t values[] = {static_cast<std::uint32_t>(origin.x + in.left),
                                  static_cast<std::uint32_t>(origin.y + in.top)};
  const auto cookie = xcb_configure_window_checked(
      connection_, id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
  Reply error(xcb_request_check(connection_, cookie));
  return !error;
}

bool X11NativeWindows::show_no_activate(NativeId id) {
  if (!connection_) return false;
  if (QWidget* w = widget_of(id)) {
    // Qt reads this attribute while showing, so it must be set first or the window may take the
    // focus.
    w->setAttribute(Qt::WA_ShowWithoutActivating);
    w->show();
    // The window manager doesn't stack windows that bypass it, so they are raised here.
    if (w->windowFlags().testFlag(Qt::X11BypassWindowManagerHint)) w->raise();
    return true;
  }
  return set_mapped(id, true);
}

bool X11NativeWindows::hide(NativeId id) {
  if (!connection_) return false;
  // A widget is hidden through Qt; unmapping it directly would leave its visible flag out of step
  // with the screen.
  if (QWidget* w = widget_of(id)) {
    w->hide();
    return true;
  }
  return set_mapped(id, false);
}

bool X11NativeWindows::set_mapped(NativeId id, bool mapped) {
  if (QWindow* w = qwindow_of(id)) {
    if (mapped) {
      w->show();
    } else {
      w->hide();
    }
    return true;
  }
  if (mapped) {
    xcb_map_window(connection_, id);
  } else {
    xcb_unmap_window(connection_, id);
  }
  // No reply is awaited here, so without the flush the request could sit in the output buffer.
  // True therefore doesn't mean that the server agreed.
  xcb_flush(connection_);
  return true;
}

bool X11NativeWindows::is_visible(NativeId id) {
  if (!connection_) return false;
  if (QWidget* w = widget_of(id)) return w->isVisible();
  if (QWindow* w = qwindow_of(id)) return w->isVisible();
  Reply attributes(xcb_get_window_attributes_reply(
      connection_, xcb_get_window_attributes(connection_, id), nullptr));
  // Viewable means that the window and all its ancestors are mapped; one mapped inside an unmapped
  // parent counts as hidden.
  return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool X11NativeWindows::set_region(NativeId id, std::span<const PixelRect> rects) {
  if (!connection_ || rects.empty()) return false;
  // The shape is relative to the window itself, which on X11 is the client area.
  const FrameInsets in = frame_extents(id);
  std::vector<xcb_rectangle_t> xrects;
  xrects.reserve(rects.size());
  for (const PixelRect& r : rects) {
    // The rectangles arrive measured from the frame's corner: with a left inset of 4, one starting
    // at 4 becomes 0. The protocol carries 16-bit coordinates.
    xrects.push_back(
        {static_cast<std::int16_t>(r.left - in.left), static_cast<std::int16_t>(r.top - in.top),
         static_cast<std::uint16_t>(r.width()), static_cast<std::uint16_t>(r.height())});
  }
  // Unsorted makes no promise about the order of the rectangles, which the server would otherwise
  // rely on.
  const auto cookie = xcb_shape_rectangles_checked(
      connection_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0,
      static_cast<std::uint32_t>(xrects.size()), xrects.data());
  Reply error(xcb_request_check(connection_, cookie));
  return !error;
}

bool X11NativeWindows::clear_region(NativeId id) {
  if (!connection_) return false;
  // A mask of none removes the shape and gives the window back its plain rectangle.
  const auto cookie = xcb_shape_mask_checked(connection_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING,
                                             id, 0, 0, XCB_NONE);
  Reply error(xcb_request_check(connection_, cookie));
  return !error;
}

bool X11NativeWindows::install_hook(WindowEvent event, EventHandler handler) {
  // The false result lets the caller report that events won't arrive, as
  // WindowPlacer::watch_window_events does.
  if (!filter_) return false;
  filter_->handlers[event] = std::move(handler);
  return true;
}

// Returns at once; the move goes on from the timer until the button is released. A call during a
// running move is ignored.
void X11NativeWindows::run_move_loop(NativeId id) {
  if (!connection_ || !move_timer_ || move_) return;
  const auto pointer = cursor_position();
  const auto outer = outer_rect(id);
  if (!pointer || !outer) return;
  // The offset holds the grabbed spot under the pointer: outer left 300 and pointer 350 give -50,
  // so a pointer at 420 puts the window at 370.
  move_ = Move{id, {outer->left - pointer->x, outer->top - pointer->y}};
  // The grab keeps the pointer's events with this window while it leaves it; the poll below
  // moves the window, so the loop works whichever way Qt reads the pointer.
  Reply grab(xcb_grab_pointer_reply(
      connection_,
      xcb_grab_pointer(
          connection_, 0, id, XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION,
          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
      nullptr));
  (void)grab;
  // A refused grab doesn't stop the move, because the poll asks the server for the pointer
  // directly.
  move_timer_->start();
}

void X11NativeWindows::follow_pointer() {
  if (!move_) return;
  Reply pointer(
      xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), nullptr));
  // A failed query ends the move as a released button does, so the timer can't run on without a
  // pointer.
  if (!pointer || (pointer->mask & XCB_BUTTON_MASK_1) == 0) {
    end_move();
    return;
  }
  const PixelPoint target{pointer->root_x + move_->offset.x, pointer->root_y + move_->offset.y};
  // While the pointer rests no configure request is sent. A window that is gone has no rectangle
  // and is left alone until the button is up.
  if (const auto outer = outer_rect(move_->window);
      outer && (outer->left != target.x || outer->top != target.y)) {
    move_outer(move_->window, target);
  }
}

void X11NativeWindows::end_move() {
  move_.reset();
  if (move_timer_) move_timer_->stop();
  if (connection_) {
    // Ungrabbing without a grab has no effect, so this also suits a move whose grab was refused.
    xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
    xcb_flush(connection_);
  }
}

void X11NativeWindows::post_zero_timer(std::function<void()> fn) {
  // Runs once control returns to the event loop, not inside this call. With the application as
  // context, it is dropped if the application goes first.
  QTimer::singleShot(0, qApp, std::move(fn));
}

std::optional<NativeId> X11NativeWindows::first_visible_window() {
  for (QWindow* w : QGuiApplication::topLevelWindows()) {
    if (w->isVisible() && w->handle()) return static_cast<NativeId>(w->winId());
  }
  return std::nullopt;
}

void X11NativeWindows::set_foreground(NativeId id) {
  // An id that Qt doesn't know is ignored.
  if (QWindow* w = qwindow_of(id)) {
    w->raise();
    w->requestActivate();
  }
}

// Blocks until the menu closes. Three outcomes: no value when no menu can be shown, 0 when it was
// dismissed, else the picked entry's id, so an entry with id 0 would look like a dismissal.
std::optional<int> X11NativeWindows::track_popup_menu(NativeId owner,
                                                      std::span<const MenuCommand> entries,
                                                      PixelPoint at) {
  (void)owner;
  // Menus are widgets and need a QApplication; a plain QGuiApplication can't show them.
  if (!connection_ || !qobject_cast<QApplication*>(qApp)) return std::nullopt;
  QMenu menu;
  for (const MenuCommand& entry : entries) {
    if (entry.separator) {
      menu.addSeparator();
      continue;
    }
    QAction* action = menu.addAction(QString::fromStdString(entry.label));
    action->setData(entry.id);
    if (entry.checked) {
      action->setCheckable(true);
      action->setChecked(true);
    }
  }
  // Runs a nested event loop, so timers, hooks and posted work can run before this returns.
  QAction* picked = menu.exec(QPoint(at.x, at.y));
  return picked ? picked->data().toInt() : 0;
}

}  // namespace orvix_linux::window
