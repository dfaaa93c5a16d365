/*
 * Converts transcript messages to and from JSON. Writing appends directly to one string, with the
 * branch for each kind chosen at compile time. Reading scans the payload into a value tree,
 * resolves the type to an index and hands the message to the reader for that kind, which checks
 * the fields against its name table and takes them out by position. The first error ends the
 * reading and is returned to the caller unchanged.
 */
#include "core/call/transcript_message.h"

#include "core/call/wire_fields.h"

namespace orvix_core::call {
namespace {

// The order is tied to the case numbers in deserialize_transcript_message: "ask" is at index 2 and
// so reaches read_ask.
constexpr std::string_view kKinds[] = {"lines", "stop", "ask", "answer"};
constexpr std::string_view kLinesFields[] = {"lines"};
constexpr std::string_view kAskFields[] = {"handover", "claim"};
constexpr std::string_view kAnswerFields[] = {"accepted"};
// The readers ask for fields by their position in these tables, so moving a name means changing
// the indices in its reader too. Here `text` is 3 and `by` is 5.
constexpr std::string_view kLineFields[] = {"id", "speaker", "at_ms", "text", "done", "by"};

void append_bool(std::string& out, bool value) { out += value ? "true" : "false"; }

WireResult<TranscriptLine> read_line(const WireValue& value) {
  if (value.kind != WireValue::Kind::Object && value.kind != WireValue::Kind::Array) {
    return std::unexpected(invalid_type(value, "struct TranscriptLine"));
  }
  FieldSlots fields(kLineFields);
  // The last argument matches the number of required fields: five here, as `by` may be absent.
  // read_ask passes 1 for the same reason, its claim being optional.
  if (auto filled = fields.fill(value, "struct TranscriptLine with 6 elements", 5); !filled) {
    return std::unexpected(filled.error());
  }
  TranscriptLine line;
  auto id = fields.required_u64(0);
  if (!id) return std::unexpected(id.error());
  auto speaker = fields.required_string(1);
  if (!speaker) return std::unexpected(speaker.error());
  auto at_ms = fields.required_u64(2);
  if (!at_ms) return std::unexpected(at_ms.error());
  auto text = fields.required_string(3);
  if (!text) return std::unexpected(text.error());
  auto done = fields.required_bool(4);
  if (!done) return std::unexpected(done.error());
  // Two levels: the result tells whether reading failed, and the optional inside it whether the
  // field was there. An absent `by` is no error.
  auto by = fields.optional_string(5);
  if (!by) return std::unexpected(by.error());
  line.id = *id;
  line.speaker = std::move(*speaker);
  line.at_ms = *at_ms;
  line.text = std::move(*text);
  line.done = *done;
  line.by = std::move(*by);
  return line;
}

WireResult<TranscriptMessage> read_lines(const TaggedMessage& tagged) {
  FieldSlots fields(kLinesFields);
  if (auto filled =
          fields.fill(tagged, "struct variant TranscriptMessage::Lines with 1 element", 1);
      !filled) {
    return std::unexpected(filled.error());
  }
  // A null slot means the field was not given. An empty array is accepted and makes a message with
  // no lines.
  const WireValue* list = fields.at(0);
  if (list == nullptr) return std::unexpected(fields.missing(0));
  if (list->kind != WireValue::Kind::Array) {
    return std::unexpected(invalid_type(*list, "a sequence"));
  }
  TranscriptMessage::Lines lines;
  lines.lines.reserve(list->items.size());
  for (const WireValue& item : list->items) {
    auto line = read_line(item);
    // One bad line refuses the whole message; the lines already read are discarded with it.
    if (!line) return std::unexpected(line.error());
    lines.lines.push_back(std::move(*line));
  }
  return TranscriptMessage{std::move(lines)};
}

WireResult<TranscriptMessage> read_ask(const TaggedMessage& tagged) {
  FieldSlots fields(kAskFields);
  if (auto filled = fields.fill(tagged, "struct variant TranscriptMessage::Ask with 2 elements", 1);
      !filled) {
    return std::unexpected(filled.error());
  }
  auto handover = fields.required_bool(0);
  if (!handover) return std::unexpected(handover.error());
  // An ask without a claim is valid and keeps the optional empty, which differs from a claim of 0.
  auto claim = fields.optional_u64(1);
  if (!claim) return std::unexpected(claim.error());
  return TranscriptMessage{TranscriptMessage::Ask{*handover, *claim}};
}

WireResult<TranscriptMessage> read_answer(const TaggedMessage& tagged) {
  FieldSlots fields(kAnswerFields);
  if (auto filled =
          fields.fill(tagged, "struct variant TranscriptMessage::Answer with 1 element", 1);
      !filled) {
    return std::unexpected(filled.error());
  }
  auto accepted = fields.required_bool(0);
  if (!accepted) return std::unexpected(accepted.error());
  return TranscriptMessage{TranscriptMessage::Answer{*accepted}};
}

WireResult<TranscriptMessage> read_stop(const TaggedMessage& tagged) {
  // With no known field names and a required count of 0, the type alone makes the message.
  FieldSlots fields(std::span<const std::string_view>{});
  if (auto filled = fields.fill(tagged, "unit variant TranscriptMessage::Stop", 0); !filled) {
    return std::unexpected(filled.error());
  }
  return TranscriptMessage{TranscriptMessage::Stop{}};
}

}  // namespace

// Appends without clearing `out`, so the lines of a message can be written one after another into
// the same string. The key order is fixed and no spaces are written.
void serialize_transcript_line(const TranscriptLine& line, std::string& out) {
  out += "{\"id\":";
  out += std::to_string(line.id);
  out += ",\"speaker\":";
  append_wire_string(out, line.speaker);
  out += ",\"at_ms\":";
  out += std::to_string(line.at_ms);
  out += ",\"text\":";
  append_wire_string(out, line.text);
  out += ",\"done\":";
  append_bool(out, line.done);
  // Only an absent `by` leaves the key out; an empty string is still written.
  if (line.by) {
    out += ",\"by\":";
    append_wire_string(out, *line.by);
  }
  out += '}';
}

std::string serialize_transcript_message(const TranscriptMessage& message) {
  std::string out;
  out.reserve(128);
  out += "{\"type\":";
  // Each branch begins with the value for the "type" key opened above and leaves the object open,
  // so the closing brace is added once after the visit.
  std::visit(
      [&out](const auto& kind) {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, TranscriptMessage::Lines>) {
          out += "\"lines\",\"lines\":[";
          for (std::size_t i = 0; i < kind.lines.size(); ++i) {
            // The comma goes before each line except the first, so an empty list becomes [] and
            // two lines get a single comma.
            if (i > 0) out += ',';
            serialize_transcript_line(kind.lines[i], out);
          }
          out += ']';
        } else if constexpr (std::is_same_v<Kind, TranscriptMessage::Stop>) {
          out += "\"stop\"";
        } else if constexpr (std::is_same_v<Kind, TranscriptMessage::Ask>) {
          out += "\"ask\",\"handover\":";
          append_bool(out, kind.handover);
          if (kind.claim) {
            out += ",\"claim\":";
            out += std::to_string(*kind.claim);
          }
        } else {
          // This last branch takes whatever the tests above did not match, which is Answer. A new
          // alternative in the variant needs its own test before it.
          out += "\"answer\",\"accepted\":";
          append_bool(out, kind.accepted);
        }
      },
      message.kind);
  out += '}';
  return out;
}

WireResult<TranscriptMessage> deserialize_transcript_message(std::string_view payload) {
  auto root = scan_wire_json(payload);
  if (!root) return std::unexpected(root.error());
  auto tagged = read_tagged(*root, "TranscriptMessage", kKinds);
  if (!tagged) return std::unexpected(tagged.error());
  switch (tagged->kind) {
    case 0:
      return read_lines(*tagged);
    case 1:
      return read_stop(*tagged);
    case 2:
      return read_ask(*tagged);
    // Stands for index 3, "answer". A kind added to kKinds needs its own case, or it would be read
    // as an answer.
    default:
      return read_answer(*tagged);
  }
}

}  // namespace orvix_core::call
