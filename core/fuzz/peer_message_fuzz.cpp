// Fuzz target of the readers of what other members and the service send on the data channel:
// the transcript messages and the poke messages. Any bytes must give a message or an error,
// never a crash; a transcript message that reads must write bytes that read back as the same
// message and write the same bytes again; and received lines merged into a call's transcript
// must leave it within its bounds (finished, non-empty lines, each (by, id) once).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "core/call/poke_message.h"
#include "core/call/received_lines.h"
#include "core/call/transcript_message.h"

namespace {

using namespace orvix_core::call;

[[noreturn]] void fail(const char* what, std::string_view input) {
  std::fprintf(stderr, "%s:\n%.*s\n", what, static_cast<int>(input.size()), input.data());
  std::abort();
}

void check_kept(const KeptLines& kept, std::string_view input) {
  if (kept.size() > kMaxTranscriptLines) fail("kept lines beyond the bound", input);
  std::set<std::pair<std::string, std::uint64_t>> seen;
  for (const auto& [line, relayed] : kept) {
    if (!line.done || line.text.empty() || !line.by) fail("a line kept that must not be", input);
    if (!seen.emplace(*line.by, line.id).second) fail("a line kept twice", input);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)deserialize_poke_message(text);

  auto message = deserialize_transcript_message(text);
  if (!message) return 0;
  const std::string written = serialize_transcript_message(*message);
  auto again = deserialize_transcript_message(written);
  if (!again || !(*again == *message) || serialize_transcript_message(*again) != written) {
    fail("transcript message did not survive a round trip", text);
  }
  if (auto* lines = std::get_if<TranscriptMessage::Lines>(&message->kind)) {
    KeptLines kept;
    (void)merge_received_lines(kept, "m1", lines->lines);
    (void)merge_received_lines(kept, "m2", lines->lines);
    check_kept(kept, text);
  }
  return 0;
}
