/*
 * Maps disconnect reasons to names and wire numbers to reasons, both bounded by one table, and
 * answers small questions about attributes and track lists.
 */
#include "platform/livekit/types.h"

#include <array>

namespace livekit {
namespace {

// Indexed by the enum's value, so the order must follow DisconnectReason: AgentError = 16 is the
// last of 17 entries.
constexpr std::array<std::string_view, 17> kReasonNames = {
    "UnknownReason",      "ClientInitiated", "DuplicateIdentity", "ServerShutdown",
    "ParticipantRemoved", "RoomDeleted",     "StateMismatch",     "JoinFailure",
    "Migration",          "SignalClose",     "RoomClosed",        "UserUnavailable",
    "UserRejected",       "SipTrunkFailure", "ConnectionTimeout", "MediaFailure",
    "AgentError",
};

}  // namespace

std::string_view disconnect_reason_name(DisconnectReason reason) {
  auto index = static_cast<std::size_t>(reason);
  return index < kReasonNames.size() ? kReasonNames[index] : kReasonNames[0];
}

DisconnectReason disconnect_reason_from_wire(int value) {
  // Checked while still signed: -1 and 17 both become UnknownReason.
  if (value < 0 || value >= static_cast<int>(kReasonNames.size())) {
    return DisconnectReason::UnknownReason;
  }
  return static_cast<DisconnectReason>(value);
}

std::size_t attribute_bytes(const AttributeMap& attributes) {
  std::size_t total = 0;
  for (const auto& [key, value] : attributes) {
    total += key.size() + value.size();
  }
  return total;
}

// The pointer leads into `tracks` and is void once that vector changes.
const TrackPublication* Participant::track(std::string_view track_sid) const {
  for (const auto& t : tracks) {
    if (t.sid == track_sid) {
      return &t;
    }
  }
  return nullptr;
}

}  // namespace livekit
