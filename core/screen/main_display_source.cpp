/*
 * Opens a desktop capturer and wraps it as a picture source that a recording pulls from, one
 * `capture` call per picture. The X11 path knows the size before the first frame, from the
 * monitor; the portal path drives the capturer until a first frame supplies it. Frames arrive in a
 * callback set once at construction, and `capture` lends that callback the caller's `take` for the
 * length of one call. A permanent failure is remembered, so captures after it fail as well.
 */
#include "core/screen/main_display_source.h"

#include <chrono>
#include <optional>
#include <thread>

#include "brenthal/src/screen/desktop_capturer.h"
#include "brenthal/src/screen/desktop_capturer_portal.h"
#include "core/screen/main_display.h"
#include "core/screen/screen_choice.h"

namespace orvix_core::screen {
namespace {

// How long a recording's start waits for the person to answer the desktop's dialog.
constexpr auto kPortalAnswerWait = std::chrono::seconds(60);
constexpr auto kPortalPoll = std::chrono::milliseconds(33);

// The callback holds `this`, so the object must stay at one address while the capturer lives; it
// is therefore made on the heap and handed on as a pointer.
class MainDisplaySource final : public record::ScreenSource {
 public:
  // `size`: the main display's; none through the portal, where the first frame gives it.
  MainDisplaySource(std::unique_ptr<brenthal::DesktopCapturer> capturer,
                    std::optional<std::pair<int, int>> size)
      : capturer_(std::move(capturer)),
        size_(size.value_or(std::make_pair(0, 0))),
        sized_(size.has_value()) {
    // Started in the constructor's body, when the members the callback touches are already set.
    capturer_->start_capture(
        [this](brenthal::CaptureResult result, const brenthal::DesktopFrameView* frame) {
          // Nothing is handed on and nothing is marked lost, so `capture` succeeds without having
          // called `take`.
          if (result == brenthal::CaptureResult::Temporary) return;
          if (result == brenthal::CaptureResult::Permanent || !frame) {
            lost_ = true;
            return;
          }
          // Only the first frame sets the size; a later frame of another size leaves `size()` as
          // it was.
          if (!sized_) {
            size_ = {frame->width, frame->height};
            sized_ = true;
          }
          // `take_` is null while the portal's answer is awaited: those frames give their size and
          // their pixels are dropped.
          if (take_) (*take_)({frame->data, frame->width, frame->height, frame->stride});
        });
  }

  // Through the portal: captures until the person has answered the desktop's dialog and the
  // first frame has come, and keeps the choice for the next capture.
  std::expected<void, std::string> await_portal_answer(ScreenChoice& choice) {
    const auto deadline = std::chrono::steady_clock::now() + kPortalAnswerWait;
    while (!sized_ && !lost_ && std::chrono::steady_clock::now() < deadline) {
      capturer_->capture_frame();
      // Checked again because `capture_frame` may just have brought the frame or the failure, and
      // then there is nothing to sleep for.
      if (!sized_ && !lost_) std::this_thread::sleep_for(kPortalPoll);
    }
    // The answer is read before `sized_`, so a cancelled or unanswered dialog gets its own message
    // instead of the general one about capturing.
    switch (capturer_->portal_answer()) {
      case brenthal::PortalAnswer::Cancelled:
        return std::unexpected(std::string("screen sharing was cancelled"));
      case brenthal::PortalAnswer::Failed:
        return std::unexpected(std::string("the desktop did not allow the screen to be recorded"));
      case brenthal::PortalAnswer::Pending:
        return std::unexpected(std::string("no screen was chosen in time"));
      case brenthal::PortalAnswer::Granted:
        break;
    }
    // Kept before the frame check: a granted choice is worth remembering even when no frame came
    // in time.
    choice.keep(capturer_->restore_token());
    if (!sized_) return std::unexpected(std::string("the screen can no longer be captured"));
    return {};
  }

  std::pair<int, int> size() const override { return size_; }

  std::expected<void, std::string> capture(
      const std::function<void(const record::ScreenPicture&)>& take) override {
    // Points at the caller's function, which is good only during this call; it is cleared below so
    // that no later frame can reach it.
    take_ = &take;
    capturer_->capture_frame();
    take_ = nullptr;
    if (lost_) return std::unexpected(std::string("the screen can no longer be captured"));
    return {};
  }

 private:
  const std::unique_ptr<brenthal::DesktopCapturer> capturer_;
  std::pair<int, int> size_;
  bool sized_;
  const std::function<void(const record::ScreenPicture&)>* take_ = nullptr;
  bool lost_ = false;
};

// Through the portal: asks the person (unless the last choice is kept) and waits for the first
// frame, whose size is the recording's.
std::expected<std::unique_ptr<record::ScreenSource>, std::string> open_portal_source(
    ScreenChoice& choice) {
  // `take` empties the kept choice, so after a cancelled dialog or a timeout the next opening has
  // no token to offer.
  auto capturer =
      brenthal::new_portal_capturer({.restore_token = choice.take(), .show_cursor = true});
  if (!capturer) return std::unexpected(std::string("the screen cannot be captured"));
  auto source = std::make_unique<MainDisplaySource>(std::move(capturer), std::nullopt);
  if (auto answered = source->await_portal_answer(choice); !answered) {
    return std::unexpected(answered.error());
  }
  return source;
}

}  // namespace

std::expected<std::unique_ptr<record::ScreenSource>, std::string> open_main_display_source(
    ScreenChoice& choice) {
  if (brenthal::portal_capture_session()) return open_portal_source(choice);
  auto capturer = brenthal::new_desktop_capturer(brenthal::DesktopSourceType::Screen, true);
  if (!capturer) return std::unexpected(std::string("the screen cannot be captured"));
  const auto main = select_main_display(capturer->get_source_list(), primary_monitor());
  if (!main) return std::unexpected(std::string("the main display cannot be found"));
  (void)capturer->select_source(main->source_id);
  return std::make_unique<MainDisplaySource>(std::move(capturer),
                                             std::make_pair(main->width, main->height));
}

}  // namespace orvix_core::screen
