// libwebrtc's DesktopCapturer over our own ScreenCast portal exchange (screencast_session.h) and
// PipeWire stream (pipewire_stream.h): a capture hands libwebrtc's frame interface the stream's
// newest buffer itself, mapped once, so that the frame's user converts straight from it.
//
//   auto capturer = std::make_unique<PipeWireCapturer>(options);
//   capturer->Start(callback);      // asks the portal; the person answers in its dialog
//   capturer->CaptureFrame();       // ERROR_TEMPORARY until a frame came, then SUCCESS
//
// Made, driven and destroyed on the capture thread, whose thread-default GLib context runs the
// portal's replies (someone iterates it before each capture). The frame given to the callback
// holds the stream's buffer until it is destroyed, which must happen before the next
// CaptureFrame. The pointer is in the picture where the desktop draws it (it is not drawn here).
#pragma once

#include <memory>
#include <string>

#include "brenthal/src/screen/desktop_capturer.h"
#include "brenthal/src/screen/pipewire_stream.h"
#include "brenthal/src/screen/screencast_session.h"
#include "modules/desktop_capture/desktop_capturer.h"

namespace brenthal {

class PipeWireCapturer final : public webrtc::DesktopCapturer {
 public:
  explicit PipeWireCapturer(ScreenCastSession::Options options);
  ~PipeWireCapturer() override;

  void Start(Callback* callback) override;
  void CaptureFrame() override;
  // One pseudo-source: the desktop's own dialog chooses.
  bool GetSourceList(SourceList* sources) override;
  bool SelectSource(SourceId id) override;

  // The portal's answer so far, and once granted the token of the choice.
  [[nodiscard]] PortalAnswer answer() const { return answer_; }
  [[nodiscard]] const std::string& restore_token() const { return session_.restore_token(); }

 private:
  void on_answer(PortalAnswer answer, int fd, uint32_t node);

  Callback* callback_ = nullptr;
  PortalAnswer answer_ = PortalAnswer::Pending;
  std::unique_ptr<PipeWireStream> stream_;
  bool ended_ = false;  // refused, cancelled, closed, or the stream failed to open
  // Destroyed after the stream, closing the portal's session.
  ScreenCastSession session_;
};

}  // namespace brenthal
