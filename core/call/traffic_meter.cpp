/*
 * Turns cumulative transport counters into byte totals per segment. Each sample first settles
 * which segment is running, then adds every transport's growth since its mark to the running
 * totals, publisher reports before subscriber ones. Starting a segment files the running totals
 * and drops the marks, so the next sample counts each transport in full. A snapshot works on a
 * copy and leaves the meter as it was.
 */
#include "core/call/traffic_meter.h"

namespace orvix_core::call {
namespace {

std::optional<std::string> sid_of(const SegmentKey& key) {
  if (const auto* with = std::get_if<segment::WithSid>(&key)) return with->sid;
  return std::nullopt;
}

void count_transports(const std::vector<livekit::StatsReport>& reports,
                      std::map<std::string, TransportMark>& marks, TrafficMeter& meter) {
  for (const auto& report : reports) {
    if (report.type != "transport") continue;
    const std::uint64_t sent = report.bytes_sent.value_or(0);
    const std::uint64_t received = report.bytes_received.value_or(0);
    std::string certificate = report.local_certificate_id;
    std::uint64_t sent_amount = sent;
    std::uint64_t received_amount = received;
    if (auto it = marks.find(report.id); it != marks.end()) {
      const TransportMark& mark = it->second;
      // A report without a certificate is compared with the one remembered, which it keeps.
      if (certificate.empty()) certificate = mark.local_certificate_id;
      // A remembered mark without a certificate matches any, so a certificate that first appears
      // in a later report does not make the same bytes count twice.
      const bool same_transport =
          mark.local_certificate_id.empty() || mark.local_certificate_id == certificate;
      if (same_transport) {
        // A counter that went down belongs to a restarted transport: it counts from zero.
        if (sent >= mark.bytes_sent) sent_amount = sent - mark.bytes_sent;
        if (received >= mark.bytes_received) received_amount = received - mark.bytes_received;
      }
    }
    meter.sent += sent_amount;
    meter.received += received_amount;
    // The mark keeps the raw counters, not the amounts added, because the next difference is taken
    // from cumulative values.
    marks[report.id] = TransportMark{std::move(certificate), sent, received};
  }
}

}  // namespace

void begin_traffic_segment(TrafficMeter& meter, std::optional<std::string> sid) {
  if (!std::holds_alternative<segment::NotStarted>(meter.current)) {
    meter.segments.push_back(store::Traffic{sid_of(meter.current), meter.sent, meter.received});
  }
  if (sid) {
    meter.current = segment::WithSid{std::move(*sid)};
  } else {
    meter.current = segment::WithoutSid{};
  }
  meter.sent = 0;
  meter.received = 0;
  meter.publisher_marks.clear();
  meter.subscriber_marks.clear();
}

void learn_segment_sid(TrafficMeter& meter, const std::string& sid) {
  // A sid that is already known stays, even if `sid` differs; splitting the segment is left to
  // add_traffic_sample.
  if (std::holds_alternative<segment::WithoutSid>(meter.current)) {
    meter.current = segment::WithSid{sid};
  }
}

void add_traffic_sample(TrafficMeter& meter, const std::optional<std::string>& sid,
                        const livekit::RoomStats& stats) {
  if (sid) {
    if (std::holds_alternative<segment::WithoutSid>(meter.current)) {
      meter.current = segment::WithSid{*sid};
    } else if (std::holds_alternative<segment::NotStarted>(meter.current)) {
      meter.current = segment::WithSid{*sid};
      meter.sent = 0;
      meter.received = 0;
    } else if (std::get<segment::WithSid>(meter.current).sid != *sid) {
      // With 700 bytes sent under "A", a sample for "B" files "A" with 700 and starts "B" at zero.
      begin_traffic_segment(meter, sid);
    }
  }
  // Reached in this state only without a sid, since the branches above leave a segment that has
  // one.
  if (std::holds_alternative<segment::NotStarted>(meter.current)) {
    meter.current = segment::WithoutSid{};
    meter.sent = 0;
    meter.received = 0;
  }
  // Each connection has its own marks, so equal report ids in the two lists cannot overwrite each
  // other.
  count_transports(stats.publisher, meter.publisher_marks, meter);
  count_transports(stats.subscriber, meter.subscriber_marks, meter);
}

std::vector<store::Traffic> traffic_snapshot(const std::optional<TrafficMeter>& meter) {
  if (!meter) return {};
  auto list = meter->segments;
  if (!std::holds_alternative<segment::NotStarted>(meter->current)) {
    list.push_back(store::Traffic{sid_of(meter->current), meter->sent, meter->received});
  }
  return list;
}

}  // namespace orvix_core::call
