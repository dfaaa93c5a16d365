#include "apps/desktop/src/ui/tile_parts.h"

#include "apps/desktop/src/ui/buttons.h"
#include "apps/desktop/src/ui/palette.h"

namespace orvix_desktop::call_window {
namespace {

constexpr kit::Color kMicOff = ui::palette::hex(0xFF8A80);

}  // namespace

kit::Element build_tile_canvas(video::NewestFrame frame, float radius, ImageFit fit) {
  const std::uint64_t key = video_paint_key(frame, fit, radius);
  return kit::canvas(
             [frame = std::move(frame), radius, fit](QPainter& painter, const kit::Rect& bounds) {
               paint_video_frame(painter, frame, bounds, fit, radius);
             },
             key)
      .id("video")  // found by id in the layout dump of end-to-end tests
      .w_full()
      .h_full();
}

kit::Element build_member_badge(std::string label, bool mic_off) {
  auto badge = kit::div()
                   .absolute()
                   .bottom(8)
                   .left(8)
                   .h(22)
                   .px(8)
                   .flex()
                   .items_center()
                   .gap(5)
                   .rounded(7)
                   .bg(kit::black(0.55f))
                   .whitespace_nowrap()
                   .text_size(11.5f)
                   .font_weight(600)
                   .text_color(kit::white());
  if (mic_off) badge.child(ui::icon(ui::Icon::MicOff, 12, kMicOff).id("mic-off"));
  return std::move(badge).child(kit::text(std::move(label)));
}

}  // namespace orvix_desktop::call_window
