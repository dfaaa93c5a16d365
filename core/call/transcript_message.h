// The transcript protocol between clients: one `TranscriptMessage` per data packet on the topic
// "yantcall.transcript", as compact UTF-8 JSON.
//
//   {"type":"lines","lines":[{"id":7,"speaker":"m2","at_ms":61250,"text":"Hi","done":true}]}
//   {"type":"stop"}   {"type":"ask","handover":true,"claim":42}   {"type":"answer","accepted":true}
//
// The writer's bytes and the reader's tolerance are the wire contract with the other clients:
// the writer always puts "type" first and leaves out absent optional fields; the reader takes
// "type" anywhere, skips unknown keys, refuses repeated fields and converts no JSON type into
// another. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/call/wire_json.h"

namespace orvix_core::call {

inline constexpr std::string_view kTranscriptTopic = "yantcall.transcript";

struct TranscriptLine {
  std::uint64_t id = 0;
  std::string speaker;  // whose voice the line was heard in
  std::uint64_t at_ms = 0;
  std::string text;
  bool done = false;              // unfinished lines are passed on but never stored
  std::optional<std::string> by;  // who made the line; absent: the packet's sender

  friend bool operator==(const TranscriptLine&, const TranscriptLine&) = default;
};

struct TranscriptMessage {
  struct Lines {
    std::vector<TranscriptLine> lines;
    friend bool operator==(const Lines&, const Lines&) = default;
  };
  struct Stop {
    friend bool operator==(const Stop&, const Stop&) = default;
  };
  struct Ask {
    bool handover = false;
    std::optional<std::uint64_t> claim;
    friend bool operator==(const Ask&, const Ask&) = default;
  };
  struct Answer {
    bool accepted = false;
    friend bool operator==(const Answer&, const Answer&) = default;
  };

  std::variant<Lines, Stop, Ask, Answer> kind;

  friend bool operator==(const TranscriptMessage&, const TranscriptMessage&) = default;
};

// The payload of one data packet. Never fails for these records.
[[nodiscard]] std::string serialize_transcript_message(const TranscriptMessage& message);
// Appends one line's JSON object to `out`.
void serialize_transcript_line(const TranscriptLine& line, std::string& out);
[[nodiscard]] WireResult<TranscriptMessage> deserialize_transcript_message(
    std::string_view payload);

}  // namespace orvix_core::call
