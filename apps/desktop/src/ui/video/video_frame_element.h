// The video element of the screen windows and the fullscreen share: the newest frame of a video
// sink, fitted into the element and clipped to its corners.
//
//   if (auto frame = screen.view.sink->newest(); frame.image) {
//     root.child(video::video_frame_element(window, frame, video::ImageFit::Contain, 0)
//                    .size_full());
//   }
//
// The element takes the sink's newest frame when its window records a frame (live_video.h), so
// painting never takes the sink's lock, and a new frame repaints the element alone. Each paint also keeps the App's VideoImageCache: what this window
// painted of this sink before is let go as soon as a newer frame is painted, and a sweep every
// 2 s lets go of what is no longer painted. Main thread only. Log target
// "orvix_desktop::video".
#pragma once

#include <QPainter>

#include "apps/desktop/src/ui/video/video_paint.h"
#include "apps/desktop/src/ui/video/video_image_cache.h"
#include "apps/desktop/src/ui/video/video_sink.h"
#include "platform/kit/elements/element.h"
#include "platform/kit/app/window.h"

namespace orvix_desktop::video {

// The element; give it a size (the views use size_full()).
[[nodiscard]] kit::Element video_frame_element(kit::Window& window, NewestFrame frame,
                                               video::ImageFit fit, float radius);

// Paints `frame` into `bounds` for `window` and keeps the cache; starts the sweep when none runs.
void paint_latest_video_frame(kit::App& app, kit::WindowId window, const NewestFrame& frame,
                              QPainter& painter, const kit::Rect& bounds, video::ImageFit fit,
                              float radius);

// The App's cache (made on first use).
[[nodiscard]] VideoImageCache& video_image_cache(kit::App& app);

}  // namespace orvix_desktop::video
