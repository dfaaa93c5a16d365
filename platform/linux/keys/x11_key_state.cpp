// The KeyState of an X server: the keys down now from XQueryKeymap and the pointer's button
// mask, and presses between two reads from XInput2 raw events, which the server sends to the
// root window whatever client has the focus or a grab. The raw events are selected only while
// presses are followed: every key press of the desktop would otherwise queue on this connection
// for as long as nobody reads it.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <array>
#include <bitset>
#include <cstdlib>

#include "platform/linux/keys/key_state.h"

namespace orvix_linux::keys {
namespace {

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
  ~X11KeyState() override { XCloseDisplay(display_); }
  X11KeyState(const X11KeyState&) = delete;
  X11KeyState& operator=(const X11KeyState&) = delete;

  bool talk_key_down() override {
    if (talk_key_ == 0) return false;
    char keys[32] = {};
    XQueryKeymap(display_, keys);
    return is_down(keys, talk_key_);
  }

  bool other_input_used() override {
    char keys[32] = {};
    // A round trip: raw events the server sent before its reply are in the queue after it.
    XQueryKeymap(display_, keys);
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
        (mask & (Button1Mask | Button2Mask | Button3Mask)) != 0) {
      used = true;
    }
    return used;
  }

  void follow_presses(bool on) override {
    if (!raw_events_ || on == following_) return;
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
