// Data-usage accounting: how samples of transport statistics become byte counts and how
// segments begin, learn their sid and end.
#include "core/call/traffic_meter.h"

#include <gtest/gtest.h>

namespace orvix_core::call {
namespace {

using livekit::RoomStats;
using livekit::StatsReport;

StatsReport transport(std::string id, std::uint64_t sent, std::uint64_t received,
                      std::string certificate = "C1") {
  return {.type = "transport",
          .id = std::move(id),
          .bytes_sent = sent,
          .bytes_received = received,
          .local_certificate_id = std::move(certificate)};
}

RoomStats publisher(std::vector<StatsReport> reports) { return {.publisher = std::move(reports)}; }

std::pair<std::uint64_t, std::uint64_t> totals(const TrafficMeter& meter) {
  return {meter.sent, meter.received};
}

TEST(CallTrafficMeter, SamplesCountTheGrowthOfEachTransport) {
  struct Step {
    RoomStats stats;
    std::uint64_t sent;  // running total after the step
    std::uint64_t received;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"a first sample counts the counters in full; later ones their growth",
       {{publisher({transport("T1", 1000, 40)}), 1000, 40},
        {publisher({transport("T1", 1500, 90)}), 1500, 90}}},
      {"a counter that went down restarted: it counts from zero",
       {{publisher({transport("T1", 5000, 0)}), 5000, 0},
        {publisher({transport("T1", 200, 0)}), 5200, 0}}},
      {"another certificate is another transport: counted in full",
       {{publisher({transport("T1", 1000, 0, "C1")}), 1000, 0},
        {publisher({transport("T1", 1200, 0, "C2")}), 2200, 0}}},
      {"a report without a certificate is compared with the remembered one",
       {{publisher({transport("T1", 1000, 0, "C1")}), 1000, 0},
        {publisher({transport("T1", 1100, 0, "")}), 1100, 0},
        {publisher({transport("T1", 1300, 0, "C1")}), 1300, 0}}},
      {"publishing and subscribing connections keep separate marks for one id",
       {{{.publisher = {transport("T1", 100, 0)}, .subscriber = {transport("T1", 0, 700)}},
         100,
         700},
        {{.publisher = {transport("T1", 150, 0)}, .subscriber = {transport("T1", 0, 750)}},
         150,
         750}}},
      {"reports of other types are skipped",
       {{publisher(
             {{.type = "candidate-pair", .id = "P", .bytes_sent = 99}, transport("T1", 10, 20)}),
         10, 20}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TrafficMeter meter;
    begin_traffic_segment(meter, "RM_1");
    for (const auto& step : c.steps) {
      add_traffic_sample(meter, "RM_1", step.stats);
      EXPECT_EQ(totals(meter), std::make_pair(step.sent, step.received));
    }
  }
}

TEST(CallTrafficMeter, SegmentsFollowConnectionsAndSids) {
  TrafficMeter meter;
  std::optional<TrafficMeter> none;
  EXPECT_TRUE(traffic_snapshot(none).empty());
  EXPECT_TRUE(traffic_snapshot(meter).empty()) << "no segment has started";

  // A connection without a sid yet; the sid comes later and the totals stay.
  begin_traffic_segment(meter, std::nullopt);
  add_traffic_sample(meter, std::nullopt, publisher({transport("T1", 300, 30)}));
  EXPECT_EQ(traffic_snapshot(meter), (std::vector<store::Traffic>{{std::nullopt, 300, 30}}));
  add_traffic_sample(meter, "RM_a", publisher({transport("T1", 400, 30)}));
  EXPECT_EQ(traffic_snapshot(meter), (std::vector<store::Traffic>{{"RM_a", 400, 30}}));

  // Another room instance: the old segment ends and the new one counts from emptied marks.
  add_traffic_sample(meter, "RM_b", publisher({transport("T1", 450, 30)}));
  EXPECT_EQ(traffic_snapshot(meter),
            (std::vector<store::Traffic>{{"RM_a", 400, 30}, {"RM_b", 450, 30}}));

  // Every connection begins a segment, also with the same sid.
  begin_traffic_segment(meter, "RM_b");
  learn_segment_sid(meter, "RM_c");  // a segment that knows its sid keeps it
  EXPECT_EQ(traffic_snapshot(meter),
            (std::vector<store::Traffic>{{"RM_a", 400, 30}, {"RM_b", 450, 30}, {"RM_b", 0, 0}}));

  // A first sample on a meter that never began a segment starts one.
  TrafficMeter fresh;
  add_traffic_sample(fresh, std::nullopt, publisher({transport("T1", 5, 6)}));
  EXPECT_EQ(traffic_snapshot(fresh), (std::vector<store::Traffic>{{std::nullopt, 5, 6}}));
}

}  // namespace
}  // namespace orvix_core::call
