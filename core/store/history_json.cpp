#include "core/store/history_json.h"

#include <array>
#include <string_view>

namespace orvix_core::store {
namespace {

using json::RecordReader;
using json::Status;
using json::TextWriter;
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
  out = Traffic{};
  RecordReader r(v, "struct Traffic", kKeys);
  r.optional(0, out.room_sid).required(1, out.sent_bytes).required(2, out.received_bytes);
  return r.finish();
}

Status read(const Value& v, CallEvent& out) {
  static constexpr std::string_view kKeys[] = {"at", "who", "what"};
  out = CallEvent{};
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
  out = RecordingFile{};
  RecordReader r(v, "struct RecordingFile", kKeys);
  r.required(0, out.path).required(1, out.at).required(2, out.duration_secs);
  r.optional(3, out.screen).optional(4, out.at_ms).optional(5, out.voices);
  return r.finish();
}

Status read(const Value& v, SaidLine& out) {
  static constexpr std::string_view kKeys[] = {"at_ms", "who", "mine", "text"};
  out = SaidLine{};
  RecordReader r(v, "struct SaidLine", kKeys);
  r.required(0, out.at_ms).required(1, out.who).optional(2, out.mine).required(3, out.text);
  return r.finish();
}

Status read(const Value& v, Summary& out) {
  static constexpr std::string_view kKeys[] = {"text", "by", "model", "effort", "made"};
  out = Summary{};
  RecordReader r(v, "struct Summary", kKeys);
  r.required(0, out.text).required(1, out.by).required(2, out.model);
  r.optional(3, out.effort).required(4, out.made);
  return r.finish();
}

// A shared list reads as the JSON array of its items.
template <class T>
Status read(const Value& v, SharedList<T>& out) {
  std::vector<T> items;
  if (auto status = json::read(v, items); !status) return status;
  out = std::move(items);
  return {};
}

Status read(const Value& v, HistoryItem& out) {
  static constexpr std::string_view kKeys[] = {
      "room_id", "room_name",         "one_time", "started", "ended_ms",   "duration_secs",
      "people",  "traffic_principal", "traffic",  "events",  "recordings", "transcript",
      "summary"};
  out = HistoryItem{};
  RecordReader r(v, "struct HistoryItem", kKeys);
  r.required(0, out.room_id).required(1, out.room_name).required(2, out.one_time);
  r.required(3, out.started).optional(4, out.ended_ms).required(5, out.duration_secs);
  r.required(6, out.people).optional(7, out.traffic_principal).optional(8, out.traffic);
  r.optional(9, out.events).optional(10, out.recordings).optional(11, out.transcript);
  r.optional(12, out.summary);
  return r.finish();
}

void write(TextWriter& w, const Traffic& traffic) {
  w.begin_object();
  if (traffic.room_sid) w.member("room_sid", *traffic.room_sid);
  w.member("sent_bytes", traffic.sent_bytes);
  w.member("received_bytes", traffic.received_bytes);
  w.end_object();
}

void write(TextWriter& w, const CallEvent& event) {
  w.begin_object();
  w.member("at", event.at);
  w.member("who", event.who);
  w.member("what", call_event_kind_name(event.what));
  w.end_object();
}

void write(TextWriter& w, const RecordingFile& recording) {
  w.begin_object();
  w.member("path", recording.path);
  w.member("at", recording.at);
  w.member("duration_secs", recording.duration_secs);
  w.member("screen", recording.screen);
  w.member("at_ms", recording.at_ms);
  w.member("voices", recording.voices);
  w.end_object();
}

void write(TextWriter& w, const SaidLine& line) {
  w.begin_object();
  w.member("at_ms", line.at_ms);
  w.member("who", line.who);
  w.member("mine", line.mine);
  w.member("text", line.text);
  w.end_object();
}

void write(TextWriter& w, const Summary& summary) {
  w.begin_object();
  w.member("text", summary.text);
  w.member("by", summary.by);
  w.member("model", summary.model);
  w.member("effort", summary.effort);
  w.member("made", summary.made);
  w.end_object();
}

void write(TextWriter& w, const HistoryItem& item) {
  w.begin_object();
  w.member("room_id", item.room_id);
  w.member("room_name", item.room_name);
  w.member("one_time", item.one_time);
  w.member("started", item.started);
  w.member("ended_ms", item.ended_ms);
  w.member("duration_secs", item.duration_secs);
  w.key("people");
  json::write_list(w, item.people);
  if (item.traffic_principal) w.member("traffic_principal", *item.traffic_principal);
  if (!item.traffic.empty()) {
    w.key("traffic");
    json::write_list(w, item.traffic);
  }
  w.key("events");
  json::write_list(w, item.events.items());
  w.key("recordings");
  json::write_list(w, item.recordings);
  w.key("transcript");
  json::write_list(w, item.transcript.items());
  w.key("summary");
  if (item.summary) {
    write(w, *item.summary);
  } else {
    w.null();
  }
  w.end_object();
}

json::Result<HistoryItem> deserialize_history_item(const Value& v) {
  return json::read_as<HistoryItem>(v);
}

void serialize_history(TextWriter& w, const std::vector<HistoryItem>& history) {
  json::write_list(w, history);
}

}  // namespace orvix_core::store
