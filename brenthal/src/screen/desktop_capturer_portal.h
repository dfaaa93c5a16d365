// Screen capture through the desktop's ScreenCast portal and PipeWire, as a Wayland session
// needs (X11 capture of one sees only black): our own exchange with the portal and reader of its
// PipeWire stream, with the GLib main context that the exchange runs on iterated by the capture
// thread itself.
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
// as shared memory. With `show_cursor` the desktop draws the pointer into the frames.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "brenthal/src/screen/desktop_capturer.h"

namespace brenthal {

// Whether this process captures through the portal: a Wayland session (XDG_SESSION_TYPE
// "wayland" and WAYLAND_DISPLAY set), which stays true for a program on XWayland.
[[nodiscard]] bool portal_capture_session();
[[nodiscard]] bool is_portal_session(std::string_view session_type,
                                     std::string_view wayland_display);

// Who reads the portal's PipeWire stream: our own consumer (pipewire_stream.h), which reads each
// frame where PipeWire put it, or libwebrtc's, which maps and copies every frame (kept to compare
// the two in the capture benchmark).
enum class PortalStream : int32_t { Own = 0, Libwebrtc = 1 };

struct PortalCaptureOptions {
  DesktopSourceType type = DesktopSourceType::Screen;
  // From an earlier capture's restore_token(); empty: ask the person.
  std::string restore_token;
  bool show_cursor = true;
  PortalStream stream = PortalStream::Own;
};

// None for the generic type or when libwebrtc has no portal capturer.
[[nodiscard]] std::unique_ptr<DesktopCapturer> new_portal_capturer(PortalCaptureOptions options);

}  // namespace brenthal
