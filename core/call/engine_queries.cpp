// The engine's queries and transcript asks (declared in engine.h).
#include "core/call/call_log.h"
#include "core/call/engine.h"
#include "core/call/transcript_send.h"

namespace orvix_core::call {
namespace {

// A failed send is logged and not reported as an event. The identity is passed on without being
// moved, because the warning needs it after the send.
runtime::Awaitable<void> ask_member_task(std::shared_ptr<livekit::Room> room, std::string identity,
                                         TranscriptMessage message) {
  auto sending = send_transcript_ask(std::move(room), std::move(message), identity);
  auto sent = co_await std::move(sending);
  if (!sent) call_log()->warn("transcript message {}: {}", identity, sent.error().message);
}

}  // namespace

std::vector<store::Traffic> Engine::traffic_snapshot() const {
  auto lock = context_->state->lock();
  return call::traffic_snapshot(context_->state->state().traffic);
}

// False without a room, so "not in a call" and "connected" look the same to the caller.
bool Engine::room_reconnecting() const {
  auto lock = context_->state->lock();
  const auto& room = context_->state->state().room;
  return room && room->connection_state() == livekit::ConnectionState::Reconnecting;
}

// Gives a copy that can be waited on after the lock is gone. A finished report counts as none, so
// the caller does not wait for work that is done.
std::optional<Completion> Engine::pending_traffic_report() const {
  auto lock = context_->state->lock();
  const auto& report = context_->state->state().traffic_report;
  if (!report || report->finished()) return std::nullopt;
  return *report;
}

void Engine::add_asked_member(std::string identity, bool handover) {
  ORVIX_DCHECK_RUN_ON(owner_);
  std::optional<std::uint64_t> claim;
  {
    auto lock = context_->state->lock();
    EngineState& state = context_->state->state();
    // Only a handover by a member that is transcribing itself is remembered and carries the claim;
    // any other ask goes out with no claim. The search keeps an identity from being listed twice.
    if (handover && state.transcriber) {
      if (std::find(state.asked.begin(), state.asked.end(), identity) == state.asked.end()) {
        state.asked.push_back(identity);
      }
      claim = state.claim;
    }
  }
  // Must stay outside the block above: ask_member locks the same non-recursive mutex and would
  // deadlock.
  ask_member(std::move(identity), TranscriptMessage{TranscriptMessage::Ask{handover, claim}});
}

// Copies the room pointer under the lock, so the spawned task keeps that room even if the call is
// left meanwhile. Without a room the message is dropped with a warning, not queued.
void Engine::ask_member(std::string identity, TranscriptMessage message) {
  ORVIX_DCHECK_RUN_ON(owner_);
  std::shared_ptr<livekit::Room> room;
  {
    auto lock = context_->state->lock();
    room = context_->state->state().room;
  }
  if (!room) {
    call_log()->warn("transcript message {}: not in a call", identity);
    return;
  }
  (void)context_->tasks.spawn(
      ask_member_task(std::move(room), std::move(identity), std::move(message)));
}

}  // namespace orvix_core::call
