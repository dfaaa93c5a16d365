// Which members of a call get one of the widget's three face slots, and which member the widget
// follows with its single bubble when the call is large.
//
// Works on snapshots of the call's other members, taken by the widget on the main thread before
// each layout. Slot order is stable: a member keeps its position until it is no longer shown or
// a stronger newcomer replaces it; newcomers are appended or take the replaced member's position.
// Pure; any thread.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "apps/desktop/src/state/call/member.h"

namespace orvix_desktop::widget {

using call::Instant;

inline constexpr std::size_t kFaceSlots = 3;
// A quiet member of a large call stays shown this long after their last activity.
inline constexpr std::chrono::seconds kShownAfterActivity{120};
// A followed member is kept at least this long before another speaker takes over.
inline constexpr std::chrono::seconds kFollowHold{3};

// One of the call's other members, as the layout reads it.
struct SlotMember {
  std::string identity;
  bool sharer = false;  // shares a screen in the call
  bool speaking = false;
  bool muted = false;
  bool away = false;
  bool has_camera = false;
  std::optional<Instant> last_active;
};

// The widget's slot and follow state; lives as long as the widget.
struct SlotState {
  std::vector<std::string> slots;  // identities, at most three, in slot order
  std::optional<std::string> followed;
  Instant followed_since{};
  std::unordered_set<std::string> hidden_bubbles;  // never emptied while the widget lives
};

// Follow mode: three or more other members and a bubble each is not asked for.
[[nodiscard]] bool follow_mode(std::size_t other_members, bool bubble_each);

// Whether a member of the call keeps or gets a face. In a call of fewer than three others
// everybody is shown; in a larger one sharers, and the members neither muted nor away who
// speak or were active in the last two minutes (a large call's faces are for the people taking
// part now).
[[nodiscard]] bool keeps_face_slot(const SlotMember& m, bool small, Instant now);

// Lays out the slots and the followed member for the call's other members (in call order).
// True when the slots or the followed member changed.
bool layout_widget_members(SlotState& state, std::span<const SlotMember> members, bool bubble_each,
                           Instant now);

enum class FaceClick {
  ToggleCamera,  // the user's own face: the camera goes on or off, nothing else changes
  Nothing,       // a member without a camera
  Relayout,      // bubble shown, hidden or followed: lay out again and render
};

// A click on a member's face; `own` for the user's own face. Relayout asks the caller to run
// `layout_widget_members` and render the widget.
FaceClick click_face(SlotState& state, const SlotMember& member, bool own, bool follow,
                     Instant now);

}  // namespace orvix_desktop::widget
