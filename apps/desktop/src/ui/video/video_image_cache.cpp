/*
 * Tracks painted images in one flat vector that both operations filter in place. Painting settles
 * the entries of the painting window and discards those of closed windows; the sweep judges each
 * remaining entry against its own window's latest paint, so it needs no current time. Images of
 * superseded, expired or stale entries move into the returned list, which leaves the caller to
 * drop those shares.
 */
#include "apps/desktop/src/ui/video/video_image_cache.h"

#include <algorithm>
#include <map>

namespace orvix_desktop::video {
namespace {

bool is_open(std::span<const kit::WindowId> open_windows, kit::WindowId window) {
  return std::ranges::find(open_windows, window) != open_windows.end();
}

}  // namespace

std::vector<ImageRelease> VideoImageCache::paint(kit::Executor::TimePoint now,
                                                 std::span<const kit::WindowId> open_windows,
                                                 kit::WindowId window, const NewestFrame& frame) {
  std::vector<ImageRelease> released;
  if (!frame.image) return released;
  std::erase_if(entries_, [&](CachedVideoImage& entry) {
    if (entry.window != window) {
      // A closed window took its images with it.
      return !is_open(open_windows, entry.window);
    }
    // Repainting the same image id is not superseding, so that entry survives and only its time is
    // refreshed below.
    const bool superseded =
        entry.sink == frame.sink_number && (!entry.image || entry.image->id != frame.image->id);
    if (superseded || entry.liveness.expired()) {
      released.push_back({std::move(entry.image), window});
      return true;
    }
    return false;
  });
  // A match left after the erase holds this very image, which keeps one entry per window and sink.
  auto it = std::ranges::find_if(entries_, [&](const CachedVideoImage& entry) {
    return entry.window == window && entry.sink == frame.sink_number;
  });
  if (it != entries_.end()) {
    it->last_painted = now;
  } else {
    entries_.push_back({frame.sink_number, window, frame.liveness, frame.image, now});
  }
  return released;
}

std::vector<ImageRelease> VideoImageCache::sweep(std::span<const kit::WindowId> open_windows) {
  std::map<kit::WindowId, kit::Executor::TimePoint> newest;
  for (const auto& entry : entries_) {
    auto [it, added] = newest.emplace(entry.window, entry.last_painted);
    if (!added) it->second = std::max(it->second, entry.last_painted);
  }
  std::vector<ImageRelease> released;
  std::erase_if(entries_, [&](CachedVideoImage& entry) {
    if (!is_open(open_windows, entry.window)) return true;
    if (entry.liveness.expired()) {
      released.push_back({std::move(entry.image), std::nullopt});
      return true;
    }
    // With paints at 1000 ms and 700 ms, the older entry lags by 300 and goes; a lag of exactly
    // 250 stays. A window's newest entry lags by zero, so a paused video keeps its image.
    if (newest.at(entry.window) - entry.last_painted > kStaleImageAge) {
      released.push_back({std::move(entry.image), entry.window});
      return true;
    }
    return false;
  });
  return released;
}

}  // namespace orvix_desktop::video
