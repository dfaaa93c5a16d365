// The transcript messages on the data channel: writing and reading one packet of lines, the
// size a transcriber sends at most (about 14 KB).

#include <string>

#include <benchmark/benchmark.h>

#include "core/call/transcript_message.h"

namespace orvix_core::call {
namespace {

// Built from fixed values only, so both benchmarks below work on the same packet.
TranscriptMessage full_packet() {
  TranscriptMessage::Lines lines;
  std::size_t size = 27;
  // The size is tested before a line is added, so the last line carries the total to 13,500 or
  // just past it.
  for (std::uint64_t id = 1; size < 13'500; ++id) {
    // The first line has id 1, speaker "member-1" and 62,950 as its third value; id 4 wraps round
    // to "member-0". The quotes and non-ASCII characters in the text make its byte length differ
    // from its character count.
    TranscriptLine line{id,
                        "member-" + std::to_string(id % 4),
                        61'250 + id * 1'700,
                        "So the plan is to ship the \"beta\" on Friday – café at 10?",
                        true,
                        "transcriber-1"};
    std::string one;
    serialize_transcript_line(line, one);
    size += one.size() + 1;
    // Moved only after it was serialized for its size, since the move may empty its strings.
    lines.lines.push_back(std::move(line));
  }
  return TranscriptMessage{std::move(lines)};
}

void BM_WriteLinesPacket(benchmark::State& state) {
  const auto message = full_packet();
  for (auto _ : state) benchmark::DoNotOptimize(serialize_transcript_message(message));
  // This extra serialization runs after the timed loop, just to get the packet's length.
  state.SetBytesProcessed(state.iterations() * serialize_transcript_message(message).size());
}
BENCHMARK(BM_WriteLinesPacket);

void BM_ReadLinesPacket(benchmark::State& state) {
  // Serialized once before the loop, so only the reading is timed.
  const auto bytes = serialize_transcript_message(full_packet());
  for (auto _ : state) benchmark::DoNotOptimize(deserialize_transcript_message(bytes));
  state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ReadLinesPacket);

}  // namespace
}  // namespace orvix_core::call
