#include "apps/desktop/src/ui/video/video_sink.h"

#include "apps/desktop/src/services/logging/logger.h"
#include "apps/desktop/src/ui/video/plane_scale.h"
#include "platform/livekit/track.h"

#include <libyuv/convert_argb.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace orvix_desktop::video {
namespace {

// Numbers that only tell sinks and their images apart, never reused in the process: image ids
// key the windows' image caches, which may hold a sink's last picture after another App or
// owner has made its own sinks, so a count per owner could hand a cache an id it holds already.
std::atomic<std::uint64_t> next_sink_number{1};
std::atomic<std::uint64_t> next_image_id{1};

std::shared_ptr<spdlog::logger> video_log() { return logging::logger(logging::Target::Video); }

// The size to convert a w×h frame to for views that asked for `wanted`: the frame's own when
// nothing was asked or it is not larger; else the frame scaled down, keeping its shape, just
// enough to cover what was asked.
std::pair<std::uint32_t, std::uint32_t> converted_size(std::uint32_t w, std::uint32_t h,
                                                       std::pair<std::uint32_t, std::uint32_t> wanted) {
  const auto [ww, wh] = wanted;
  if (ww == 0 || wh == 0 || (ww >= w && wh >= h)) return {w, h};
  const double scale = std::min(1.0, std::max(double(ww) / w, double(wh) / h));
  const auto side = [&](std::uint32_t n) {
    return std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::lround(n * scale)), 2, n);
  };
  return {side(w), side(h)};
}

}  // namespace

void WantedSize::ask(std::uint32_t width, std::uint32_t height) {
  std::uint64_t was = asked_.load(std::memory_order_relaxed);
  for (;;) {
    const std::uint64_t w = std::max<std::uint64_t>(was >> 32, width);
    const std::uint64_t h = std::max<std::uint64_t>(was & 0xFFFF'FFFFu, height);
    const std::uint64_t now = (w << 32) | h;
    if (now == was || asked_.compare_exchange_weak(was, now, std::memory_order_relaxed)) return;
  }
}

std::pair<std::uint32_t, std::uint32_t> WantedSize::take() {
  if (const std::uint64_t asked = asked_.exchange(0, std::memory_order_relaxed); asked != 0) {
    last_ = asked;
  }
  return {static_cast<std::uint32_t>(last_ >> 32), static_cast<std::uint32_t>(last_)};
}

VideoSink::VideoSink(VideoSinkOptions options)
    : number_(next_sink_number.fetch_add(1)),
      label_(std::move(options.label)),
      min_interval_(options.min_interval),
      now_(options.now ? std::move(options.now) : [] { return std::chrono::steady_clock::now(); }),
      started_(now_()),
      wake_(std::move(options.wake)),
      liveness_(std::make_shared<const int>(0)),
      wanted_(std::make_shared<WantedSize>()) {}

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

std::shared_ptr<VideoImage> VideoSink::free_image(std::size_t bytes) {
  std::shared_ptr<VideoImage> image;
  for (auto& pooled : pool_) {
    // Only the pool holds it: no one can take a new share, since the sink hands out only the
    // newest image and this is not it. The fence orders the last holder's reads of the pixels
    // before the writes of the next frame.
    if (pooled.use_count() == 1) {
      std::atomic_thread_fence(std::memory_order_acquire);
      image = pooled;
      break;
    }
  }
  if (!image) {
    image = std::make_shared<VideoImage>();
    if (pool_.size() < kPooledImages) pool_.push_back(image);
  }
  // An image much larger than the frame (the view shrank) gives its memory back.
  if (image->pixels.capacity() > 2 * bytes) {
    decltype(image->pixels)().swap(image->pixels);
  }
  image->pixels.resize(bytes);
  return image;
}

void VideoSink::paint_video_frames(const livekit::VideoFrame& frame) {
  // A frame that cannot be shown is refused before pacing: it must not delay the next good one.
  if (frame.width <= 0 || frame.height <= 0) return;
  const auto w = static_cast<std::uint32_t>(frame.width);
  const auto h = static_cast<std::uint32_t>(frame.height);
  if (w > kMaxFrameSide || h > kMaxFrameSide) return;
  // Packed planes or the decoder's own buffer, read in place either way.
  const std::optional<livekit::I420Planes> planes = livekit::i420_planes(frame);
  if (!planes) return;
  if (!pass_pacing()) return;

  const std::uint64_t packed = (std::uint64_t{w} << 32) | h;
  if (size_.exchange(packed) != packed) {
    video_log()->info("video size track={} width={} height={}", label_, w, h);
  }

  const std::uint8_t* y = planes->y;
  const std::uint8_t* u = planes->u;
  const std::uint8_t* v = planes->v;
  int stride_y = planes->stride_y;
  int stride_u = planes->stride_u;
  int stride_v = planes->stride_v;
  const auto [tw, th] = converted_size(w, h, wanted_->take());
  if (tw != w || th != h) {
    // Scaling the planes before converting them touches a third of the bytes that scaling the
    // converted pixels would, and is done once per frame instead of at every paint.
    const std::uint64_t plane_w = (std::uint64_t{tw} + 1) / 2;
    const std::uint64_t scaled_luma = std::uint64_t{tw} * th;
    const std::uint64_t scaled_chroma = plane_w * ((std::uint64_t{th} + 1) / 2);
    scaled_.resize(scaled_luma + 2 * scaled_chroma);
    std::uint8_t* sy = scaled_.data();
    std::uint8_t* su = sy + scaled_luma;
    std::uint8_t* sv = su + scaled_chroma;
    const int cw = static_cast<int>((w + 1) / 2);
    const int ch = static_cast<int>((h + 1) / 2);
    const int tcw = static_cast<int>(plane_w);
    const int tch = static_cast<int>((th + 1) / 2);
    scale_plane_down({y, stride_y, static_cast<int>(w), static_cast<int>(h)},
                     {sy, static_cast<int>(tw), static_cast<int>(tw), static_cast<int>(th)},
                     scale_scratch_);
    scale_plane_down({u, stride_u, cw, ch}, {su, tcw, tcw, tch}, scale_scratch_);
    scale_plane_down({v, stride_v, cw, ch}, {sv, tcw, tcw, tch}, scale_scratch_);
    y = sy;
    u = su;
    v = sv;
    stride_y = static_cast<int>(tw);
    stride_u = stride_v = tcw;
  }

  auto image = free_image(std::size_t{tw} * th * 4);
  image->id = next_image_id.fetch_add(1);
  image->width = tw;
  image->height = th;
  libyuv::I420ToARGB(y, stride_y, u, stride_u, v, stride_v, image->pixels.data(),
                     static_cast<int>(tw * 4), static_cast<int>(tw), static_cast<int>(th));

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
  return {newest_, std::weak_ptr<const void>(liveness_), number_, wanted_, weak_from_this()};
}

}  // namespace orvix_desktop::video
