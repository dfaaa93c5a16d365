/*
 * Joins the bridge's capturer interface to libwebrtc's. The factory picks the portal or X11 and
 * wraps the resulting capturer in an Impl; start_capture gives that Impl to the capturer as its
 * callback, so results come back through OnCaptureResult and go on to the caller's function. The
 * calls that drive a capture are checked to come from the owning thread, so the Impl's state needs
 * no lock.
 */
#include "brenthal/src/screen/desktop_capturer.h"

#include "brenthal/src/screen/desktop_capturer_impl.h"
#include "brenthal/src/screen/desktop_capturer_portal.h"

#include "modules/desktop_capture/desktop_and_cursor_composer.h"
#include "modules/desktop_capture/desktop_capture_options.h"
#include "modules/desktop_capture/desktop_capturer.h"
#include "modules/desktop_capture/desktop_frame.h"

namespace brenthal {

// The frame is owned here while the callback gets only a view into its pixels. Once this call is
// over the frame is gone, and on the portal path its buffer is back with the stream.
void DesktopCapturer::Impl::OnCaptureResult(webrtc::DesktopCapturer::Result result,
                                            std::unique_ptr<webrtc::DesktopFrame> frame) {
  if (!callback_) return;
  switch (result) {
    case webrtc::DesktopCapturer::Result::SUCCESS: {
      // A success without a frame is reported as Temporary, so that Success comes with a view in
      // every case.
      if (!frame) {
        callback_(CaptureResult::Temporary, nullptr);
        return;
      }
      const DesktopFrameView view{frame->data(), frame->size().width(), frame->size().height(),
                                  frame->stride()};
      callback_(CaptureResult::Success, &view);
      return;
    }
    case webrtc::DesktopCapturer::Result::ERROR_TEMPORARY:
      callback_(CaptureResult::Temporary, nullptr);
      return;
    default:
      callback_(CaptureResult::Permanent, nullptr);
      return;
  }
}

DesktopCapturer::DesktopCapturer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

DesktopCapturer::~DesktopCapturer() {
  RTC_DCHECK_RUN_ON(&impl_->owner_);
  // Cleared first, so a result delivered during the teardown below is dropped in OnCaptureResult.
  impl_->callback_ = nullptr;
  // Reset by hand because members would go in reverse order, portal side first. Its destructor
  // runs the completions that the capturer's teardown leaves on the GLib context, so the capturer
  // has to be gone by then.
  impl_->capturer_.reset();
  impl_->portal_.reset();
}

bool DesktopCapturer::through_portal() const { return impl_->portal_ != nullptr; }

PortalAnswer DesktopCapturer::portal_answer() const {
  RTC_DCHECK_RUN_ON(&impl_->owner_);
  return impl_->portal_ ? impl_->portal_->answer() : PortalAnswer::Pending;
}

std::string DesktopCapturer::restore_token() const {
  RTC_DCHECK_RUN_ON(&impl_->owner_);
  return impl_->portal_ ? impl_->portal_->restore_token() : std::string();
}

std::vector<DesktopSource> DesktopCapturer::get_source_list() {
  RTC_DCHECK_RUN_ON(&impl_->owner_);
  webrtc::DesktopCapturer::SourceList sources;
  if (!impl_->capturer_->GetSourceList(&sources)) return {};
  std::vector<DesktopSource> out;
  for (const auto& s : sources) out.push_back({static_cast<int64_t>(s.id), s.title});
  return out;
}

bool DesktopCapturer::select_source(int64_t id) {
  RTC_DCHECK_RUN_ON(&impl_->owner_);
  return impl_->capturer_->SelectSource(static_cast<webrtc::DesktopCapturer::SourceId>(id));
}

void DesktopCapturer::start_capture(CaptureCallback callback) {
  RTC_DCHECK_RUN_ON(&impl_->owner_);
  // Stored before Start, so that a result arriving from within Start already finds it.
  impl_->callback_ = std::move(callback);
  impl_->capturer_->Start(impl_.get());
}

void DesktopCapturer::capture_frame() {
  RTC_DCHECK_RUN_ON(&impl_->owner_);
  // An answer that has already arrived is handled before the frame is asked for, so this same
  // capture can see the opened stream or the refusal.
  if (impl_->portal_) impl_->portal_->iterate();
  impl_->capturer_->CaptureFrame();
}

std::unique_ptr<DesktopCapturer> new_desktop_capturer(DesktopSourceType type, bool show_cursor) {
  if (type != DesktopSourceType::Generic && portal_capture_session()) {
    return new_portal_capturer({.show_cursor = show_cursor});
  }
  auto options = webrtc::DesktopCaptureOptions::CreateDefault();
  std::unique_ptr<webrtc::DesktopCapturer> capturer;
  switch (type) {
    case DesktopSourceType::Screen:
      capturer = webrtc::DesktopCapturer::CreateScreenCapturer(options);
      break;
    case DesktopSourceType::Window:
      capturer = webrtc::DesktopCapturer::CreateWindowCapturer(options);
      break;
    default:
      return nullptr;
  }
  if (!capturer) return nullptr;
  // X11 frames come without the cursor: it is drawn in from XFixes.
  if (show_cursor) {
    // The composer takes over the plain capturer and stands in its place, so the Impl still holds
    // a single capturer.
    capturer = std::make_unique<webrtc::DesktopAndCursorComposer>(std::move(capturer), options);
  }
  // The null portal side marks the X11 path: through_portal() is false and no GLib context is
  // iterated.
  return std::make_unique<DesktopCapturer>(
      std::make_unique<DesktopCapturer::Impl>(std::move(capturer), nullptr));
}

}  // namespace brenthal
