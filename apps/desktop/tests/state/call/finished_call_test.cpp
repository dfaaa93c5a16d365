/*
 * Turns the record of a finished call, together with the time it ended, into the item kept in the
 * history, and checks the result field by field. The same record is then changed step by step to
 * cover a missing start and times before 1970.
 */
#include "apps/desktop/src/state/call/finished_call.h"

#include <gtest/gtest.h>

namespace orvix_desktop::call {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::system_clock;

TEST(FinishedCall, HistoryItemFromTheRecord) {
  call::CallRecord record;
  record.room_id = "r1";
  record.room_name = "Team";
  record.one_time = true;
  record.people = {"Anna", "Ben"};
  record.traffic_principal = "p1";
  record.traffic = {{"sid", 10, 20}};
  record.events = {{0, "Anna", orvix_core::store::CallEventKind::Joined}};
  record.transcript = {{1500, "Anna", false, "hi"}};
  record.duration = std::chrono::milliseconds(61'900);
  // 700 ms past a whole second; adding the 61,900 ms of the duration gives exactly the end used
  // for now.
  record.started = Clock::time_point(milliseconds(1'718'451'000'700));
  const auto now = Clock::time_point(milliseconds(1'718'451'062'600));

  const auto item = history_item_from_record(record, now);
  EXPECT_EQ(item.started, 1'718'451'000u);  // whole seconds, rounded down
  EXPECT_EQ(item.ended_ms, 1'718'451'062'600u);
  // 61.9 seconds are cut to 61, not rounded to 62, while the end above keeps its milliseconds.
  EXPECT_EQ(item.duration_secs, 61u);
  EXPECT_EQ(item.room_id, "r1");
  EXPECT_TRUE(item.one_time);
  EXPECT_EQ(item.people, record.people);
  EXPECT_EQ(item.traffic, record.traffic);
  EXPECT_EQ(item.events, record.events);
  EXPECT_EQ(item.transcript, record.transcript);
  EXPECT_FALSE(item.summary);

  // No start, or one before 1970, stores 0; so does a clock before 1970 for the end.
  record.started.reset();
  EXPECT_EQ(history_item_from_record(record, now).started, 0u);
  // In an unsigned field, -5 would wrap round to an enormous time, so it is stored as 0.
  record.started = Clock::time_point(seconds(-5));
  EXPECT_EQ(history_item_from_record(record, now).started, 0u);
  EXPECT_EQ(history_item_from_record(record, Clock::time_point(seconds(-1))).ended_ms, 0u);
}

}  // namespace
}  // namespace orvix_desktop::call
