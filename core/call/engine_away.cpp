// Stepping away and coming back (declared in engine.h).
#include "core/call/announcements.h"
#include "core/call/call_log.h"
#include "core/call/engine.h"

namespace orvix_core::call {
namespace {

runtime::Awaitable<void> away_attribute_task(Context context, std::shared_ptr<livekit::Room> room) {
  auto publishing = publish_away_attribute(std::move(context), std::move(room));
  co_await std::move(publishing);
}

}  // namespace

void Engine::set_away(bool away) {
  ORVIX_DCHECK_RUN_ON(owner_);
  std::shared_ptr<livekit::Room> room;
  std::vector<std::shared_ptr<livekit::RemoteTrack>> voices;
  {
    auto lock = context_->state->lock();
    EngineState& state = context_->state->state();
    state.away = away;
    room = state.room;
    for (const auto& [key, track] : state.remote_audio) voices.push_back(track);
  }
  // Without a connection the flag waits for the next one, which announces it.
  if (!room) return;
  // The others fall silent at once, before their subscriptions change.
  if (away) {
    for (const auto& voice : voices) {
      if (voice) voice->set_enabled(false);
    }
  }
  std::size_t tracks = 0;
  for (const auto& [identity, participant] : room->remote_participants()) {
    for (const auto& publication : participant.tracks) {
      (void)room->set_subscribed(publication.sid, !away);
      ++tracks;
    }
  }
  call_log()->info("set away away={} tracks={}", away, tracks);
  (void)context_->tasks.spawn(away_attribute_task(context_, room));
}

}  // namespace orvix_core::call
