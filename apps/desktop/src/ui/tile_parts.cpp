/*
 * Builds two pieces of a call tile: the video canvas, which passes its painting on to
 * paint_video_frame through a live canvas, and the name badge laid over the corner.
 */
#include "apps/desktop/src/ui/tile_parts.h"

#include "apps/desktop/src/ui/buttons.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/video/live_video.h"
#include "apps/desktop/src/ui/sizes.h"

namespace orvix_desktop::ui {

namespace {

constexpr float kBadgeGap = 5;  // between the name badge's mic icon and the name

}  // namespace

kit::Element build_tile_canvas(video::NewestFrame frame, float radius, video::ImageFit fit) {
  return video::live_video(std::move(frame), fit, radius,
                           [radius, fit](QPainter& painter, const kit::Rect& bounds,
                                         const video::NewestFrame& shown) {
                             // `shown` is the frame latched for this paint, which can be newer
                             // than `frame`. The fit and radius captured here must be the ones
                             // given to live_video, as it builds its paint key from those.
                             paint_video_frame(painter, shown, bounds, fit, radius);
                           })
      .id("video")  // found by id in the layout dump of end-to-end tests
      .w_full()
      .h_full();
}

kit::Element build_member_badge(std::string label, bool mic_off) {
  auto badge = kit::div()
                   .absolute()
                   .bottom(sizes::kSpaceSm)
                   .left(sizes::kSpaceSm)
                   .h(sizes::kPillHeight)
                   .px(sizes::kSpaceSm)
                   .flex()
                   .items_center()
                   .gap(kBadgeGap)
                   .rounded(sizes::kRadiusSm)
                   .bg(ui::palette::kBadge)
                   .whitespace_nowrap()
                   .text_size(sizes::kText2xs)
                   .font_weight(600)
                   .text_color(ui::palette::kWhite);
  // Added before the name, so the icon stands to its left; without it the gap has nothing to
  // separate.
  if (mic_off)
    badge.child(ui::icon(ui::Icon::MicOff, sizes::kIconXs, ui::palette::kAlertText).id("mic-off"));
  return std::move(badge).child(kit::text(std::move(label)));
}

}  // namespace orvix_desktop::ui
