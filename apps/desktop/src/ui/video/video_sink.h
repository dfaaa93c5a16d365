// VideoSink: where one video's frames arrive, and the newest one waits to be painted.
//
//   auto sink = std::make_shared<VideoSink>(VideoSinkOptions{.label = "alice/camera",
//                                                            .wake = wake_sender});
//   sink->paint_video_frames(frame);      // the engine's frame-delivery thread
//   NewestFrame newest = sink->newest();  // the main thread, when painting
//
// Shared between the engine's delivering thread and the main thread. The frame callback may be
// called from any one thread at a time (the engine's pump calls it for one frame after the
// other); every other method is thread-safe. `newest` is the only compound value the two sides
// share, guarded by a lock held only to copy or swap two pointers; the counters are atomics.
// A frame wakes the main thread through `wake`, a signal that holds at most one pending wake-up.
// Log target "orvix_desktop::video".
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace livekit {
struct VideoFrame;
}

namespace orvix_desktop::video {

// A frame ready to paint: 32-bit pixels, bytes B, G, R, A in memory, rows of width × 4 bytes.
struct VideoImage {
  std::uint64_t id = 0;  // distinct for every stored frame of the process
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

// Frames larger than this on a side are refused before anything is allocated.
inline constexpr std::uint32_t kMaxFrameSide = 16384;

// A one-slot wake-up: raise() from any thread; at most one wake-up is pending at a time.
class WakeSignal {
 public:
  virtual ~WakeSignal() = default;
  // False when a wake-up is still pending or the receiver has gone.
  virtual bool raise() = 0;
};

struct NewestFrame {
  std::shared_ptr<const VideoImage> image;  // none before the first stored frame
  std::weak_ptr<const void> liveness;       // expires with the sink
  std::uint64_t sink_number = 0;
};

struct VideoSinkOptions {
  std::string label;  // the video's name in logs
  std::shared_ptr<WakeSignal> wake;
  // Frames closer together than this are dropped; zero: every frame passes.
  std::chrono::nanoseconds min_interval{0};
  // The monotonic clock; null: the steady clock.
  std::function<std::chrono::steady_clock::time_point()> now;
};

class VideoSink {
 public:
  explicit VideoSink(VideoSinkOptions options);
  VideoSink(const VideoSink&) = delete;
  VideoSink& operator=(const VideoSink&) = delete;

  // The frame callback: paces, converts the frame to pixels, stores it as the newest, counts it
  // and wakes the main thread. A frame of zero width or height, one larger than kMaxFrameSide on
  // a side, or one whose plane data is short is ignored.
  void paint_video_frames(const livekit::VideoFrame& frame);

  // A copy of the newest frame's references; the pixels stay shared.
  [[nodiscard]] NewestFrame newest() const;
  [[nodiscard]] std::uint64_t number() const { return number_; }
  [[nodiscard]] const std::string& label() const { return label_; }
  [[nodiscard]] std::chrono::nanoseconds min_interval() const { return min_interval_; }
  [[nodiscard]] std::uint64_t frames() const { return frames_.load(); }
  // Width in the high 32 bits, height in the low; 0 before the first stored frame.
  [[nodiscard]] std::uint64_t size() const { return size_.load(); }

 private:
  [[nodiscard]] bool pass_pacing();

  const std::uint64_t number_;
  const std::string label_;
  const std::chrono::nanoseconds min_interval_;
  const std::function<std::chrono::steady_clock::time_point()> now_;
  const std::chrono::steady_clock::time_point started_;
  const std::shared_ptr<WakeSignal> wake_;
  const std::shared_ptr<const int> liveness_;

  mutable std::mutex newest_lock_;
  std::shared_ptr<const VideoImage> newest_;  // guarded by newest_lock_
  std::uint64_t last_frame_us_ = 0;           // the frame callback's own
  std::atomic<std::uint64_t> frames_{0};
  std::atomic<std::uint64_t> size_{0};
};

}  // namespace orvix_desktop::video
