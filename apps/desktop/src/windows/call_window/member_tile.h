// The tile of one participant: the camera picture or the initials avatar, a ring that lights up
// while they speak, and a name badge with a mic-off mark. Rebuilt on every render from the Member.
//
// Main thread, inside a render.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "apps/desktop/src/state/call/member.h"
#include "apps/desktop/src/ui/tile_parts.h"
#include "platform/kit/app/app.h"
#include "platform/kit/elements/element.h"

namespace orvix_desktop::call_window {

// The rings drawn over a tile: the quiet one in the stage's colour, the green one while the member
// speaks.
inline constexpr float kTileRingWidth = 2;
inline constexpr float kSpeakingRingWidth = 2.5f;

// The tile of `member`, filling its parent, with the avatar at `avatar_size` when no picture shows.
[[nodiscard]] kit::Element member_tile(const kit::Entity<call::Member>& member, float avatar_size,
                                       kit::App& app);

// The steps over the members of a tile strip: each `next_member_tile` gives the next member's
// cell (190 px wide, the strip's height, the face at 44), nothing once the list is used up.
struct MemberTiles {
  std::span<const kit::Entity<call::Member>> members;
  std::size_t position = 0;
  kit::App* app = nullptr;
};
[[nodiscard]] std::optional<kit::Element> next_member_tile(MemberTiles& tiles);

// The call window's side-column cells, one per member, in order.
[[nodiscard]] std::vector<kit::Element> render_member_tile_rows(
    std::span<const kit::Entity<call::Member>> members, kit::App& app);

}  // namespace orvix_desktop::call_window
