/*
 * Builds the history entry of a finished call from its record, copying the descriptive fields and
 * turning the times into unsigned counts, with zero in place of a negative value.
 */
#include "apps/desktop/src/state/call/finished_call.h"

namespace orvix_desktop::call {

orvix_core::store::HistoryItem history_item_from_record(const call::CallRecord& record,
                                                        std::chrono::system_clock::time_point now) {
  using std::chrono::duration_cast;
  orvix_core::store::HistoryItem item;
  item.room_id = record.room_id;
  item.room_name = record.room_name;
  item.one_time = record.one_time;
  if (record.started) {
    const auto secs = duration_cast<std::chrono::seconds>(record.started->time_since_epoch());
    item.started = secs.count() > 0 ? static_cast<std::uint64_t>(secs.count()) : 0;
  }
  const auto ms = duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  item.ended_ms = ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
  // The cast cuts off the fraction, so 59.9 seconds become 59. The sign is tested before going
  // unsigned, because -1 would otherwise turn into an enormous duration.
  const auto lasted = duration_cast<std::chrono::seconds>(record.duration).count();
  item.duration_secs = lasted > 0 ? static_cast<std::uint64_t>(lasted) : 0;
  item.people = record.people;
  item.traffic_principal = record.traffic_principal;
  item.traffic = record.traffic;
  item.events = record.events;
  item.recordings = record.recordings;
  item.transcript = record.transcript;
  return item;
}

}  // namespace orvix_desktop::call
