// A video shown by a kit live canvas: each paint shows the sink's newest frame, and a new frame
// repaints the canvas's box without its view rendering again.
//
//   tile.child(video::live_video(frame, ImageFit::Cover, radius, paint).size_full());
//   app.live_content_changed(sink->number());  // after each frame (the view's repaint task)
//
// The content holds the sink weakly and the frame it latched strongly: a paint after the sink
// has gone shows its last frame. Main thread only.
#pragma once

#include <QPainter>
#include <functional>

#include "apps/desktop/src/ui/video/video_paint.h"
#include "apps/desktop/src/ui/video/video_sink.h"
#include "platform/kit/elements/element.h"

namespace orvix_desktop::video {

// Paints a latched frame into the canvas's box.
using PaintFrame = std::function<void(QPainter&, const kit::Rect&, const NewestFrame&)>;

class LiveVideo final : public kit::LiveContent {
 public:
  // `first`: the frame shown until the sink has a newer one.
  LiveVideo(NewestFrame first, ImageFit fit, float radius, PaintFrame paint);

  [[nodiscard]] std::uint64_t source() const override { return frame_.sink_number; }
  std::uint64_t latch() override;
  void paint(QPainter& painter, const kit::Rect& bounds) override;

 private:
  NewestFrame frame_;
  const ImageFit fit_;
  const float radius_;
  const PaintFrame paint_;
};

// The live canvas of `first`'s video; give it a size.
[[nodiscard]] kit::Element live_video(NewestFrame first, ImageFit fit, float radius,
                                      PaintFrame paint);

}  // namespace orvix_desktop::video
