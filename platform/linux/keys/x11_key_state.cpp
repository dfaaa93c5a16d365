// The KeyState of an X server: the keys down now from XQueryKeymap and the pointer's button
// mask, and presses between two reads from XInput2 raw events, which the server sends to the
// root window whatever client has the focus or a grab. The raw events are selected only while
// presses are followed: every key press of the desktop would otherwise queue on this connection
// for as long as nobody reads it.
//
// When the server goes away, Xlib hands the broken connection to the I/O error handler, one for
// the whole process, from inside the call that met it. The handler in force in the program is
// Qt's, which ends the process there and then; for this reader that would be in the middle of an
// update of the program's state, where nothing can be finished (the call cannot be left). So
// for the reader's own connections the handler returns: Xlib then calls the connection's exit
// handler, which only marks the reader cut off, and the call returns with nothing read. Every
// other connection's loss goes on to the handler that was there before. The program hears of
// the loss from its own connection to the same server once the update is over.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/linux/keys/key_state.h"

namespace orvix_linux::keys {
namespace {

// The readers' connections, for the I/O error handler of the process, which any thread may run.
// Never destroyed: a connection may break while the process ends.
struct OwnConnections {
  std::mutex mutex;
  std::vector<Display*> displays;           // guarded by mutex
  std::atomic<XIOErrorHandler> previous{};  // the handler that was in force before
};

OwnConnections& own_connections() {
  static auto* own = new OwnConnections;
  return *own;
}

int on_io_error(Display* display) {
  OwnConnections& own = own_connections();
  {
    const std::lock_guard lock(own.mutex);
    if (std::ranges::find(own.displays, display) != own.displays.end()) return 0;
  }
  const XIOErrorHandler previous = own.previous.load();
  return previous != nullptr ? previous(display) : 0;
}

// Run on the thread of the call that met the broken connection, the reader's own.
void mark_cut_off(Display* /*display*/, void* cut_off) { *static_cast<bool*>(cut_off) = true; }

// From now on a broken `display` sets `cut_off` and returns from the Xlib call that met it.
void survive_loss(Display* display, bool* cut_off) {
  XSetIOErrorExitHandler(display, &mark_cut_off, cut_off);
  OwnConnections& own = own_connections();
  const std::lock_guard lock(own.mutex);
  own.displays.push_back(display);
  // In front of the handler in force now: Qt installs its own when the program's application
  // starts, after which its readers open.
  if (const XIOErrorHandler previous = XSetIOErrorHandler(&on_io_error); previous != &on_io_error) {
    own.previous = previous;
  }
}

// After XCloseDisplay: which may itself meet the broken connection.
void forget(Display* display) {
  OwnConnections& own = own_connections();
  const std::lock_guard lock(own.mutex);
  std::erase(own.displays, display);
}

// Keys that only modify others: holding them with the talk key is not "other input".
constexpr std::array<KeySym, 15> kModifierKeys{
    XK_Shift_L,   XK_Shift_R,  XK_Control_L,   XK_Control_R,        XK_Alt_L,
    XK_Alt_R,     XK_Meta_L,   XK_Meta_R,      XK_Super_L,          XK_Super_R,
    XK_Caps_Lock, XK_Num_Lock, XK_Scroll_Lock, XK_ISO_Level3_Shift, XK_Mode_switch};

// Mouse buttons that count: primary, middle, secondary, back and forward. 4 to 7 are the
// wheel's steps, which are not presses.
bool is_counted_button(int button) {
  return button == 1 || button == 2 || button == 3 || button == 8 || button == 9;
}

class X11KeyState final : public KeyState {
 public:
  explicit X11KeyState(Display* display) : display_(display) {
    survive_loss(display_, &cut_off_);
    const KeyCode talk = XKeysymToKeycode(display_, XK_Control_R);
    talk_key_ = talk;
    ignored_.set(talk);
    int min_code = 8;
    int max_code = 255;
    XDisplayKeycodes(display_, &min_code, &max_code);
    for (int code = 0; code < 256; ++code) {
      if (code < min_code || code > max_code) {
        ignored_.set(code);
        continue;
      }
      const KeySym sym = XkbKeycodeToKeysym(display_, static_cast<KeyCode>(code), 0, 0);
      for (KeySym modifier : kModifierKeys) {
        if (sym == modifier) ignored_.set(code);
      }
    }
    int event = 0;
    int error = 0;
    int major = 2;
    int minor = 2;
    raw_events_ = XQueryExtension(display_, "XInputExtension", &xi_opcode_, &event, &error) &&
                  XIQueryVersion(display_, &major, &minor) == Success && major >= 2;
  }
  ~X11KeyState() override {
    XCloseDisplay(display_);
    forget(display_);
  }
  X11KeyState(const X11KeyState&) = delete;
  X11KeyState& operator=(const X11KeyState&) = delete;

  bool talk_key_down() override {
    if (talk_key_ == 0 || cut_off_) return false;
    char keys[32] = {};
    XQueryKeymap(display_, keys);
    return !cut_off_ && is_down(keys, talk_key_);
  }

  bool other_input_used() override {
    if (cut_off_) return false;
    char keys[32] = {};
    // A round trip: raw events the server sent before its reply are in the queue after it.
    XQueryKeymap(display_, keys);
    if (cut_off_) return false;
    bool used = drain_raw_events();
    for (int code = 0; code < 256 && !used; ++code) {
      if (!ignored_.test(code) && is_down(keys, code)) used = true;
    }
    Window root = 0;
    Window child = 0;
    int root_x = 0;
    int root_y = 0;
    int x = 0;
    int y = 0;
    unsigned int mask = 0;
    if (XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &root_x, &root_y, &x,
                      &y, &mask) &&
        !cut_off_ && (mask & (Button1Mask | Button2Mask | Button3Mask)) != 0) {
      used = true;
    }
    return used;
  }

  void follow_presses(bool on) override {
    if (!raw_events_ || on == following_ || cut_off_) return;
    following_ = on;
    std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> bits{};
    if (on) {
      XISetMask(bits.data(), XI_RawKeyPress);
      XISetMask(bits.data(), XI_RawButtonPress);
    }
    XIEventMask mask{.deviceid = XIAllMasterDevices,
                     .mask_len = static_cast<int>(bits.size()),
                     .mask = bits.data()};
    XISelectEvents(display_, DefaultRootWindow(display_), &mask, 1);
    // Off: the round trip brings what the server sent before the change, and it is dropped.
    XSync(display_, on ? False : True);
  }

 private:
  static bool is_down(const char* keys, int code) {
    return (static_cast<unsigned char>(keys[code / 8]) >> (code % 8)) & 1U;
  }

  // Reads every queued event; true when one was a press that counts.
  bool drain_raw_events() {
    bool used = false;
    while (XEventsQueued(display_, QueuedAlready) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (!following_ || event.type != GenericEvent || event.xcookie.extension != xi_opcode_) {
        continue;
      }
      if (!XGetEventData(display_, &event.xcookie)) continue;
      const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
      if (event.xcookie.evtype == XI_RawKeyPress) {
        if (raw->detail >= 0 && raw->detail < 256 && !ignored_.test(raw->detail)) used = true;
      } else if (event.xcookie.evtype == XI_RawButtonPress) {
        if (is_counted_button(raw->detail)) used = true;
      }
      XFreeEventData(display_, &event.xcookie);
    }
    return used;
  }

  Display* const display_;
  int talk_key_ = 0;          // 0: the layout has no right Ctrl
  std::bitset<256> ignored_;  // the talk key, modifiers and codes outside the server's range
  int xi_opcode_ = -1;
  bool raw_events_ = false;  // the server has XInput2
  bool following_ = false;   // raw presses selected
  // The connection broke: nothing more is asked of it, and every key reads as up.
  bool cut_off_ = false;
};

}  // namespace

std::expected<std::unique_ptr<KeyState>, std::string> open_x11_key_state(const char* display_name) {
  if (!display_name) {
    const char* env = std::getenv("DISPLAY");
    if (!env || !*env) return std::unexpected("hold-to-talk needs X11: no X display is set");
  }
  Display* display = XOpenDisplay(display_name);
  if (!display) return std::unexpected("hold-to-talk needs X11: the X display could not be opened");
  return std::make_unique<X11KeyState>(display);
}

}  // namespace orvix_linux::keys
