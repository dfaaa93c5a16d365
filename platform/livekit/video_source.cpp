/*
 * Feeds frames into the native source and keeps a listener told of size changes. Packed frames are
 * checked and copied while native ones go through as they are; both paths count the frame, push
 * it, then compare sizes. That count also ends the placeholder coroutine.
 */
#include "platform/livekit/video_source.h"

#include "brenthal/src/source/video_track_source.h"
#include "brenthal/src/video/video_frame.h"
#include "brenthal/src/video/video_frame_buffer.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <cstring>

namespace livekit {

// For 64 x 48 this is 3072 + 2 * 32 * 24 = 4608. Negative sides would wrap in the cast, so callers
// check them first.
std::size_t i420_size(int width, int height) {
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  return w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2);
}

VideoSource::VideoSource(VideoDimensions dimensions, bool is_screencast)
    : source_(
          brenthal::new_video_track_source({dimensions.width, dimensions.height}, is_screencast)) {}

VideoSource::~VideoSource() = default;

bool VideoSource::capture_frame(const VideoFrame& frame) {
  // The range test comes first so that i420_size sees only positive sides. The length must match
  // exactly, so a shared frame, whose `i420` is empty, is refused.
  if (frame.width <= 0 || frame.height <= 0 || frame.width > kMaxSide || frame.height > kMaxSide ||
      frame.i420.size() != i420_size(frame.width, frame.height)) {
    return false;
  }
  auto i420 = brenthal::new_i420_buffer(frame.width, frame.height).to_i420();
  const uint8_t* from = frame.i420.data();
  // `from` is captured by reference and moves on through the packed data, so the three calls must
  // stay in Y, U, V order. Only the target rows are spaced by a stride.
  auto copy_plane = [&from](uint8_t* to, int stride, int width, int height) {
    for (int row = 0; row < height; ++row) {
      std::memcpy(to + static_cast<std::ptrdiff_t>(row) * stride, from, width);
      from += width;
    }
  };
  copy_plane(i420.mutable_data_y(), i420.stride_y(), frame.width, frame.height);
  copy_plane(i420.mutable_data_u(), i420.stride_u(), i420.chroma_width(), i420.chroma_height());
  copy_plane(i420.mutable_data_v(), i420.stride_v(), i420.chroma_width(), i420.chroma_height());
  auto builder = brenthal::new_video_frame_builder();
  builder->set_video_frame_buffer(i420.buffer());
  builder->set_timestamp_us(frame.timestamp_us);
  // Counted before the push and whether or not it is taken, so placeholders stop even when nothing
  // watches.
  ++captured_;
  bool taken = source_->on_captured_frame(*builder->build());
  // Follows the push because a source made 0 x 0 gets its size from that frame.
  tell_size();
  return taken;
}

bool VideoSource::capture_native(const brenthal::VideoFrame& frame) {
  ++captured_;
  const bool taken = source_->on_captured_frame(frame);
  tell_size();
  return taken;
}

boost::asio::awaitable<void> push_placeholder_frames(std::weak_ptr<VideoSource> weak) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  while (true) {
    {
      // The strong reference ends with this block, before the wait; held across it, the loop would
      // keep the source alive.
      auto source = weak.lock();
      if (!source || source->captured_frames() > 0) co_return;
      const VideoDimensions size = source->dimensions();
      // With the size still unknown nothing is pushed, but the loop keeps checking.
      if (size.width > 0 && size.height > 0) {
        const int w = static_cast<int>(size.width);
        const int h = static_cast<int>(size.height);
        // Goes straight to the bridge, not through capture_frame, whose count would end this loop
        // after one frame.
        auto builder = brenthal::new_video_frame_builder();
        builder->set_video_frame_buffer(
            brenthal::new_black_i420_frame_buffer(w, h, w, (w + 1) / 2, (w + 1) / 2));
        builder->set_timestamp_us(std::chrono::duration_cast<std::chrono::microseconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count());
        (void)source->bridge()->on_captured_frame(*builder->build());
      }
    }
    timer.expires_after(std::chrono::milliseconds(100));
    co_await timer.async_wait(boost::asio::use_awaitable);
  }
}

void VideoSource::set_resize_listener(std::function<void(VideoDimensions)> listener,
                                      VideoDimensions told) {
  {
    std::lock_guard lock(listener_mutex_);
    listener_ = std::move(listener);
    told_ = told;
  }
  // Called after the lock is released, since tell_size takes the same non-recursive mutex.
  tell_size();
}

void VideoSource::tell_size() {
  const VideoDimensions now = dimensions();
  std::function<void(VideoDimensions)> listener;
  {
    std::lock_guard lock(listener_mutex_);
    if (!listener_ || now == told_ || now.width == 0 || now.height == 0) {
      return;
    }
    // Recorded before the call, so another thread pushing the same size finds nothing new to tell.
    told_ = now;
    listener = listener_;
  }
  // Runs on a copy outside the lock, so the listener may itself call set_resize_listener.
  listener(now);
}

VideoDimensions VideoSource::dimensions() const {
  auto resolution = source_->video_resolution();
  return {resolution.width, resolution.height};
}

}  // namespace livekit
