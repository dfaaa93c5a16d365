/*
 * Keeps one frame, which latch swaps for the sink's newest and paint hands to the given function.
 */
#include "apps/desktop/src/ui/video/live_video.h"

#include <memory>
#include <utility>

namespace orvix_desktop::video {

LiveVideo::LiveVideo(NewestFrame first, ImageFit fit, float radius, PaintFrame paint)
    : frame_(std::move(first)), fit_(fit), radius_(radius), paint_(std::move(paint)) {}

std::uint64_t LiveVideo::latch() {
  if (const auto sink = frame_.sink.lock()) {
    // A sink with no image yet leaves the held frame in place.
    if (NewestFrame newest = sink->newest(); newest.image) frame_ = std::move(newest);
  }
  // Fit and radius change the picture too, so they are part of the key.
  return video_paint_key(frame_, fit_, radius_);
}

void LiveVideo::paint(QPainter& painter, const kit::Rect& bounds) {
  paint_(painter, bounds, frame_);
}

kit::Element live_video(NewestFrame first, ImageFit fit, float radius, PaintFrame paint) {
  return kit::live_canvas(
      std::make_shared<LiveVideo>(std::move(first), fit, radius, std::move(paint)));
}

}  // namespace orvix_desktop::video
