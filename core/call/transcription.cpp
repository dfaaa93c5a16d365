#include "core/call/transcription.h"

#include "core/call/announce_transcribing.h"
#include "core/call/attributes.h"
#include "core/call/call_log.h"
#include "core/call/room_claims.h"
#include "core/call/transcript_send.h"
#include "core/runtime/runtime.h"

namespace orvix_core::call {
namespace {

using StartResult = std::expected<void, TranscriptStartError>;

std::unexpected<TranscriptStartError> failure(std::string text) {
  return std::unexpected(TranscriptStartError{.text = std::move(text)});
}

constexpr std::string_view kCallEnded = "call ended";

// The start's own state: still wanted, stopped meanwhile, or its call gone. Under the caller's
// lock.
std::expected<void, TranscriptStartError> check_start_state(const EngineState& state,
                                                            std::uint64_t call_generation,
                                                            std::uint64_t transcript_generation) {
  if (state.call_generation != call_generation) return failure(std::string(kCallEnded));
  const TranscriptState& t = state.transcript;
  if (t.generation != transcript_generation || t.phase == TranscriptPhase::Stopped) {
    return failure(std::string(kCallEnded));
  }
  if (t.phase == TranscriptPhase::StoppedStarting) {
    return std::unexpected(
        TranscriptStartError{.stopped = true,
                             .by = t.by,
                             .text = "the transcript was stopped while your computer got ready"});
  }
  return {};
}

// After the model is ready: the start's state, then the claims (the one taken over is still
// the greatest, or nobody else transcribes).
std::expected<void, TranscriptStartError> check_start_still_wanted(
    const Context& context, const livekit::Room& room, std::uint64_t call_generation,
    std::uint64_t transcript_generation, const std::optional<TranscriptClaim>& handover) {
  std::set<std::string> own;
  {
    auto lock = context->state->lock();
    const EngineState& state = context->state->state();
    auto current = check_start_state(state, call_generation, transcript_generation);
    if (!current) return current;
    own = state.own_identities;
  }
  const auto members = room.remote_participants();
  if (handover) {
    if (highest_remote_claim(members, own) != handover) {
      return failure("the transcript stopped or moved on while your computer got ready");
    }
    return {};
  }
  auto none = check_no_other_transcriber(members, own);
  if (!none) return failure(std::move(none.error()));
  return {};
}

// Closes a session that lost its start, on the blocking pool. It never heard the call; the
// line channel is closed first all the same, so that nothing it says on closing reaches the
// others.
runtime::Awaitable<void> close_lost(Context context, LineChannel& lines,
                                    std::unique_ptr<SpeechTranscriber> session) {
  lines.close();
  std::shared_ptr<SpeechTranscriber> closing(std::move(session));
  auto close = [closing] { closing->close(); };
  auto closed = runtime::run_blocking(context->blocking, std::move(close));
  (void)co_await std::move(closed);
}

std::int64_t unix_ms(const runtime::SystemClock& clock) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch())
      .count();
}

}  // namespace

runtime::Awaitable<StartResult> run_transcription(Context context, TranscriptStartRequest request,
                                                  std::shared_ptr<livekit::Room> room,
                                                  std::uint64_t call_generation,
                                                  std::uint64_t transcript_generation) {
  // Right to transcribe.
  std::optional<TranscriptClaim> taken_over;
  if (request.handover) {
    const auto members = room->remote_participants();
    auto it = members.find(request.handover->from);
    auto claim = it == members.end() ? std::nullopt : participant_claim(it->second);
    if (!claim || !request.handover->claim || claim->number != *request.handover->claim) {
      co_return failure("they stopped transcribing since they asked");
    }
    taken_over = std::move(claim);
  } else {
    std::set<std::string> own;
    {
      auto lock = context->state->lock();
      own = context->state->state().own_identities;
    }
    auto none = check_no_other_transcriber(room->remote_participants(), own);
    if (!none) co_return failure(std::move(none.error()));
  }

  const std::string identity = room->local_participant().identity();
  const TranscriberRequest opening{
      .model_path = request.models_folder / request.model_file,
      .vad_path = request.models_folder / request.voice_activity_file,
      .language = request.language};

  // The lines go out through their own task; it ends when the session's sink (which closes
  // the channel when it goes) is gone.
  auto lines = LineChannel::unbounded();
  auto delivery = spawn_with_completion(
      context->tasks, transcript_line_sender_task(context, lines, call_generation, room));
  {
    // Leaving the call waits for the last lines to be sent.
    auto lock = context->state->lock();
    EngineState& state = context->state->state();
    if (state.call_generation == call_generation) {
      std::erase_if(state.deliveries, [](const Completion& d) { return d.finished(); });
      state.deliveries.push_back(std::move(delivery));
    }
  }
  auto open = [context, opening, identity, lines] {
    return open_call_transcriber(context->open_transcriber, opening, identity, lines,
                                 context->events);
  };
  auto opening_task = runtime::run_blocking(context->blocking, std::move(open));
  auto opened = co_await std::move(opening_task);
  if (!opened) co_return failure("opening the speech models was cut short");
  auto session = std::move(*opened);
  if (!session) co_return failure(std::move(session.error()));

  auto wanted =
      check_start_still_wanted(context, *room, call_generation, transcript_generation, taken_over);
  if (!wanted) {
    auto closing = close_lost(context, *lines, std::move(*session));
    co_await std::move(closing);
    co_return std::unexpected(std::move(wanted.error()));
  }

  // The claim: the last one again for a restart, else now, above every other member's.
  std::uint64_t claim = 0;
  {
    auto lock = context->state->lock();
    const EngineState& state = context->state->state();
    if (request.keep_claim) claim = state.claim;
    if (claim == 0) {
      auto highest = highest_remote_claim(room->remote_participants(), state.own_identities);
      claim = next_claim_number(unix_ms(*context->system_clock),
                                highest ? std::optional(highest->number) : std::nullopt);
    }
  }
  auto announcing =
      set_attribute_with_timeout(room, std::string(kTranscribingAttribute),
                                 transcribing_value(request.model_id, claim), *context->clock);
  auto announced = co_await std::move(announcing);
  if (!announced) {
    auto closing = close_lost(context, *lines, std::move(*session));
    co_await std::move(closing);
    co_return failure("couldn't let the others know, so nothing is transcribed: " +
                      announced.error().message);
  }

  // A stop or a leave may have come while the others were told: check first, then connect the
  // call's voices, so that a start that lost never hears a word.
  {
    auto lock = context->state->lock();
    wanted = check_start_state(context->state->state(), call_generation, transcript_generation);
  }
  std::unique_ptr<RunningTranscriber> lost_feed;
  if (wanted) {
    auto feed = spawn_transcribe_feed(subscribe_audio_tap(context), std::move(*session), identity,
                                      transcript_generation);
    if (!feed) {
      wanted = failure(std::move(feed.error()));
    } else {
      // The check again, with the keeping: a stop may have come while the feed started.
      auto lock = context->state->lock();
      EngineState& state = context->state->state();
      wanted = check_start_state(state, call_generation, transcript_generation);
      if (wanted) {
        state.claim = claim;
        state.transcriber = std::move(*feed);
        co_return StartResult{};
      }
      lost_feed = std::move(*feed);
    }
  }
  // Announced but not running: nothing it says goes out, and the others must not wait for
  // lines from here.
  lines->close();
  auto clearing =
      set_attribute_with_timeout(room, std::string(kTranscribingAttribute), "", *context->clock);
  auto cleared = co_await std::move(clearing);
  if (!cleared) call_log()->warn("transcribing attribute: {}", cleared.error().message);
  if (lost_feed) {
    // It ran for an instant: whatever it still says goes nowhere now.
    std::shared_ptr<RunningTranscriber> ending(std::move(lost_feed));
    auto end = [ending] { ending->finish_blocking(); };
    auto ended = runtime::run_blocking(context->blocking, std::move(end));
    (void)co_await std::move(ended);
  } else if (*session) {
    auto closing = close_lost(context, *lines, std::move(*session));
    co_await std::move(closing);
  }
  co_return std::unexpected(std::move(wanted.error()));
}

runtime::Awaitable<void> start_transcript_task(Context context, TranscriptStartRequest request,
                                               std::shared_ptr<livekit::Room> room,
                                               std::uint64_t call_generation,
                                               std::uint64_t transcript_generation) {
  auto running =
      run_transcription(context, std::move(request), room, call_generation, transcript_generation);
  auto outcome = co_await std::move(running);
  bool current = false;
  {
    auto lock = context->state->lock();
    EngineState& state = context->state->state();
    if (state.transcript.generation == transcript_generation &&
        state.transcript.phase != TranscriptPhase::Stopped) {
      state.transcript = {};
    }
    current = state.call_generation == call_generation;
  }
  if (!current) {
    if (!outcome) {
      call_log()->info("(a transcript start for a call you left: {})", outcome.error().text);
    }
    co_return;
  }
  if (!outcome) {
    if (outcome.error().stopped) {
      context->events.send(
          event::TranscriptStopped{outcome.error().by, transcript_generation, false});
    } else {
      context->events.send(event::Notice{outcome.error().text});
    }
    co_return;
  }
  context->events.send(event::TranscriptStarted{transcript_generation});

  // Two members that started at the same moment: the smaller claim gives way.
  std::optional<TranscriptClaim> theirs;
  {
    auto lock = context->state->lock();
    const EngineState& state = context->state->state();
    if (!state.room || !state.transcriber || !state.local_identity) co_return;
    const TranscriptClaim ours{state.claim, *state.local_identity};
    auto highest = highest_remote_claim(state.room->remote_participants(), state.own_identities);
    if (!highest || !transcript_claim_less(ours, *highest)) co_return;
    theirs = std::move(highest);
  }
  call_log()->info("their Mac started at the same time and carries on identity={}",
                   theirs->identity);
  auto yielding = announce_transcribing(context, theirs->identity, true, call_generation);
  co_await std::move(yielding);
}

runtime::Awaitable<void> transcript_line_sender_task(Context context,
                                                     std::shared_ptr<LineChannel> lines,
                                                     std::uint64_t call_generation,
                                                     std::shared_ptr<livekit::Room> room) {
  while (true) {
    auto receiving = lines->receive();
    auto line = co_await std::move(receiving);
    if (!line) break;
    {
      auto lock = context->state->lock();
      EngineState& state = context->state->state();
      if (state.call_generation == call_generation) keep_transcript_line(state.lines, *line, false);
    }
    TranscriptMessage message{TranscriptMessage::Lines{{std::move(*line)}}};
    auto sending = send_transcript_ask(room, std::move(message), std::nullopt);
    auto sent = co_await std::move(sending);
    if (!sent) call_log()->warn("sending a transcript line: {}", sent.error().message);
  }
}

}  // namespace orvix_core::call
