// The engine's transcript commands (declared in engine.h).
#include "core/call/announce_transcribing.h"
#include "core/call/announcements.h"
#include "core/call/engine.h"
#include "core/call/transcription.h"

namespace orvix_core::call {

// Checks and claims the start under one lock, so two quick calls cannot both pass: the second
// finds the phase at Starting. The slow work is left to the task.
void Engine::start_transcript(TranscriptStartRequest request) {
  ORVIX_DCHECK_RUN_ON(owner_);
  std::shared_ptr<livekit::Room> room;
  std::uint64_t call_generation = 0;
  std::uint64_t transcript_generation = 0;
  std::optional<std::string> refusal;
  {
    auto lock = context_->state->lock();
    EngineState& state = context_->state->state();
    if (!state.room) {
      refusal = "not in a call";
    } else if (state.transcriber || state.transcript.phase != TranscriptPhase::Stopped) {
      // StoppedStarting refuses as well, so a start that was stopped early has to wind up before
      // another is accepted.
      refusal = "you're already transcribing";
    } else {
      transcript_generation = ++state.transcript_generation;
      state.transcript = {TranscriptPhase::Starting, transcript_generation, std::nullopt};
      state.asked.clear();
      state.pending_asks.reset();
      // The task gets both numbers: one tells whether the call is still the same, the other
      // whether this is still the latest start.
      call_generation = state.call_generation;
      room = state.room;
    }
  }
  if (refusal) {
    context_->events.send(event::Notice{std::move(*refusal)});
    return;
  }
  (void)context_->tasks.spawn(start_transcript_task(context_, std::move(request), std::move(room),
                                                    call_generation, transcript_generation));
}

// Changes neither the transcriber nor the phase here; it notes which call the stop is meant for
// and leaves the rest to announce_transcribing.
void Engine::stop_transcript() {
  ORVIX_DCHECK_RUN_ON(owner_);
  std::uint64_t generation = 0;
  {
    auto lock = context_->state->lock();
    generation = context_->state->state().call_generation;
  }
  (void)context_->tasks.spawn(announce_transcribing(context_, std::nullopt, false, generation));
}

void Engine::set_can_transcribe(std::optional<std::string> model) {
  ORVIX_DCHECK_RUN_ON(owner_);
  std::shared_ptr<livekit::Room> room;
  {
    auto lock = context_->state->lock();
    EngineState& state = context_->state->state();
    // An unchanged value is not published again.
    if (state.can_transcribe == model) return;
    state.can_transcribe = model;
    room = state.room;
  }
  // Outside a call the value is still kept, and drop_call_state does not clear it. Within one, no
  // model is published as an empty string.
  if (!room) return;
  (void)context_->tasks.spawn(
      publish_can_transcribe(context_, std::move(room), model.value_or(std::string())));
}

}  // namespace orvix_core::call
