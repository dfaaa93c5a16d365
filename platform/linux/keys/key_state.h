// KeyState: the keyboard and the mouse buttons as hold-to-talk sees them, whatever window has
// the focus.
//
//   auto keys = orvix_linux::keys::open_x11_key_state();      // or testing/fake_key_state.h
//   if (!keys) log("{}", keys.error());                       // "hold-to-talk needs X11: ..."
//   bool talking = (*keys)->talk_key_down();
//   (*keys)->follow_presses(true);                          // while hold-to-talk watches
//   bool used = (*keys)->other_input_used();
//
// The talk key is the right Ctrl key. "Other input" is any key or mouse button except the talk
// key and the keys that only modify others (Shift, Ctrl, Alt, AltGr, Super, Caps Lock, Num Lock,
// Scroll Lock), so that a Ctrl held for a shortcut can be told from a Ctrl held to talk.
// Not thread-safe: one thread (the main thread) reads it. A key that cannot be read reads as up;
// so does every key once the connection to the X server has broken, which does not end the
// process (the program learns of a lost display from its own connection to it).
#pragma once

#include <expected>
#include <memory>
#include <string>

namespace orvix_linux::keys {

class KeyState {
 public:
  virtual ~KeyState() = default;

  // Whether the talk key is down now.
  [[nodiscard]] virtual bool talk_key_down() = 0;
  // Whether any other key or mouse button is down now, or, while presses are followed, was
  // pressed since the previous call (so that a tap between two reads still counts).
  [[nodiscard]] virtual bool other_input_used() = 0;
  // Starts (true) or stops following presses between two reads. Off at first. While off,
  // nothing of the desktop's input is kept for the reader, however long that lasts.
  virtual void follow_presses(bool on) = 0;
};

// Opens a reader on the X server `display_name` (null: $DISPLAY). Fails with a sentence that
// starts "hold-to-talk needs X11" when there is no X server to read. On XWayland it sees only
// keys typed into X windows.
[[nodiscard]] std::expected<std::unique_ptr<KeyState>, std::string> open_x11_key_state(
    const char* display_name = nullptr);

// Whether this is a Wayland session (XDG_SESSION_TYPE "wayland", WAYLAND_DISPLAY set).
[[nodiscard]] bool wayland_session();

// Opens a reader on the desktop's GlobalShortcuts portal (portal_key_state.cpp): the talk key is
// the desktop's shortcut "Hold to talk", which the person binds in the desktop's dialog, and no
// other input is seen. Fails with a sentence that starts "hold-to-talk on Wayland needs" when the
// desktop offers no global shortcuts (GNOME and wlroots desktops in Debian 12). Asks the session
// bus once, waiting up to a second.
[[nodiscard]] std::expected<std::unique_ptr<KeyState>, std::string> open_portal_key_state();

}  // namespace orvix_linux::keys
