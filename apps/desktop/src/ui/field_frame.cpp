/*
 * Takes its measurements from the caller but fixes the colours and the edge here, so fields framed
 * by it look alike.
 */
#include "apps/desktop/src/ui/field_frame.h"

#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/sizes.h"

namespace orvix_desktop::ui {

kit::Element field_frame(float height, float padding, float radius) {
  return kit::div()
      .h(height)
      .px(padding)
      .flex()
      .flex_row()
      .items_center()
      .rounded(radius)
      .bg(palette::kField)
      .border(sizes::kHairline, palette::kLine);
}

}  // namespace orvix_desktop::ui
