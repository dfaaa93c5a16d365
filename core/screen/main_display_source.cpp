#include "core/screen/main_display_source.h"

#include "brenthal/src/desktop_capturer.h"
#include "core/screen/main_display.h"

namespace orvix_core::screen {
namespace {

class MainDisplaySource final : public record::ScreenSource {
 public:
  MainDisplaySource(std::unique_ptr<brenthal::DesktopCapturer> capturer, const MainDisplay& main)
      : capturer_(std::move(capturer)), size_(main.width, main.height) {
    (void)capturer_->select_source(main.source_id);
    capturer_->start_capture(
        [this](brenthal::CaptureResult result, const brenthal::DesktopFrameView* frame) {
          if (result == brenthal::CaptureResult::Temporary) return;
          if (result == brenthal::CaptureResult::Permanent || !frame) {
            lost_ = true;
            return;
          }
          if (take_) (*take_)({frame->data, frame->width, frame->height, frame->stride});
        });
  }

  std::pair<int, int> size() const override { return size_; }

  std::expected<void, std::string> capture(
      const std::function<void(const record::ScreenPicture&)>& take) override {
    take_ = &take;
    capturer_->capture_frame();
    take_ = nullptr;
    if (lost_) return std::unexpected(std::string("the screen can no longer be captured"));
    return {};
  }

 private:
  const std::unique_ptr<brenthal::DesktopCapturer> capturer_;
  const std::pair<int, int> size_;
  const std::function<void(const record::ScreenPicture&)>* take_ = nullptr;
  bool lost_ = false;
};

}  // namespace

std::expected<std::unique_ptr<record::ScreenSource>, std::string> open_main_display_source() {
  auto capturer = brenthal::new_desktop_capturer(brenthal::DesktopSourceType::Screen, true);
  if (!capturer) return std::unexpected(std::string("the screen cannot be captured"));
  const auto main = select_main_display(capturer->get_source_list(), primary_monitor());
  if (!main) return std::unexpected(std::string("the main display cannot be found"));
  return std::make_unique<MainDisplaySource>(std::move(capturer), *main);
}

}  // namespace orvix_core::screen
