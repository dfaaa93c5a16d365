// Screen capture through the desktop's ScreenCast portal and PipeWire, as a Wayland session
// needs (X11 capture of one sees only black): libwebrtc's own portal capturer, with the GLib main
// context that its D-Bus handshake runs on iterated by the capture thread itself.
//
//   if (portal_capture_session()) {
//     auto capturer = new_portal_capturer({.restore_token = saved, .show_cursor = true});
//     capturer->start_capture(callback);
//     capturer->capture_frame();   // Temporary until the person answers the desktop's dialog
//     capturer->portal_answer();   // Granted, Cancelled or Failed once they did
//     save(capturer->restore_token());
//   }
//
// The capturer is made, driven and destroyed on one thread, whose thread-default GLib context
// it replaces with its own while it lives. The person's choice may be remembered: with a
// restore token from an earlier capture the portal starts the same capture again without the
// dialog; a token that is stale or was revoked makes it ask again. No GPU is needed: frames come
// as shared memory when the desktop offers no DMA-BUF.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "brenthal/src/desktop_capturer.h"

namespace brenthal {

// Whether this process captures through the portal: a Wayland session (XDG_SESSION_TYPE
// "wayland" and WAYLAND_DISPLAY set), which stays true for a program on XWayland.
[[nodiscard]] bool portal_capture_session();
[[nodiscard]] bool is_portal_session(std::string_view session_type,
                                     std::string_view wayland_display);

struct PortalCaptureOptions {
  DesktopSourceType type = DesktopSourceType::Screen;
  // From an earlier capture's restore_token(); empty: ask the person.
  std::string restore_token;
  bool show_cursor = true;
};

// None for the generic type or when libwebrtc has no portal capturer.
[[nodiscard]] std::unique_ptr<DesktopCapturer> new_portal_capturer(PortalCaptureOptions options);

}  // namespace brenthal
