// A thin owner of libwebrtc's desktop capturer, as the screen share's capture thread drives it:
// on X11 XShm screen capture; in a Wayland session the ScreenCast portal and PipeWire, where
// the person picks the screen or window in their desktop's own dialog
// (desktop_capturer_portal.h).
//
//   auto capturer = new_desktop_capturer(DesktopSourceType::Screen, /*show_cursor=*/true);
//   capturer->select_source(capturer->get_source_list().front().id);
//   capturer->start_capture([](CaptureResult r, const DesktopFrameView* frame) { ... });
//   capturer->capture_frame();        // the callback runs before this returns
//
// Owned by one thread, which makes every call (making it too); the callback runs on it.
// Destroying the object drops the callback and the capturer, and on the portal path closes the
// portal's session.

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace brenthal {

enum class DesktopSourceType : int32_t { Screen = 0, Window = 1, Generic = 2 };
enum class CaptureResult : int32_t { Success = 0, Temporary = 1, Permanent = 2 };
// The portal's answer to a capture: none yet (frames are Temporary meanwhile), the person chose
// a source, the person cancelled the dialog, or the portal failed (refused, or went away).
enum class PortalAnswer : int32_t { Pending = 0, Granted = 1, Cancelled = 2, Failed = 3 };

struct DesktopSource {
  int64_t id = 0;
  std::string title;
};

// One captured frame: 32-bit pixels, bytes B, G, R, A in memory (libyuv's ARGB). Valid only
// during the callback.
struct DesktopFrameView {
  const uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
};

// `frame` is set only with Success.
using CaptureCallback = std::function<void(CaptureResult result, const DesktopFrameView* frame)>;

class DesktopCapturer {
 public:
  class Impl;
  explicit DesktopCapturer(std::unique_ptr<Impl> impl);
  ~DesktopCapturer();
  DesktopCapturer(const DesktopCapturer&) = delete;
  DesktopCapturer& operator=(const DesktopCapturer&) = delete;

  // Empty when libwebrtc cannot list them.
  [[nodiscard]] std::vector<DesktopSource> get_source_list();
  bool select_source(int64_t id);
  // Installs `callback` (replacing an earlier one) and starts the capturer.
  void start_capture(CaptureCallback callback);
  // Asks for one frame; its result reaches the callback on this thread. On the portal path it
  // first runs the portal's pending replies.
  void capture_frame();

  // Whether frames come through the ScreenCast portal. Then the one source has no title, its
  // frames are the chosen screen's or window's size in device pixels, and that size may change.
  [[nodiscard]] bool through_portal() const;
  // The portal's answer so far; Pending off the portal path.
  [[nodiscard]] PortalAnswer portal_answer() const;
  // Once granted: the token that lets the next capture of the same choice start without asking
  // (empty when the desktop gives none). Secret-like: never logged.
  [[nodiscard]] std::string restore_token() const;

 private:
  const std::unique_ptr<Impl> impl_;
};

// A capturer of screens or windows, drawing the cursor into frames when asked; none for the
// generic type or when the system offers no capturer (no X display, for one). In a Wayland
// session (portal_capture_session()) it captures through the portal, asking the person anew.
[[nodiscard]] std::unique_ptr<DesktopCapturer> new_desktop_capturer(DesktopSourceType type,
                                                                    bool show_cursor);

}  // namespace brenthal
