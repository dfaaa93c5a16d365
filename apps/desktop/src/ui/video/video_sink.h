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
// The pixels are converted into a few pooled images, sized to what the views paint, so that a
// call does not allocate a frame's worth of memory for every frame it shows.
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
#include <utility>
#include <vector>

namespace livekit {
struct VideoFrame;
}

namespace orvix_desktop::video {

// Leaves the bytes of a resized buffer as they are: the conversion writes every one of them.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <class U>
  UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}  // NOLINT
  template <class U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};

// A frame ready to paint: 32-bit pixels, bytes B, G, R, A in memory, rows of width × 4 bytes.
struct VideoImage {
  std::uint64_t id = 0;  // distinct for every stored frame of the process
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t, UninitializedAllocator<std::uint8_t>> pixels;
};

// The largest size, in device pixels, that the views painting a sink asked of its frames since
// its last frame. The sink scales each frame down to it before converting it, so that a view
// paints it as it is instead of scaling a large frame at every paint. Shared by the sink (its
// frame thread takes) and the frames it hands out (the main thread asks).
class WantedSize {
 public:
  // Keeps the larger of each side of what was asked since the last take.
  void ask(std::uint32_t width, std::uint32_t height);
  // What was asked since the last take, or what the take before found when nothing was;
  // {0, 0} until anything is asked (the frame's own size then).
  [[nodiscard]] std::pair<std::uint32_t, std::uint32_t> take();

 private:
  std::atomic<std::uint64_t> asked_{0};  // width in the high 32 bits, height in the low
  std::uint64_t last_ = 0;               // take()'s own
};

// Frames larger than this on a side are refused before anything is allocated.
inline constexpr std::uint32_t kMaxFrameSide = 16384;

// How many images a sink converts into in turn: the one shown, the one a window is still
// painting, and one to fill. A frame arriving while all of them are held gets an image of its
// own that is not kept.
inline constexpr std::size_t kPooledImages = 3;

// A one-slot wake-up: raise() from any thread; at most one wake-up is pending at a time.
class WakeSignal {
 public:
  virtual ~WakeSignal() = default;
  // False when a wake-up is still pending or the receiver has gone.
  virtual bool raise() = 0;
};

class VideoSink;

struct NewestFrame {
  std::shared_ptr<const VideoImage> image;  // none before the first stored frame
  std::weak_ptr<const void> liveness;       // expires with the sink
  std::uint64_t sink_number = 0;
  std::shared_ptr<WantedSize> wanted;  // where a view asks for the size it paints; may be null
  // Where the next frames come from (a painted video follows them); empty for a sink not owned
  // by a shared_ptr, and for a frame made by hand.
  std::weak_ptr<const VideoSink> sink;
};

struct VideoSinkOptions {
  std::string label;  // the video's name in logs
  std::shared_ptr<WakeSignal> wake;
  // Frames closer together than this are dropped; zero: every frame passes.
  std::chrono::nanoseconds min_interval{0};
  // The monotonic clock; null: the steady clock.
  std::function<std::chrono::steady_clock::time_point()> now;
};

class VideoSink : public std::enable_shared_from_this<VideoSink> {
 public:
  explicit VideoSink(VideoSinkOptions options);
  VideoSink(const VideoSink&) = delete;
  VideoSink& operator=(const VideoSink&) = delete;

  // The frame callback: paces, scales the frame down to the size its views asked for, converts
  // it to pixels, stores it as the newest, counts it and wakes the main thread. A frame of zero
  // width or height, one larger than kMaxFrameSide on a side, or one whose plane data is short is
  // ignored.
  void paint_video_frames(const livekit::VideoFrame& frame);

  // A copy of the newest frame's references; the pixels stay shared.
  [[nodiscard]] NewestFrame newest() const;
  [[nodiscard]] std::uint64_t number() const { return number_; }
  [[nodiscard]] const std::string& label() const { return label_; }
  [[nodiscard]] std::chrono::nanoseconds min_interval() const { return min_interval_; }
  [[nodiscard]] std::uint64_t frames() const { return frames_.load(); }
  // The received frames' size (before any scaling): width in the high 32 bits, height in the
  // low; 0 before the first stored frame.
  [[nodiscard]] std::uint64_t size() const { return size_.load(); }

 private:
  [[nodiscard]] bool pass_pacing();
  // An image of `bytes` pixels no one else holds: one of the pool's, else a new one.
  [[nodiscard]] std::shared_ptr<VideoImage> free_image(std::size_t bytes);

  const std::uint64_t number_;
  const std::string label_;
  const std::chrono::nanoseconds min_interval_;
  const std::function<std::chrono::steady_clock::time_point()> now_;
  const std::chrono::steady_clock::time_point started_;
  const std::shared_ptr<WakeSignal> wake_;
  const std::shared_ptr<const int> liveness_;
  const std::shared_ptr<WantedSize> wanted_;

  mutable std::mutex newest_lock_;
  std::shared_ptr<const VideoImage> newest_;  // guarded by newest_lock_
  std::uint64_t last_frame_us_ = 0;           // the frame callback's own
  std::vector<std::uint8_t> scaled_;          // the frame callback's own: the scaled planes
  std::vector<std::uint8_t> scale_scratch_;   // the frame callback's own: halvings on the way
  // The frame callback's own: the images it converts into, reused once only it holds them.
  std::vector<std::shared_ptr<VideoImage>> pool_;
  std::atomic<std::uint64_t> frames_{0};
  std::atomic<std::uint64_t> size_{0};
};

}  // namespace orvix_desktop::video
