// The people and shared screens of a running call, as entities of the kit.
//
// A `Member` is one participant (the user's own Member included); a `Screen` is one screen that
// a remote participant shares. The Call (call.h) keeps their handles: its own Member apart, the
// others in order of arrival, the screens in order of arrival. Views observe them and render
// again on each notify.
//
// Main thread only. Every change happens inside an update of the entity and ends with a notify.
// Dropping an entity drops its video views, which ends their repaint tasks and the engine's
// feeding of their sinks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "apps/desktop/src/state/call/video_view.h"
#include "core/models/speech_model.h"
#include "platform/kit/async/executor.h"

namespace orvix_desktop::call {

using Instant = kit::Executor::TimePoint;

// A participant of the call.
struct Member {
  std::string identity;  // on the media server; unique in the room
  std::string name;      // display name
  // The participant's camera: "self-view" for the user's own, "{identity}/camera" otherwise.
  std::optional<VideoView> camera;
  // The preview of the user's own screen share ("self-screen"); only on the user's own Member.
  std::optional<VideoView> screen;
  // When the participant last spoke, unmuted or came back; creation counts as activity.
  std::optional<Instant> last_active;
  // The speech model this participant can transcribe with; null when it cannot.
  const orvix_core::models::SpeechModel* transcribe_model = nullptr;
  bool is_self = false;   // the user's own Member
  bool speaking = false;  // among the current active speakers
  bool muted = false;     // microphone off
  bool away = false;      // stepped away into another call
};

// A screen that a remote participant shares.
struct Screen {
  std::string identity;  // the sharer
  std::string track;     // the media server's id of the shared video track
  std::string name;      // the sharer's display name when the share started (else the identity)
  VideoView view;        // sink "{identity}/screen"
};

// The principal id of an identity: its text before the first ":", or the whole identity.
[[nodiscard]] std::string_view principal_of(std::string_view identity);

}  // namespace orvix_desktop::call
