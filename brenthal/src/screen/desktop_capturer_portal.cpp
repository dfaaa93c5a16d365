#include "brenthal/src/screen/desktop_capturer_portal.h"

#include <gio/gio.h>

#include <cstdlib>

#include "brenthal/src/screen/desktop_capturer_impl.h"
#include "brenthal/src/screen/desktop_capturer_pipewire.h"
#include "modules/desktop_capture/desktop_and_cursor_composer.h"
#include "modules/desktop_capture/desktop_capture_options.h"
#include "modules/desktop_capture/linux/wayland/base_capturer_pipewire.h"
#include "modules/desktop_capture/linux/wayland/screencast_portal.h"
#include "modules/desktop_capture/linux/wayland/shared_screencast_stream.h"

namespace brenthal {
namespace {

// GLib dispatches run per capture at most: the portal's replies come a few at a time, and a
// capture must not spin on a context that keeps finding work.
constexpr int kMaxDispatchesPerCapture = 64;

// The capture thread's own GLib context, which the portal's D-Bus exchange runs on. Made before
// the portal and the capturer, destroyed after them.
class PortalContext : public PortalSide {
 public:
  PortalContext() : context_(g_main_context_new()) {
    g_main_context_push_thread_default(context_);
  }

  ~PortalContext() override {
    // The capturer has closed the portal's session and cancelled its calls; their completions
    // still wait on this context, and they free what the calls held.
    iterate();
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  PortalContext(const PortalContext&) = delete;
  PortalContext& operator=(const PortalContext&) = delete;

  void iterate() override {
    for (int i = 0; i < kMaxDispatchesPerCapture && g_main_context_iteration(context_, FALSE);
         ++i) {
    }
  }

 private:
  GMainContext* const context_;
};

// Our own capturer's side: its answer and token are the capturer's.
class OwnPortal final : public PortalContext {
 public:
  PortalAnswer answer() const override { return capturer_->answer(); }
  std::string restore_token() const override { return capturer_->restore_token(); }

  // Set once, right after it is made; owned by the capturer chain, which goes first.
  PipeWireCapturer* capturer_ = nullptr;
};

// The go-between of libwebrtc's portal and its capturer, which sees the person's answer and the
// restore token on their way.
class Portal final : public PortalContext, public webrtc::ScreenCastPortal::PortalNotifier {
 public:
  PortalAnswer answer() const override { return answer_; }
  std::string restore_token() const override { return token_; }

  void OnScreenCastRequestResult(webrtc::xdg_portal::RequestResponse result,
                                 uint32_t stream_node_id, int fd) override {
    using webrtc::xdg_portal::RequestResponse;
    switch (result) {
      case RequestResponse::kSuccess:
        answer_ = PortalAnswer::Granted;
        token_ = portal_->RestoreToken();
        break;
      case RequestResponse::kUserCancelled:
        answer_ = PortalAnswer::Cancelled;
        break;
      default:
        answer_ = PortalAnswer::Failed;
        break;
    }
    capturer_->OnScreenCastRequestResult(result, stream_node_id, fd);
  }

  void OnScreenCastSessionClosed() override {
    if (answer_ == PortalAnswer::Pending) answer_ = PortalAnswer::Failed;
    capturer_->OnScreenCastSessionClosed();
  }

  // Set once, right after both are made; both are owned by the capturer chain.
  webrtc::BaseCapturerPipeWire* capturer_ = nullptr;
  webrtc::ScreenCastPortal* portal_ = nullptr;

 private:
  PortalAnswer answer_ = PortalAnswer::Pending;
  std::string token_;
};

}  // namespace

bool is_portal_session(std::string_view session_type, std::string_view wayland_display) {
  return session_type == "wayland" && !wayland_display.empty();
}

bool portal_capture_session() {
  const char* type = std::getenv("XDG_SESSION_TYPE");
  const char* display = std::getenv("WAYLAND_DISPLAY");
  return is_portal_session(type ? type : "", display ? display : "");
}

std::unique_ptr<DesktopCapturer> new_portal_capturer(PortalCaptureOptions options) {
  webrtc::CaptureType type;
  switch (options.type) {
    case DesktopSourceType::Screen:
      type = webrtc::CaptureType::kScreen;
      break;
    case DesktopSourceType::Window:
      type = webrtc::CaptureType::kWindow;
      break;
    default:
      return nullptr;
  }
  if (options.stream == PortalStream::Own) {
    auto side = std::make_unique<OwnPortal>();
    auto capturer = std::make_unique<PipeWireCapturer>(ScreenCastSession::Options{
        .window = type == webrtc::CaptureType::kWindow,
        .restore_token = options.restore_token,
        .cursor = options.show_cursor});
    side->capturer_ = capturer.get();
    return std::make_unique<DesktopCapturer>(
        std::make_unique<DesktopCapturer::Impl>(std::move(capturer), std::move(side)));
  }
  auto capture_options = webrtc::DesktopCaptureOptions::CreateDefault();
  capture_options.set_allow_pipewire(true);
  if (!capture_options.screencast_stream()) {
    capture_options.set_screencast_stream(webrtc::SharedScreenCastStream::CreateDefault());
  }

  auto side = std::make_unique<Portal>();
  auto portal = std::make_unique<webrtc::ScreenCastPortal>(type, side.get());
  // Persistent: the token outlives this process, so the choice holds at the next start too.
  portal->SetPersistMode(webrtc::ScreenCastPortal::PersistMode::kPersistent);
  if (!options.restore_token.empty()) portal->SetRestoreToken(options.restore_token);
  side->portal_ = portal.get();
  auto pipewire =
      std::make_unique<webrtc::BaseCapturerPipeWire>(capture_options, std::move(portal));
  side->capturer_ = pipewire.get();

  std::unique_ptr<webrtc::DesktopCapturer> capturer = std::move(pipewire);
  // With the cursor as metadata (where the desktop offers it) it is drawn in here; where the
  // desktop draws it into the frames itself this adds nothing.
  if (options.show_cursor) {
    capturer =
        std::make_unique<webrtc::DesktopAndCursorComposer>(std::move(capturer), capture_options);
  }
  return std::make_unique<DesktopCapturer>(
      std::make_unique<DesktopCapturer::Impl>(std::move(capturer), std::move(side)));
}

}  // namespace brenthal
