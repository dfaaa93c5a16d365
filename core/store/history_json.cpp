#include "core/store/history_json.h"

#include <array>
#include <string_view>

#include "core/json/record_writer.h"

namespace orvix_core::store {
namespace {

using json::RecordReader;
using json::Status;
using json::Value;

constexpr std::array<std::string_view, 10> kCallEventKindNames = {
    "joined",
    "left",
    "started_sharing",
    "stopped_sharing",
    "started_recording",
    "stopped_recording",
    "started_transcribing",
    "stopped_transcribing",
    "stepped_away",
    "came_back",
};

Status read_kind(const Value& v, CallEventKind& out) {
  auto index = json::read_variant(v, kCallEventKindNames);
  if (!index) return std::unexpected(std::move(index.error()));
  out = static_cast<CallEventKind>(*index);
  return {};
}

}  // namespace

std::string_view call_event_kind_name(CallEventKind kind) {
  return kCallEventKindNames[static_cast<std::size_t>(kind)];
}

Status read(const Value& v, Traffic& out) {
  static constexpr std::string_view kKeys[] = {"room_sid", "sent_bytes", "received_bytes"};
  RecordReader r(v, "struct Traffic", kKeys);
  r.optional(0, out.room_sid).required(1, out.sent_bytes).required(2, out.received_bytes);
  return r.finish();
}

Status read(const Value& v, CallEvent& out) {
  static constexpr std::string_view kKeys[] = {"at", "who", "what"};
  RecordReader r(v, "struct CallEvent", kKeys);
  r.required(0, out.at).required(1, out.who);
  if (const Value* what = r.at(2)) {
    r.take(2, read_kind(*what, out.what));
  } else {
    r.missing(2);
  }
  return r.finish();
}

Status read(const Value& v, RecordingFile& out) {
  static constexpr std::string_view kKeys[] = {"path",   "at",    "duration_secs",
                                               "screen", "at_ms", "voices"};
  RecordReader r(v, "struct RecordingFile", kKeys);
  r.required(0, out.path).required(1, out.at).required(2, out.duration_secs);
  r.optional(3, out.screen).optional(4, out.at_ms).optional(5, out.voices);
  return r.finish();
}

Status read(const Value& v, SaidLine& out) {
  static constexpr std::string_view kKeys[] = {"at_ms", "who", "mine", "text"};
  RecordReader r(v, "struct SaidLine", kKeys);
  r.required(0, out.at_ms).required(1, out.who).optional(2, out.mine).required(3, out.text);
  return r.finish();
}

Status read(const Value& v, Summary& out) {
  static constexpr std::string_view kKeys[] = {"text", "by", "model", "effort", "made"};
  RecordReader r(v, "struct Summary", kKeys);
  r.required(0, out.text).required(1, out.by).required(2, out.model);
  r.optional(3, out.effort).required(4, out.made);
  return r.finish();
}

Status read(const Value& v, HistoryItem& out) {
  static constexpr std::string_view kKeys[] = {
      "room_id", "room_name",         "one_time", "started", "ended_ms",   "duration_secs",
      "people",  "traffic_principal", "traffic",  "events",  "recordings", "transcript",
      "summary"};
  RecordReader r(v, "struct HistoryItem", kKeys);
  r.required(0, out.room_id).required(1, out.room_name).required(2, out.one_time);
  r.required(3, out.started).optional(4, out.ended_ms).required(5, out.duration_secs);
  r.required(6, out.people).optional(7, out.traffic_principal).optional(8, out.traffic);
  r.optional(9, out.events).optional(10, out.recordings).optional(11, out.transcript);
  r.optional(12, out.summary);
  return r.finish();
}

Value to_json(const Traffic& traffic) {
  Value out = Value::object();
  if (traffic.room_sid) out["room_sid"] = *traffic.room_sid;
  out["sent_bytes"] = traffic.sent_bytes;
  out["received_bytes"] = traffic.received_bytes;
  return out;
}

Value to_json(const CallEvent& event) {
  Value out = Value::object();
  out["at"] = event.at;
  out["who"] = event.who;
  out["what"] = call_event_kind_name(event.what);
  return out;
}

Value to_json(const RecordingFile& recording) {
  Value out = Value::object();
  out["path"] = recording.path;
  out["at"] = recording.at;
  out["duration_secs"] = recording.duration_secs;
  out["screen"] = recording.screen;
  out["at_ms"] = json::or_null(recording.at_ms);
  out["voices"] = json::or_null(recording.voices);
  return out;
}

Value to_json(const SaidLine& line) {
  Value out = Value::object();
  out["at_ms"] = line.at_ms;
  out["who"] = line.who;
  out["mine"] = line.mine;
  out["text"] = line.text;
  return out;
}

Value to_json(const Summary& summary) {
  Value out = Value::object();
  out["text"] = summary.text;
  out["by"] = summary.by;
  out["model"] = summary.model;
  out["effort"] = json::or_null(summary.effort);
  out["made"] = summary.made;
  return out;
}

Value to_json(const HistoryItem& item) {
  Value out = Value::object();
  out["room_id"] = item.room_id;
  out["room_name"] = item.room_name;
  out["one_time"] = item.one_time;
  out["started"] = item.started;
  out["ended_ms"] = item.ended_ms;
  out["duration_secs"] = item.duration_secs;
  out["people"] = json::string_list(item.people);
  if (item.traffic_principal) out["traffic_principal"] = *item.traffic_principal;
  if (!item.traffic.empty()) out["traffic"] = json::list(item.traffic);
  out["events"] = json::list(item.events);
  out["recordings"] = json::list(item.recordings);
  out["transcript"] = json::list(item.transcript);
  out["summary"] = item.summary ? to_json(*item.summary) : Value(nullptr);
  return out;
}

json::Result<HistoryItem> deserialize_history_item(const Value& v) {
  HistoryItem item;
  if (auto status = read(v, item); !status) return std::unexpected(std::move(status.error()));
  return item;
}

Value serialize_history(const std::vector<HistoryItem>& history) { return json::list(history); }

}  // namespace orvix_core::store
