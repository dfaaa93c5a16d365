// Pixels that change without their view rendering again: a video's frames.
//
//   class Frames : public kit::LiveContent { ... };
//   root.child(kit::live_canvas(std::make_shared<Frames>(sink)).size_full());
//   app.live_content_changed(frames_source);  // a new frame came: repaint where it is shown
//
// A view renders a live canvas like any element; when only the content changes, its owner tells
// the App, and each window showing that source repaints the canvas's box alone, without
// rendering, laying out or recording the rest of its frame. Owned by the element (shared with
// nothing else); main thread only.
#pragma once

#include <cstdint>

#include "platform/kit/foundation/geometry.h"

class QPainter;

namespace kit {

class LiveContent {
 public:
  virtual ~LiveContent() = default;
  // What App::live_content_changed() names to reach the windows showing this content.
  [[nodiscard]] virtual std::uint64_t source() const = 0;
  // Takes the source's newest content for the paints that follow and gives its id: equal ids
  // paint equal pixels into equal boxes.
  virtual std::uint64_t latch() = 0;
  // Paints the latched content into `bounds`, inside them only.
  virtual void paint(QPainter& painter, const Rect& bounds) = 0;
};

}  // namespace kit
