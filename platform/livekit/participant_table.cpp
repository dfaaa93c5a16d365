/*
 * Turns the server's participant and speaker messages into held records and the events that
 * describe the change. reset() and apply() convert a message, compare it with the record they
 * hold, append events and then store the new record. Arrivals and departures go through add() and
 * remove(), which also change the map, while diff() only compares two records. The local
 * participant is kept apart from the remote ones, so reset() has to come first: until then apply()
 * cannot recognise our own identity and would add us as a remote participant.
 */
#include "platform/livekit/participant_table.h"

#include <algorithm>

namespace livekit {
namespace {

TrackKind kind_from_proto(proto::TrackType type) {
  switch (type) {
    case proto::VIDEO:
      return TrackKind::Video;
    case proto::DATA:
      return TrackKind::Data;
    // A type that is not listed here counts as audio.
    default:
      return TrackKind::Audio;
  }
}

TrackSource source_from_proto(proto::TrackSource source) {
  switch (source) {
    case proto::CAMERA:
      return TrackSource::Camera;
    case proto::MICROPHONE:
      return TrackSource::Microphone;
    case proto::SCREEN_SHARE:
      return TrackSource::ScreenShare;
    case proto::SCREEN_SHARE_AUDIO:
      return TrackSource::ScreenShareAudio;
    default:
      return TrackSource::Unknown;
  }
}

}  // namespace

// `subscribed` is not filled from the message; apply() copies it from the held record when the
// track sid is known.
TrackPublication track_from_proto(const proto::TrackInfo& info) {
  TrackPublication track;
  track.sid = info.sid();
  track.name = info.name();
  track.kind = kind_from_proto(info.type());
  track.source = source_from_proto(info.source());
  track.muted = info.muted();
  // One layer is not simulcast. The flag, several layers on the track or several layers on one
  // codec each suffice: with the flag unset and a single codec of three layers the result is true.
  track.simulcast = info.simulcast() || info.layers_size() > 1;
  for (const auto& codec : info.codecs()) {
    track.simulcast = track.simulcast || codec.layers_size() > 1;
  }
  track.width = info.width();
  track.height = info.height();
  track.mime_type = info.mime_type();
  return track;
}

Participant participant_from_proto(const proto::ParticipantInfo& info) {
  Participant participant;
  participant.sid = info.sid();
  participant.identity = info.identity();
  participant.name = info.name();
  participant.metadata = info.metadata();
  participant.version = info.version();
  participant.attributes.insert(info.attributes().begin(), info.attributes().end());
  for (const auto& track : info.tracks()) {
    participant.tracks.push_back(track_from_proto(track));
  }
  return participant;
}

void ParticipantTable::reset(
    const proto::ParticipantInfo& local,
    const google::protobuf::RepeatedPtrField<proto::ParticipantInfo>& others, bool announce,
    std::vector<RoomEvent>& events) {
  Participant new_local = participant_from_proto(local);
  if (announce) {
    diff(local_, new_local, true, events);
  }
  local_ = std::move(new_local);
  // Levels are keyed by sid, and sids change across a full reconnect, so old entries would no
  // longer match anyone.
  speaking_.clear();

  std::map<std::string, Participant> present;
  for (const auto& info : others) {
    // Our own entry and those already disconnected are left out; should an identity occur twice,
    // the later entry wins.
    if (info.state() != proto::ParticipantInfo::DISCONNECTED &&
        info.identity() != local.identity()) {
      present[info.identity()] = participant_from_proto(info);
    }
  }
  if (!announce) {
    remote_ = std::move(present);
    return;
  }
  // The identities are copied out first because remove() erases from remote_, which would
  // invalidate this loop's iterator, and still reads the identity after erasing the entry.
  std::vector<std::string> gone;
  for (const auto& [identity, participant] : remote_) {
    if (!present.contains(identity)) {
      gone.push_back(identity);
    }
  }
  for (const auto& identity : gone) {
    remove(identity, DisconnectReason::UnknownReason, events);
  }
  for (auto& [identity, participant] : present) {
    auto it = remote_.find(identity);
    if (it == remote_.end()) {
      add(std::move(participant), events);
    } else {
      // diff() has to run before the move, since it reads both records.
      diff(it->second, participant, false, events);
      it->second = std::move(participant);
    }
  }
}

void ParticipantTable::apply(const proto::ParticipantInfo& info, std::vector<RoomEvent>& events) {
  // The table is keyed by identity, so a record without one has no place. The check also keeps it
  // from matching local_ before the first reset(), when that identity is empty.
  if (info.identity().empty()) {
    return;
  }
  if (info.identity() == local_.identity) {
    // An equal version passes: with version 5 held, 5 is applied and 4 is dropped. Our own record
    // is never removed here, even when the server reports it as disconnected.
    if (info.version() < local_.version || info.state() == proto::ParticipantInfo::DISCONNECTED) {
      return;
    }
    Participant updated = participant_from_proto(info);
    diff(local_, updated, true, events);
    local_ = std::move(updated);
    return;
  }
  auto it = remote_.find(info.identity());
  // Versions count within one session of a participant; a new session (new
  // sid, after its full reconnect or a duplicate join) starts counting again.
  bool same_session = it != remote_.end() && info.sid() == it->second.sid;
  // For an identity that is not held same_session is false, so its departure reports nothing.
  if (info.state() == proto::ParticipantInfo::DISCONNECTED) {
    // The departure of an older session must not remove the newer one.
    if (same_session && info.version() >= it->second.version) {
      remove(info.identity(), disconnect_reason_from_wire(info.disconnect_reason()), events);
    }
    return;
  }
  if (it == remote_.end()) {
    add(participant_from_proto(info), events);
    return;
  }
  // With sid A at version 9 held, version 8 of A is dropped, but version 1 of sid B replaces the
  // record. Readers then see the differences, not a departure and an arrival.
  if (same_session && info.version() < it->second.version) {
    return;
  }
  Participant updated = participant_from_proto(info);
  // A newer session of the same identity keeps our subscription flags.
  for (auto& track : updated.tracks) {
    if (const auto* held = it->second.track(track.sid)) {
      track.subscribed = held->subscribed;
    }
  }
  diff(it->second, updated, false, events);
  it->second = std::move(updated);
}

// Speakers the message does not mention keep their last level. With A held at 0.2, a message with
// B active at 0.7 gives the order B, A; a later one with A inactive leaves B. An event goes out
// for each message, with an empty list when nobody speaks.
void ParticipantTable::apply(const proto::SpeakersChanged& speakers,
                             std::vector<RoomEvent>& events) {
  for (const auto& speaker : speakers.speakers()) {
    if (speaker.active()) {
      speaking_[speaker.sid()] = speaker.level();
    } else {
      speaking_.erase(speaker.sid());
    }
  }
  std::vector<std::pair<float, std::string>> ranked;
  for (const auto& [sid, level] : speaking_) {
    // A sid without a known participant is left out of the event but stays in speaking_, so it
    // counts in a later message once its participant has arrived.
    if (auto identity = identity_of_sid(sid)) {
      ranked.emplace_back(level, *identity);
    }
  }
  // Equal levels keep the map's order by sid, so the ranking does not depend on the order within
  // the message.
  std::ranges::stable_sort(ranked, [](const auto& a, const auto& b) { return a.first > b.first; });
  ActiveSpeakersChanged changed;
  for (auto& [level, identity] : ranked) {
    changed.identities.push_back(std::move(identity));
  }
  events.emplace_back(std::move(changed));
}

std::optional<std::string> ParticipantTable::identity_of_sid(std::string_view sid) const {
  // Before the first reset() local_.sid is empty, and an empty argument would otherwise match it.
  if (!sid.empty() && local_.sid == sid) {
    return local_.identity;
  }
  for (const auto& [identity, participant] : remote_) {
    if (participant.sid == sid) {
      return identity;
    }
  }
  return std::nullopt;
}

// Searches remote participants only, one after another, and returns copies that stay valid when
// the table changes.
std::optional<std::pair<std::string, TrackPublication>> ParticipantTable::find_track(
    std::string_view track_sid) const {
  for (const auto& [identity, participant] : remote_) {
    if (const auto* track = participant.track(track_sid)) {
      return std::make_pair(identity, *track);
    }
  }
  return std::nullopt;
}

void ParticipantTable::add(Participant participant, std::vector<RoomEvent>& events) {
  // Copied because the track events and the map key need it, the latter while `participant` is
  // being moved from.
  std::string identity = participant.identity;
  events.emplace_back(ParticipantConnected{participant});
  for (const auto& track : participant.tracks) {
    events.emplace_back(TrackPublished{identity, track});
  }
  remote_[identity] = std::move(participant);
}

void ParticipantTable::remove(const std::string& identity, DisconnectReason reason,
                              std::vector<RoomEvent>& events) {
  auto it = remote_.find(identity);
  if (it == remote_.end()) {
    return;
  }
  // The record is taken out before the erase so that the events can still be built from it; it
  // moves into the last event once its tracks have been read.
  Participant gone = std::move(it->second);
  remote_.erase(it);
  // Without this the level of a departed sid would linger. No speaker event is sent for it here.
  speaking_.erase(gone.sid);
  for (const auto& track : gone.tracks) {
    events.emplace_back(TrackUnpublished{identity, track});
  }
  events.emplace_back(ParticipantDisconnected{std::move(gone), reason});
}

// Name changes come first, then new and muted tracks, withdrawn tracks and attributes. For the
// local participant, publishing and withdrawing are not reported, but mute changes are.
void ParticipantTable::diff(const Participant& before, const Participant& after, bool local,
                            std::vector<RoomEvent>& events) {
  const std::string& identity = after.identity;
  if (before.name != after.name) {
    events.emplace_back(ParticipantNameChanged{identity, local, after.name});
  }
  for (const auto& track : after.tracks) {
    const auto* held = before.track(track.sid);
    // A new remote track that is already muted gives TrackPublished alone; its `muted` flag
    // carries the state.
    if (!held) {
      if (!local) {
        events.emplace_back(TrackPublished{identity, track});
      }
    } else if (held->muted != track.muted) {
      if (track.muted) {
        events.emplace_back(TrackMuted{identity, track, local});
      } else {
        events.emplace_back(TrackUnmuted{identity, track, local});
      }
    }
  }
  if (!local) {
    for (const auto& track : before.tracks) {
      if (!after.track(track.sid)) {
        events.emplace_back(TrackUnpublished{identity, track});
      }
    }
  }
  // Holds the differences only, with "" for a removed key: {a:1, b:2} followed by {a:1, c:3} gives
  // {b:"", c:3}. The event also carries the full new map, which tells a removed key from one set
  // to "".
  AttributeMap changed;
  for (const auto& [key, value] : after.attributes) {
    auto it = before.attributes.find(key);
    if (it == before.attributes.end() || it->second != value) {
      changed[key] = value;
    }
  }
  for (const auto& [key, value] : before.attributes) {
    if (!after.attributes.contains(key)) {
      changed[key] = "";
    }
  }
  if (!changed.empty()) {
    events.emplace_back(AttributesChanged{identity, local, std::move(changed), after.attributes});
  }
}

}  // namespace livekit
