// The inside of a DesktopCapturer, shared by its two makers: the X11 one (desktop_capturer.cpp)
// and the ScreenCast portal one (desktop_capturer_portal.cpp). Not part of the bridge's API.
#pragma once

#include <memory>
#include <string>

#include "api/sequence_checker.h"
#include "brenthal/src/screen/desktop_capturer.h"
#include "modules/desktop_capture/desktop_capturer.h"

namespace brenthal {

// What a capture through the portal adds to the capturer: the GLib main context that the
// portal's D-Bus handshake runs on, and the person's answer. Lives on the capturer's thread,
// which it makes the context's owner while it lives.
class PortalSide {
 public:
  virtual ~PortalSide() = default;
  // Runs what is pending on the capture thread's GLib context (the portal's replies).
  virtual void iterate() = 0;
  [[nodiscard]] virtual PortalAnswer answer() const = 0;
  [[nodiscard]] virtual std::string restore_token() const = 0;
};

class DesktopCapturer::Impl final : public webrtc::DesktopCapturer::Callback {
 public:
  Impl(std::unique_ptr<webrtc::DesktopCapturer> capturer, std::unique_ptr<PortalSide> portal)
      : capturer_(std::move(capturer)), portal_(std::move(portal)) {}

  void OnCaptureResult(webrtc::DesktopCapturer::Result result,
                       std::unique_ptr<webrtc::DesktopFrame> frame) override;

  std::unique_ptr<webrtc::DesktopCapturer> capturer_;
  CaptureCallback callback_;
  // Set on the portal path; destroyed after the capturer, whose teardown it runs.
  std::unique_ptr<PortalSide> portal_;
  // The thread that made the capturer, which makes every call.
  RTC_NO_UNIQUE_ADDRESS webrtc::SequenceChecker owner_;
};

}  // namespace brenthal
