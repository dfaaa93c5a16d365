/*
 * Builds tiles from the current state of the call's members and keeps nothing between renders.
 * member_tile stacks its parts in drawing order: picture or avatar, then ring, then badge. The
 * other two functions wrap it in cells, one per call through a cursor for the strip, or all at
 * once for the side column.
 */
#include "apps/desktop/src/windows/call_window/member_tile.h"

#include "apps/desktop/src/state/call/call_texts.h"
#include "apps/desktop/src/windows/call_window/stage_layout.h"
#include "apps/desktop/src/ui/avatar.h"
#include "apps/desktop/src/ui/blocks.h"
#include "apps/desktop/src/ui/palette.h"

namespace orvix_desktop::call_window {
namespace {

namespace palette = ui::palette;

constexpr float kAwayOpacity = 0.4f;
constexpr float kStripFace = 44;
constexpr float kSideFace = 40;

}  // namespace

kit::Element member_tile(const kit::Entity<call::Member>& handle, float avatar_size,
                         kit::App& app) {
  const call::Member& member = app.read(handle);
  auto tile =
      kit::div().relative().w_full().h_full().rounded(ui::kTileRadius).bg(palette::kSurface);
  if (auto frame = call::shown_frame(member.camera)) {
    tile.child(ui::build_tile_canvas(std::move(*frame), ui::kTileRadius, video::ImageFit::Cover));
  } else {
    auto avatar = ui::avatar(member.name, avatar_size);
    if (member.away) avatar.opacity(kAwayOpacity);
    tile.child(kit::div().w_full().h_full().flex().items_center().justify_center().child(
        std::move(avatar)));
  }
  // Muted and away both win over speaking, so a member who is speaking and muted keeps the quiet
  // ring.
  const bool lit = member.speaking && !member.muted && !member.away;
  tile.child(lit ? ui::ring_overlay(ui::kTileRadius, kSpeakingRingWidth, palette::kGreen)
                 : ui::ring_overlay(ui::kTileRadius, kTileRingWidth, palette::kStageRing));
  // An away member gets no mic-off mark even when muted; the label is told of the absence instead.
  tile.child(ui::build_member_badge(call::tile_label(member.name, member.is_self, member.away),
                                    member.muted && !member.away));
  return tile;
}

// With three members, the first three calls bring position to 3 and later ones return nothing
// without moving it. app is dereferenced for each cell, so it must be set before the first.
std::optional<kit::Element> next_member_tile(MemberTiles& tiles) {
  if (tiles.position >= tiles.members.size()) return std::nullopt;
  const auto& member = tiles.members[tiles.position++];
  return kit::div()
      .w(kStripCellWidth)
      .h_full()
      .flex_none()
      .child(member_tile(member, kStripFace, *tiles.app));
}

std::vector<kit::Element> render_member_tile_rows(
    std::span<const kit::Entity<call::Member>> members, kit::App& app) {
  std::vector<kit::Element> cells;
  cells.reserve(members.size());
  for (const auto& member : members) {
    // A fixed height that can't shrink keeps the tiles from being squeezed when the list outgrows
    // the column.
    cells.push_back(kit::div()
                        .h(kSideCellHeight)
                        .flex_grow(0)
                        .flex_shrink_0()
                        .child(member_tile(member, kSideFace, app)));
  }
  return cells;
}

}  // namespace orvix_desktop::call_window
