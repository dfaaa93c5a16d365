/*
 * Boils a member's camera frame down to a coarse shape and keeps the last poke invitation, so that
 * plain equality tells what has changed.
 */
#include "apps/desktop/src/windows/widget/capsule/member_digest.h"

#include <limits>

namespace orvix_desktop::widget {

std::uint32_t frame_shape(std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return 0;
  // A 1280 × 720 frame gives 56.25, stored as 56, so a 640 × 360 one compares equal.
  const double shape = static_cast<double>(height) / width * 100.0;
  constexpr double kMax = std::numeric_limits<std::uint32_t>::max();
  return shape >= kMax ? std::numeric_limits<std::uint32_t>::max()
                       : static_cast<std::uint32_t>(shape);
}

MemberDigest member_digest(const call::Member& member) {
  MemberDigest d{.name = member.name,
                 .speaking = member.speaking,
                 .muted = member.muted,
                 .away = member.away,
                 .has_camera = member.camera.has_value(),
                 .has_screen = member.screen.has_value()};
  if (member.camera) {
    // Width is read from the upper 32 bits and height from the lower; without a sink both are 0,
    // and so is the shape.
    const std::uint64_t size = member.camera->sink ? member.camera->sink->size() : 0;
    d.camera_shape = frame_shape(static_cast<std::uint32_t>(size >> 32),
                                 static_cast<std::uint32_t>(size & 0xffffffffu));
  }
  return d;
}

bool note_poke_invitation(std::optional<call::PokeInvitation>& seen,
                          const std::optional<call::PokeInvitation>& now) {
  if (seen == now) return false;
  // Stores an ended invitation too, so that the same one coming back later counts as new.
  seen = now;
  return now.has_value();
}

}  // namespace orvix_desktop::widget
