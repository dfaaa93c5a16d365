/*
 * Stacks a shared screen's tile from a black base, the picture if there is one, a ring and a name
 * badge. Without a frame the black base, ring and badge still appear, so the tile keeps its place.
 */
#include "apps/desktop/src/ui/stage_tile.h"

#include "apps/desktop/src/ui/blocks.h"
#include "apps/desktop/src/ui/palette.h"
#include "apps/desktop/src/ui/tile_parts.h"

namespace orvix_desktop::ui {

namespace {

constexpr float kStageRingWidth = 2;

}  // namespace

kit::Element ringed_label(kit::ElementId id, std::optional<video::NewestFrame> frame,
                          std::string name, kit::MouseListener<kit::ClickEvent> on_click) {
  auto tile = kit::div()
                  .id(std::move(id))
                  .w_full()
                  .h_full()
                  .relative()
                  .rounded(ui::kTileRadius)
                  .bg(palette::kBlack);
  if (frame) {
    // Added before the ring and the badge so that they lie over the picture. Contain leaves the
    // black base visible wherever the picture's shape differs from the tile's.
    tile.child(ui::build_tile_canvas(std::move(*frame), ui::kTileRadius, video::ImageFit::Contain));
  }
  tile.child(ring_overlay(ui::kTileRadius, kStageRingWidth, palette::kStageRing))
      .child(ui::build_member_badge(std::move(name), false));
  if (on_click) tile.on_click(std::move(on_click));
  return tile;
}

}  // namespace orvix_desktop::ui
