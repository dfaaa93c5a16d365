/*
 * Handles a room event in two independent ways. track_room_event updates the remote track maps in
 * the shared engine state and collects the voice tasks that must end, which it aborts only after
 * releasing the state lock. room_event_to_engine_event reads nothing but the event and maps it to
 * at most one desktop event. The microphone test is shared, so a subscribed audio track from
 * another source is neither recorded nor reported. attribute_snapshot reduces a participant's
 * attributes to a fixed set of keys.
 */
#include "core/call/room_events.h"

#include "core/call/attributes.h"
#include "core/call/member_events.h"

namespace orvix_core::call {
namespace {

// Joins several lambdas into one visitor by inheriting each of them and exposing all their call
// operators, so std::visit picks by overload resolution.
template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};

bool is_microphone(const livekit::TrackPublication& publication) {
  return publication.kind == livekit::TrackKind::Audio &&
         publication.source == livekit::TrackSource::Microphone;
}

void abort_all(std::map<MemberTrack, runtime::AbortHandle> tasks) {
  for (auto& [key, task] : tasks) task.abort();
}

}  // namespace

void track_room_event(EngineStateCell& cell, std::uint64_t generation,
                      const livekit::RoomEvent& room_event) {
  // Declared outside the locked block so the handles outlive the lock and are aborted after it is
  // released.
  std::map<MemberTrack, runtime::AbortHandle> ended;
  {
    auto lock = cell.lock();
    EngineState& state = cell.state();
    // An event from an earlier call may arrive after a new one has begun; without this check it
    // would add or remove tracks in the new call's maps.
    if (state.call_generation != generation) return;
    if (const auto* e = std::get_if<livekit::TrackSubscribed>(&room_event)) {
      MemberTrack key{e->identity, e->publication.sid};
      if (e->publication.kind == livekit::TrackKind::Video) {
        // A track subscribed again under the same identity and sid replaces its old entry, where a
        // plain insert would keep the stale one.
        state.remote_video.insert_or_assign(key, e->publication);
      } else if (is_microphone(e->publication)) {
        // The call task starts its voice feed next, when a transcription listens
        // (tap_subscription.h): tasks are never spawned under the state lock.
        state.remote_audio.insert_or_assign(key, e->track);
      }
    } else if (const auto* e = std::get_if<livekit::TrackUnsubscribed>(&room_event)) {
      MemberTrack key{e->identity, e->publication.sid};
      if (e->publication.kind == livekit::TrackKind::Video) {
        state.remote_video.erase(key);
      } else {
        // Every kind but video lands here without a microphone check; for a track that was never
        // recorded, erase and find simply match nothing.
        state.remote_audio.erase(key);
        // The voice task of a track that ended must not outlive it: a stale entry would keep
        // the member's voice in the transcription's list of speakers.
        if (auto it = state.voice_tasks.find(key); it != state.voice_tasks.end()) {
          // extract moves the whole map node, key and handle, into `ended`, so the state forgets
          // the task in the same locked step.
          ended.insert(state.voice_tasks.extract(it));
        }
      }
    } else if (std::holds_alternative<livekit::Disconnected>(room_event)) {
      state.remote_video.clear();
      state.remote_audio.clear();
      // The exchange empties the state's map while keeping the handles for aborting below.
      ended = std::exchange(state.voice_tasks, {});
    }
  }
  abort_all(std::move(ended));
}

std::optional<EngineEvent> room_event_to_engine_event(const livekit::RoomEvent& room_event) {
  // The generic lambda at the end takes every event type without a handler of its own; for the
  // others the exact non-template overload is preferred, so its position does not matter.
  return std::visit(
      Overloaded{
          [](const livekit::ParticipantConnected& e) -> std::optional<EngineEvent> {
            return event::MemberJoined{e.participant.identity, e.participant.name};
          },
          [](const livekit::ParticipantDisconnected& e) -> std::optional<EngineEvent> {
            return event::MemberLeft{e.participant.identity,
                                     std::string(livekit::disconnect_reason_name(e.reason))};
          },
          [](const livekit::TrackSubscribed& e) -> std::optional<EngineEvent> {
            if (e.publication.kind == livekit::TrackKind::Video) {
              return event::VideoStarted{e.identity, e.publication.sid, e.track,
                                         e.publication.source == livekit::TrackSource::ScreenShare};
            }
            if (is_microphone(e.publication)) {
              // A microphone can already be muted when it is subscribed, so its current state is
              // sent here instead of waiting for a mute event.
              return event::MemberMuted{e.identity, e.publication.muted};
            }
            return std::nullopt;
          },
          [](const livekit::TrackUnsubscribed& e) -> std::optional<EngineEvent> {
            if (e.publication.kind != livekit::TrackKind::Video) return std::nullopt;
            return event::VideoStopped{e.identity, e.publication.sid};
          },
          [](const livekit::TrackUnpublished& e) -> std::optional<EngineEvent> {
            if (e.publication.source != livekit::TrackSource::Microphone) return std::nullopt;
            // A microphone that is no longer published counts as muted; its unsubscription
            // produces no event of its own.
            return event::MemberMuted{e.identity, true};
          },
          [](const livekit::TrackMuted& e) -> std::optional<EngineEvent> {
            if (e.local || e.publication.source != livekit::TrackSource::Microphone) {
              return std::nullopt;
            }
            return event::MemberMuted{e.identity, true};
          },
          [](const livekit::TrackUnmuted& e) -> std::optional<EngineEvent> {
            if (e.local || e.publication.source != livekit::TrackSource::Microphone) {
              return std::nullopt;
            }
            return event::MemberMuted{e.identity, false};
          },
          [](const livekit::ActiveSpeakersChanged& e) -> std::optional<EngineEvent> {
            return event::ActiveSpeakers{e.identities};
          },
          [](const livekit::Disconnected& e) -> std::optional<EngineEvent> {
            return event::Disconnected{std::string(livekit::disconnect_reason_name(e.reason)),
                                       rejoin_after(e.reason)};
          },
          [](const auto&) -> std::optional<EngineEvent> { return std::nullopt; },
      },
      room_event);
}

livekit::AttributeMap attribute_snapshot(const livekit::AttributeMap& attributes) {
  livekit::AttributeMap snapshot;
  for (auto key :
       {kRecordingAttribute, kTranscribingAttribute, kCanTranscribeAttribute, kAwayAttribute}) {
    auto it = attributes.find(std::string(key));
    // A missing attribute becomes an empty string, so every snapshot has the same keys and a
    // removed attribute reads the same as an empty one.
    snapshot.emplace(std::string(key), it == attributes.end() ? std::string() : it->second);
  }
  return snapshot;
}

}  // namespace orvix_core::call
