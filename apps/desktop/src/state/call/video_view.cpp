#include "apps/desktop/src/state/call/video_view.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <variant>

#include "platform/kit/app/app.h"
#include "platform/kit/async/channel.h"

namespace orvix_desktop::call {
namespace {

// The user's own screen preview passes one frame per 66,322 µs: about 15 a second.
constexpr std::chrono::nanoseconds kScreenPreviewInterval{66'322'602};

// A one-slot wake-up over a kit channel: a raise while one is pending is dropped, and the
// receiving task clears the slot before it notifies, so a frame that arrives during the
// repaint wakes it once more.
struct SignalSlot {
  std::atomic<bool> pending{false};
};

class ChannelWake : public video::WakeSignal {
 public:
  ChannelWake(kit::Sender<std::monostate> sender, std::shared_ptr<SignalSlot> slot)
      : sender_(std::move(sender)), slot_(std::move(slot)) {}
  bool raise() override {
    if (slot_->pending.exchange(true)) return false;
    return sender_.send(std::monostate{});
  }

 private:
  kit::Sender<std::monostate> sender_;
  std::shared_ptr<SignalSlot> slot_;
};

// The owner renders the sink's first frame and its frame size (a tile shows the picture once
// there is one; the widget reads its shape): a frame that changes either notifies the owner.
// Any other frame changes the pixels of the live canvases showing the sink only.
kit::Task<void> repaint_on_signal(kit::App& app, kit::Receiver<std::monostate> signals,
                                  std::shared_ptr<SignalSlot> slot,
                                  std::weak_ptr<const video::VideoSink> weak_sink,
                                  std::function<void(kit::App&)> notify_owner) {
  std::uint64_t rendered_size = 0;  // the frame size the owner last rendered; 0: no frame
  while (true) {
    auto signal = co_await signals.recv();
    if (!signal) co_return;
    slot->pending.store(false);
    const auto sink = weak_sink.lock();
    const std::uint64_t size = sink ? sink->size() : 0;
    if (sink && size == rendered_size) {
      app.live_content_changed(sink->number());
      continue;
    }
    rendered_size = size;
    notify_owner(app);
  }
}

}  // namespace

std::pair<VideoView, std::shared_ptr<video::VideoSink>> open_video_view(
    kit::App& app, std::string label, VideoPacing pacing,
    std::shared_ptr<livekit::RemoteTrack> source, std::function<void(kit::App&)> notify_owner) {
  auto [sender, receiver] = kit::make_channel<std::monostate>(app.executor());
  auto slot = std::make_shared<SignalSlot>();
  auto sink = std::make_shared<video::VideoSink>(video::VideoSinkOptions{
      .label = std::move(label),
      .wake = std::make_shared<ChannelWake>(std::move(sender), slot),
      .min_interval = frame_interval(pacing, app.displays()),
  });
  VideoView view;
  view.source = std::move(source);
  view.repaint = app.spawn(repaint_on_signal(app, std::move(receiver), std::move(slot), sink,
                                             std::move(notify_owner)));
  view.sink = sink;
  return {std::move(view), std::move(sink)};
}

std::chrono::nanoseconds frame_interval(VideoPacing pacing,
                                        const std::vector<kit::Display>& displays) {
  if (pacing == VideoPacing::ScreenPreview) return kScreenPreviewInterval;
  double fastest_hz = 0;
  for (const auto& display : displays) fastest_hz = std::max(fastest_hz, display.refresh_hz);
  if (!(fastest_hz > 0)) return std::chrono::nanoseconds{0};
  return std::chrono::nanoseconds(std::llround(0.75e9 / fastest_hz));
}

std::optional<video::NewestFrame> shown_frame(const VideoView& video) {
  if (!video.sink) return std::nullopt;
  video::NewestFrame frame = video.sink->newest();
  if (!frame.image) return std::nullopt;
  return frame;
}

std::optional<video::NewestFrame> shown_frame(const std::optional<VideoView>& video) {
  if (!video) return std::nullopt;
  return shown_frame(*video);
}

}  // namespace orvix_desktop::call
