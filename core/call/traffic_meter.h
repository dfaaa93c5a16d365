// TrafficMeter: the engine's count of the bytes a call sent and received over its media
// connections, kept in segments. A segment begins at every connection and whenever the room
// instance's sid turns out to differ from the running segment's.
//
// Counts come from the transport statistics of the room's two peer connections: each sample
// adds, per transport object, the growth of its cumulative counters since the object's last
// mark. A transport seen for the first time in a segment, one whose certificate changed, or
// one whose counter went down (a restarted transport) counts its counters in full.
//
// Pure data and functions; the engine holds the meter in its state and calls these under the
// state lock.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/store/history.h"
#include "platform/livekit/types.h"

namespace orvix_core::call {

namespace segment {
struct NotStarted {};
struct WithoutSid {};
struct WithSid {
  std::string sid;
};
}  // namespace segment

// The running segment: none yet, running without a known sid, or running with one.
using SegmentKey = std::variant<segment::NotStarted, segment::WithoutSid, segment::WithSid>;

// What was last seen of one transport statistics object.
struct TransportMark {
  std::string local_certificate_id;
  std::uint64_t bytes_sent = 0;
  std::uint64_t bytes_received = 0;
};

struct TrafficMeter {
  std::vector<store::Traffic> segments;  // finished, in the order they ended
  SegmentKey current = segment::NotStarted{};
  std::uint64_t sent = 0;
  std::uint64_t received = 0;
  std::map<std::string, TransportMark> publisher_marks;
  std::map<std::string, TransportMark> subscriber_marks;
};

// Ends the running segment, if any, and starts a new one (with `sid` when given) from zero.
void begin_traffic_segment(TrafficMeter& meter, std::optional<std::string> sid);

// Settles the segment for `sid` (learns it, or starts a new segment for a different one), then
// adds the byte counts of one statistics sample to the running segment.
void add_traffic_sample(TrafficMeter& meter, const std::optional<std::string>& sid,
                        const livekit::RoomStats& stats);

// A running segment without a sid takes `sid`; its totals stay.
void learn_segment_sid(TrafficMeter& meter, const std::string& sid);

// The finished segments, then the running one unless none has started; empty without a meter.
[[nodiscard]] std::vector<store::Traffic> traffic_snapshot(
    const std::optional<TrafficMeter>& meter);

}  // namespace orvix_core::call
