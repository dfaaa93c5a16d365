/*
 * Ends a running transcript in two steps: under the state lock it takes what it needs out of the
 * state, then it does the slow work unlocked. Because the transcriber is moved out, a second task
 * for the same transcript finds none and leaves early. What follows keeps a fixed order: close the
 * input, clear the attribute, finish on the blocking pool, and only then report the event.
 */
#include "core/call/announce_transcribing.h"

#include <algorithm>

#include "core/call/attributes.h"
#include "core/call/call_log.h"
#include "core/call/room_claims.h"
#include "core/call/transcript_send.h"
#include "core/runtime/runtime.h"

namespace orvix_core::call {
namespace {

// Tells the recipients one after another; a failed send is logged and the next member is still
// tried. Room and list are held by value because the spawned task outlives its caller's frame.
runtime::Awaitable<void> send_stop_to_asked(std::shared_ptr<livekit::Room> room,
                                            std::vector<std::string> recipients) {
  for (auto& identity : recipients) {
    call_log()->info("the transcript stopped: so does its handover to={}", identity);
    auto sending =
        send_transcript_ask(room, TranscriptMessage{TranscriptMessage::Stop{}}, identity);
    auto sent = co_await std::move(sending);
    if (!sent) call_log()->warn("passing on Stop: {}", sent.error().message);
  }
}

}  // namespace

std::vector<std::string> take_stop_recipients(EngineState& state,
                                              std::chrono::steady_clock::time_point now,
                                              const std::optional<std::string>& leave_out) {
  std::vector<std::string> recipients = std::exchange(state.asked, {});
  // The bound is strict: a handover made at 10 s is still passed on at 24 s, but not at 25 s.
  // Recent or not, it is gone from the state afterwards.
  if (auto handover = std::exchange(state.pending_asks, std::nullopt)) {
    const auto& [identity, at] = *handover;
    const bool recent = at > now || now - at < kHandoverMemory;
    if (recent && std::find(recipients.begin(), recipients.end(), identity) == recipients.end()) {
      recipients.push_back(identity);
    }
  }
  if (leave_out) std::erase(recipients, *leave_out);
  return recipients;
}

runtime::Awaitable<void> announce_transcribing(Context context, std::optional<std::string> by,
                                               bool takeover, std::uint64_t generation) {
  std::unique_ptr<RunningTranscriber> transcriber;
  std::shared_ptr<livekit::Room> room;
  std::vector<std::string> recipients;
  {
    const auto now = context->clock->now();
    auto lock = context->state->lock();
    EngineState& state = context->state->state();
    // A task left over from an earlier call must not touch the current call's transcriber.
    if (state.call_generation != generation) co_return;
    transcriber = std::move(state.transcriber);
    room = state.room;
    if (takeover) {
      // Replaces any earlier handover, so only the latest target is remembered for a later stop.
      if (by) state.pending_asks.emplace(*by, now);
    } else {
      if (!transcriber && state.transcript.phase == TranscriptPhase::Starting) {
        state.transcript.phase = TranscriptPhase::StoppedStarting;
        state.transcript.by = by;
      }
      recipients = take_stop_recipients(state, now, by);
    }
  }
  // Comes before the transcriber check, so a stop reaches the asked members even when nothing runs
  // here. Spawned, so slow sends do not hold up the ending.
  if (!recipients.empty() && room) {
    (void)context->tasks.spawn(send_stop_to_asked(room, std::move(recipients)));
  }
  if (!transcriber) co_return;
  transcriber->close_input();
  if (room) {
    auto clearing =
        set_attribute_with_timeout(room, std::string(kTranscribingAttribute), "", *context->clock);
    auto cleared = co_await std::move(clearing);
    if (!cleared) call_log()->warn("transcribing attribute: {}", cleared.error().message);
  }
  // Shared so that the closure can hold it on the blocking pool while this task still reads its
  // generation for the event. The finish's outcome is ignored; the event goes out either way.
  std::shared_ptr<RunningTranscriber> finishing(std::move(transcriber));
  auto finish = [finishing] { finishing->finish_blocking(); };
  auto finished = runtime::run_blocking(context->blocking, std::move(finish));
  (void)co_await std::move(finished);
  // Looked up after the finish: true only if the member is then still in the room and its
  // attributes carry a claim.
  bool handed_over = false;
  if (takeover && by && room) {
    const auto members = room->remote_participants();
    auto it = members.find(*by);
    handed_over = it != members.end() && participant_claim(it->second).has_value();
  }
  context->events.send(event::TranscriptStopped{by, finishing->generation(), handed_over});
}

}  // namespace orvix_core::call
