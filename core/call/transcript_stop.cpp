/*
 * Shuts the local transcript down in a fixed order: detach it from the state under the lock,
 * finish it off the lock, withdraw the attribute, then send the event. Because the transcriber is
 * moved out, a second stop finds none, skips the finishing and still clears and reports.
 */
#include "core/call/transcript_stop.h"

#include "core/call/attributes.h"
#include "core/call/call_log.h"
#include "core/runtime/runtime.h"

namespace orvix_core::call {

runtime::Awaitable<void> stop_local_transcript(Context context, std::shared_ptr<livekit::Room> room,
                                               std::string by, std::uint64_t generation,
                                               bool taken_over) {
  std::unique_ptr<RunningTranscriber> transcriber;
  std::uint64_t transcript_generation = 0;
  {
    auto lock = context->state->lock();
    EngineState& state = context->state->state();
    // A stop meant for an earlier call leaves before touching the state, the attribute or the
    // events.
    if (state.call_generation != generation) co_return;
    transcriber = std::move(state.transcriber);
    transcript_generation = state.transcript_generation;
    state.transcript = {};
  }
  if (transcriber) {
    transcriber->close_input();
    auto finishing = std::shared_ptr<RunningTranscriber>(std::move(transcriber));
    (void)co_await runtime::run_blocking(context->blocking,
                                         [finishing] { finishing->finish_blocking(); });
  }
  auto clearing =
      set_attribute_with_timeout(room, std::string(kTranscribingAttribute), "", *context->clock);
  auto cleared = co_await std::move(clearing);
  // A failed clear is only logged; the stop is still reported.
  if (!cleared) call_log()->warn("transcribing attribute: {}", cleared.error().message);
  context->events.send(event::TranscriptStopped{by, transcript_generation, taken_over});
}

}  // namespace orvix_core::call
