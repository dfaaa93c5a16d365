#include "apps/desktop/src/ui/video/video_sink.h"

#include "apps/desktop/src/services/logging/logger.h"
#include "platform/livekit/track.h"

#include <libyuv/convert_argb.h>

namespace orvix_desktop::video {
namespace {

std::atomic<std::uint64_t> next_sink_number{1};
std::atomic<std::uint64_t> next_image_id{1};

std::shared_ptr<spdlog::logger> video_log() { return logging::logger("orvix_desktop::video"); }

}  // namespace

VideoSink::VideoSink(VideoSinkOptions options)
    : number_(next_sink_number.fetch_add(1)),
      label_(std::move(options.label)),
      min_interval_(options.min_interval),
      now_(options.now ? std::move(options.now) : [] { return std::chrono::steady_clock::now(); }),
      started_(now_()),
      wake_(std::move(options.wake)),
      liveness_(std::make_shared<const int>(0)) {}

bool VideoSink::pass_pacing() {
  if (min_interval_.count() <= 0) return true;
  const auto elapsed = now_() - started_;
  const std::uint64_t now_us =
      elapsed.count() < 0
          ? 0
          : static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
  const auto interval_us = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(min_interval_).count());
  if (last_frame_us_ != 0) {
    const std::uint64_t since = now_us > last_frame_us_ ? now_us - last_frame_us_ : 0;
    if (since < interval_us) return false;
  }
  last_frame_us_ = now_us == 0 ? 1 : now_us;
  return true;
}

void VideoSink::paint_video_frames(const livekit::VideoFrame& frame) {
  // A frame that cannot be shown is refused before pacing: it must not delay the next good one.
  if (frame.width <= 0 || frame.height <= 0) return;
  const auto w = static_cast<std::uint32_t>(frame.width);
  const auto h = static_cast<std::uint32_t>(frame.height);
  if (w > kMaxFrameSide || h > kMaxFrameSide) return;
  // Tightly packed I420: a full-size luma plane and two chroma planes of half size, rounded up.
  const std::uint64_t chroma_w = (std::uint64_t{w} + 1) / 2;
  const std::uint64_t chroma_h = (std::uint64_t{h} + 1) / 2;
  const std::uint64_t luma = std::uint64_t{w} * h;
  const std::uint64_t chroma = chroma_w * chroma_h;
  if (frame.i420.size() < luma + 2 * chroma) return;
  if (!pass_pacing()) return;

  const std::uint64_t packed = (std::uint64_t{w} << 32) | h;
  if (size_.exchange(packed) != packed) {
    video_log()->debug("video size track={} width={} height={}", label_, w, h);
  }

  auto image = std::make_shared<VideoImage>();
  image->id = next_image_id.fetch_add(1);
  image->width = w;
  image->height = h;
  image->pixels.assign(std::size_t{luma} * 4, 0);
  const std::uint8_t* y = frame.i420.data();
  const std::uint8_t* u = y + luma;
  const std::uint8_t* v = u + chroma;
  libyuv::I420ToARGB(y, static_cast<int>(w), u, static_cast<int>(chroma_w), v,
                     static_cast<int>(chroma_w), image->pixels.data(), static_cast<int>(w * 4),
                     static_cast<int>(w), static_cast<int>(h));

  {
    std::lock_guard lock(newest_lock_);
    newest_ = std::move(image);
  }
  if (frames_.fetch_add(1) == 0) {
    video_log()->info("first frame track={} width={} height={}", label_, w, h);
  }
  if (wake_) wake_->raise();
}

NewestFrame VideoSink::newest() const {
  std::lock_guard lock(newest_lock_);
  return {newest_, std::weak_ptr<const void>(liveness_), number_};
}

}  // namespace orvix_desktop::video
