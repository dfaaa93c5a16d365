// VideoImageCache: which frame image each window last painted for each video sink.
//
//   auto released = cache.paint(now, open_windows, window, frame);  // from the paint of a video
//   auto swept = cache.sweep(open_windows);                         // every 2 s while not empty
//
// Every frame of a video is a new image, so a window that showed a video would otherwise keep
// the images it painted. The cache keeps at most one entry per (window, sink): a newer image of
// the sink in that window supersedes the older one at once, a gone sink or a closed window
// drops its entries, and an entry not painted for 250 ms while its window went on painting
// video is dropped by the sweep. The images to let go are handed back to the caller.
//
// Pure bookkeeping, no window system and no clock of its own. Main thread only (only the main
// thread paints).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "apps/desktop/src/ui/video/video_sink.h"
#include "platform/kit/async/executor.h"
#include "platform/kit/app/window_handle.h"

namespace orvix_desktop::video {

using ImageShare = std::shared_ptr<const VideoImage>;

// An entry older than this than its window's newest paint is dropped by the sweep.
inline constexpr std::chrono::milliseconds kStaleImageAge{250};
// How often the sweep runs while the cache holds entries.
inline constexpr std::chrono::seconds kVideoSweepInterval{2};

struct CachedVideoImage {
  std::uint64_t sink = 0;
  kit::WindowId window = 0;
  std::weak_ptr<const void> liveness;
  ImageShare image;
  kit::Executor::TimePoint last_painted{};
};

// An image to let go: from `window`, or from every open window when none (its sink is gone).
struct ImageRelease {
  ImageShare image;
  std::optional<kit::WindowId> window;
};

class VideoImageCache {
 public:
  // Records that `window` paints `frame` now; returns the images it no longer needs. A frame
  // without an image changes nothing.
  [[nodiscard]] std::vector<ImageRelease> paint(kit::Executor::TimePoint now,
                                                std::span<const kit::WindowId> open_windows,
                                                kit::WindowId window, const NewestFrame& frame);
  // Drops the entries of closed windows (nothing to release), of gone sinks and those not
  // painted for kStaleImageAge before their window's newest paint.
  [[nodiscard]] std::vector<ImageRelease> sweep(std::span<const kit::WindowId> open_windows);

  [[nodiscard]] const std::vector<CachedVideoImage>& entries() const { return entries_; }
  [[nodiscard]] bool empty() const { return entries_.empty(); }

  // Whether a sweep task runs for this cache; kept here so that only one is started.
  bool sweeping = false;

 private:
  std::vector<CachedVideoImage> entries_;  // in insertion order
};

}  // namespace orvix_desktop::video
