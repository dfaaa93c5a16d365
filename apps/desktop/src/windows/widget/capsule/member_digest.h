// What the widget's observers compare before they render the widget again: a digest of each
// member (so that a new video frame of the same shape costs nothing) and the call's pending
// poke invitation (so that a new one untucks the widget once).
//
// Pure; the observers run them on the main thread inside updates of the widget.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "apps/desktop/src/state/call/call_records.h"
#include "apps/desktop/src/state/call/member.h"

namespace orvix_desktop::widget {

// The parts of a member that the widget shows.
struct MemberDigest {
  std::string name;
  bool speaking = false;
  bool muted = false;
  bool away = false;
  bool has_camera = false;
  bool has_screen = false;
  // With a camera: its newest frame's height per 100 of width (0 before the first frame).
  std::optional<std::uint32_t> camera_shape;
  friend bool operator==(const MemberDigest&, const MemberDigest&) = default;
};

// height / width × 100, truncated; 0 when either side is 0; saturated at the u32 range.
[[nodiscard]] std::uint32_t frame_shape(std::uint32_t width, std::uint32_t height);

[[nodiscard]] MemberDigest member_digest(const call::Member& member);

// Stores `digest` for a member the widget knows and tells whether it changed (render again).
// A member the map does not hold is left out: nothing happens.
template <class Key>
[[nodiscard]] bool note_member_digest(std::map<Key, MemberDigest>& digests, const Key& key,
                                      MemberDigest digest) {
  const auto it = digests.find(key);
  if (it == digests.end() || it->second == digest) return false;
  it->second = std::move(digest);
  return true;
}

// Keeps a copy of the call's poke invitation when it changed; true when a new invitation came
// (the widget untucks so that its card can show). The same invitation seen again does nothing.
[[nodiscard]] bool note_poke_invitation(std::optional<call::PokeInvitation>& seen,
                                        const std::optional<call::PokeInvitation>& now);

}  // namespace orvix_desktop::widget
