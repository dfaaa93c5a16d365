// The room's participants as the server announces them, and the room events
// each announcement means.
//
// Feed it the join's participant lists and every `update`/`speakers_changed`;
// it keeps one record per identity (sids change across full reconnects) and
// appends the events to the given list, in the order a reader expects:
// a participant's arrival before its tracks, its tracks' withdrawal before its
// departure. Records older than the one held (lower `version`) are dropped.
// Pure logic with no locking: owned by one room session.
#pragma once

#include "platform/livekit/proto/livekit_signal.pb.h"
#include "platform/livekit/room_event.h"
#include "platform/livekit/types.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace livekit {

[[nodiscard]] Participant participant_from_proto(const proto::ParticipantInfo& info);
[[nodiscard]] TrackPublication track_from_proto(const proto::TrackInfo& info);

class ParticipantTable {
 public:
  ParticipantTable() = default;

  // Takes the join's lists. `announce` (after a full reconnect) reports the
  // differences to what was held before; a first join reports nothing, since
  // readers find those present through remote().
  void reset(const proto::ParticipantInfo& local,
             const google::protobuf::RepeatedPtrField<proto::ParticipantInfo>& others,
             bool announce, std::vector<RoomEvent>& events);
  // One full participant record from an `update`.
  void apply(const proto::ParticipantInfo& info, std::vector<RoomEvent>& events);
  // Active-speaker deltas.
  void apply(const proto::SpeakersChanged& speakers, std::vector<RoomEvent>& events);

  [[nodiscard]] const Participant& local() const { return local_; }
  [[nodiscard]] const std::map<std::string, Participant>& remote() const { return remote_; }
  [[nodiscard]] std::optional<std::string> identity_of_sid(std::string_view sid) const;
  // The participant that publishes a track, and the publication.
  [[nodiscard]] std::optional<std::pair<std::string, TrackPublication>> find_track(
      std::string_view track_sid) const;

 private:
  void add(Participant participant, std::vector<RoomEvent>& events);
  void remove(const std::string& identity, DisconnectReason reason, std::vector<RoomEvent>& events);
  static void diff(const Participant& before, const Participant& after, bool local,
                   std::vector<RoomEvent>& events);

  Participant local_;
  std::map<std::string, Participant> remote_;
  std::map<std::string, float> speaking_;  // participant sid -> level
};

}  // namespace livekit
