// A thin owner of libwebrtc's desktop capturer (on X11: XShm screen capture), as the screen
// share's capture thread drives it.
//
//   auto capturer = new_desktop_capturer(DesktopSourceType::Screen, /*show_cursor=*/true);
//   capturer->select_source(capturer->get_source_list().front().id);
//   capturer->start_capture([](CaptureResult r, const DesktopFrameView* frame) { ... });
//   capturer->capture_frame();        // the callback runs before this returns
//
// Owned by one thread, which makes every call; the callback runs on it. Destroying the object
// drops the callback and the capturer.

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace brenthal {

enum class DesktopSourceType : int32_t { Screen = 0, Window = 1, Generic = 2 };
enum class CaptureResult : int32_t { Success = 0, Temporary = 1, Permanent = 2 };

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
  // Asks for one frame; its result reaches the callback on this thread.
  void capture_frame();

 private:
  const std::unique_ptr<Impl> impl_;
};

// A capturer of screens or windows, drawing the cursor into frames when asked; none for the
// generic type or when the system offers no capturer (no X display, for one).
[[nodiscard]] std::unique_ptr<DesktopCapturer> new_desktop_capturer(DesktopSourceType type,
                                                                    bool show_cursor);

}  // namespace brenthal
