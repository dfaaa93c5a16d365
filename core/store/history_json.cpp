/*
 * Reads and writes the history records through one field table per struct, which pairs each JSON
 * key with a member. Reader and writer share the table, so a key is spelled once and a new member
 * needs only a new entry. The `read` and `write` overloads hand their table to the generic field
 * code, which comes back to the overloads here for nested records, lists and event kinds.
 */
#include "core/store/history_json.h"

#include <array>
#include <string_view>
#include <tuple>

#include "core/json/record_fields.h"

namespace orvix_core::store {
namespace {

using json::Status;
using json::TextWriter;
using json::Value;

// Indexed by the value of `CallEventKind`, so the order must be the enumeration's: "left" at index
// 1 is `CallEventKind::Left`. A new kind needs its name at the same place here, and the array size
// raised. These names are stored, so changing one makes saved events with the old name unreadable.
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

constexpr std::tuple kTrafficFields{
    json::when_set("room_sid", &Traffic::room_sid),
    json::required("sent_bytes", &Traffic::sent_bytes),
    json::required("received_bytes", &Traffic::received_bytes),
};

constexpr std::tuple kCallEventFields{
    json::required("at", &CallEvent::at),
    json::required("who", &CallEvent::who),
    json::required("what", &CallEvent::what),
};

// The last three keys may be missing. Without `at_ms`, `start_ms()` falls back to whole seconds:
// `at` 12 gives 12000.
constexpr std::tuple kRecordingFileFields{
    json::required("path", &RecordingFile::path),
    json::required("at", &RecordingFile::at),
    json::required("duration_secs", &RecordingFile::duration_secs),
    json::optional("screen", &RecordingFile::screen),
    json::optional("at_ms", &RecordingFile::at_ms),
    json::optional("voices", &RecordingFile::voices),
};

// `mine` may be missing from a stored line; the other three keys may not.
constexpr std::tuple kSaidLineFields{
    json::required("at_ms", &SaidLine::at_ms),
    json::required("who", &SaidLine::who),
    json::optional("mine", &SaidLine::mine),
    json::required("text", &SaidLine::text),
};

constexpr std::tuple kSummaryFields{
    json::required("text", &Summary::text),   json::required("by", &Summary::by),
    json::required("model", &Summary::model), json::optional("effort", &Summary::effort),
    json::required("made", &Summary::made),
};

// The order of the entries is the order of the keys in the store. `ended_ms` may be missing; an
// item where it is 0 can be found only by a key that also has 0, so by room and start alone.
constexpr std::tuple kHistoryItemFields{
    json::required("room_id", &HistoryItem::room_id),
    json::required("room_name", &HistoryItem::room_name),
    json::required("one_time", &HistoryItem::one_time),
    json::required("started", &HistoryItem::started),
    json::optional("ended_ms", &HistoryItem::ended_ms),
    json::required("duration_secs", &HistoryItem::duration_secs),
    json::required("people", &HistoryItem::people),
    json::when_set("traffic_principal", &HistoryItem::traffic_principal),
    json::when_set("traffic", &HistoryItem::traffic),
    json::optional("events", &HistoryItem::events),
    json::optional("recordings", &HistoryItem::recordings),
    json::optional("transcript", &HistoryItem::transcript),
    json::optional("summary", &HistoryItem::summary),
};

}  // namespace

std::string_view call_event_kind_name(CallEventKind kind) {
  // There is no range check, so `kind` must be a declared enumerator. Values read from JSON are,
  // since `read` takes only names from the table.
  return kCallEventKindNames[static_cast<std::size_t>(kind)];
}

Status read(const Value& v, CallEventKind& out) {
  // Gives the position of the matching name: "stopped_sharing" is 3, which is `StoppedSharing`. An
  // unknown name is an error and leaves `out` as it was.
  auto index = json::read_variant(v, kCallEventKindNames);
  if (!index) return std::unexpected(std::move(index.error()));
  out = static_cast<CallEventKind>(*index);
  return {};
}

void write(TextWriter& w, CallEventKind kind) { w.value(call_event_kind_name(kind)); }

// A shared list reads and writes as the JSON array of its items.
template <class T>
Status read(const Value& v, SharedList<T>& out) {
  // The items are read into a plain vector first, so `out` changes only when the whole array was
  // read.
  std::vector<T> items;
  if (auto status = json::read(v, items); !status) return status;
  out = std::move(items);
  return {};
}

template <class T>
void write(TextWriter& w, const SharedList<T>& list) {
  json::write_value(w, list.items());
}

Status read(const Value& v, Traffic& out) {
  return json::read_fields(v, "struct Traffic", kTrafficFields, out);
}
Status read(const Value& v, CallEvent& out) {
  return json::read_fields(v, "struct CallEvent", kCallEventFields, out);
}
Status read(const Value& v, RecordingFile& out) {
  return json::read_fields(v, "struct RecordingFile", kRecordingFileFields, out);
}
Status read(const Value& v, SaidLine& out) {
  return json::read_fields(v, "struct SaidLine", kSaidLineFields, out);
}
Status read(const Value& v, Summary& out) {
  return json::read_fields(v, "struct Summary", kSummaryFields, out);
}
// Reaches the other readers through its member types: traffic, events, recordings, transcript and
// summary.
Status read(const Value& v, HistoryItem& out) {
  return json::read_fields(v, "struct HistoryItem", kHistoryItemFields, out);
}

void write(TextWriter& w, const Traffic& traffic) {
  json::write_fields(w, kTrafficFields, traffic);
}
void write(TextWriter& w, const CallEvent& event) {
  json::write_fields(w, kCallEventFields, event);
}
void write(TextWriter& w, const RecordingFile& recording) {
  json::write_fields(w, kRecordingFileFields, recording);
}
void write(TextWriter& w, const SaidLine& line) { json::write_fields(w, kSaidLineFields, line); }
void write(TextWriter& w, const Summary& summary) {
  json::write_fields(w, kSummaryFields, summary);
}
void write(TextWriter& w, const HistoryItem& item) {
  json::write_fields(w, kHistoryItemFields, item);
}

// Returns the item by value or the reader's error, so a caller does not see a half-read call.
json::Result<HistoryItem> deserialize_history_item(const Value& v) {
  return json::read_as<HistoryItem>(v);
}

}  // namespace orvix_core::store
