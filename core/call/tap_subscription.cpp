/*
 * Connects listeners to the call's audio tap and runs one feed task per remote microphone while
 * there are listeners. Subscribing adds a queue to the tap and then starts the missing feeds;
 * destroying the last subscription stops them. Feed handles live in the engine state's
 * `voice_tasks`, so starting and stopping both decide under the state lock but spawn and abort
 * outside it.
 */
#include "core/call/tap_subscription.h"

#include <tuple>
#include <vector>

#include "platform/livekit/audio_frame_stream.h"

namespace orvix_core::call {
namespace {

// The tap lost its last subscriber: nobody listens to the remote voices any more.
void stop_voice_feeds(const std::weak_ptr<EngineStateCell>& weak_state,
                      const std::shared_ptr<AudioTap>& tap) {
  auto cell = weak_state.lock();
  if (!cell) return;
  std::map<MemberTrack, runtime::AbortHandle> feeds;
  {
    auto lock = cell->lock();
    EngineState& state = cell->state();
    // Between the removal and this lock a new listener may have subscribed or another call's tap
    // may have taken over; in either case the running feeds must stay.
    if (state.mic_sink != tap || tap->subscriber_count() != 0) return;
    feeds = std::exchange(state.voice_tasks, {});
  }
  for (auto& [key, feed] : feeds) feed.abort();
}

}  // namespace

TapSubscription::TapSubscription(std::shared_ptr<AudioTap> tap, std::shared_ptr<TapQueue> queue,
                                 std::uint64_t id, std::function<void()> last_subscriber_action)
    : tap_(std::move(tap)),
      queue_(std::move(queue)),
      id_(id),
      last_subscriber_action_(std::move(last_subscriber_action)) {}

TapSubscription::~TapSubscription() {
  const bool empty = tap_->remove(id_);
  // remove tells whether the tap has become empty, so only the last subscription to go runs the
  // action.
  if (empty && last_subscriber_action_) last_subscriber_action_();
}

std::unique_ptr<TapSubscription> subscribe_audio_tap(const Context& context) {
  std::shared_ptr<AudioTap> tap;
  {
    auto lock = context->state->lock();
    tap = context->state->state().mic_sink;
  }
  auto queue = std::make_shared<TapQueue>(kTapQueueChunks);
  const std::uint64_t id = tap->add(queue);
  std::weak_ptr<EngineStateCell> weak_state = context->state;
  // The action holds the engine state weakly, so a subscription that outlives the engine does not
  // keep its state alive.
  auto subscription = std::make_unique<TapSubscription>(
      tap, std::move(queue), id, [weak_state, tap] { stop_voice_feeds(weak_state, tap); });
  // Must follow tap->add, because start_voice_feeds returns at once while the tap has no
  // subscriber.
  start_voice_feeds(context);
  return subscription;
}

void start_voice_feeds(const Context& context) {
  using Wanted = std::tuple<MemberTrack, std::shared_ptr<livekit::RemoteTrack>>;
  std::vector<Wanted> wanted;
  std::shared_ptr<AudioTap> tap;
  std::uint64_t generation = 0;
  {
    auto lock = context->state->lock();
    const EngineState& state = context->state->state();
    tap = state.mic_sink;
    if (tap->subscriber_count() == 0) return;
    generation = state.call_generation;
    for (const auto& [key, track] : state.remote_audio) {
      if (track && !state.voice_tasks.contains(key)) wanted.emplace_back(key, track);
    }
  }
  std::vector<runtime::AbortHandle> stale;
  for (auto& [key, track] : wanted) {
    // The lock was released for spawning, so the state may have changed since the tracks were
    // collected; each feed is checked again below before its handle is stored.
    auto feed = context->tasks.spawn(remote_voice_task(track, key.first, tap)).abort_handle();
    auto lock = context->state->lock();
    EngineState& state = context->state->state();
    auto it = state.remote_audio.find(key);
    // Kept only while the track, the call and its tap are still the ones it was started for.
    if (state.call_generation == generation && state.mic_sink == tap &&
        it != state.remote_audio.end() && it->second == track && !state.voice_tasks.contains(key)) {
      state.voice_tasks.emplace(key, std::move(feed));
    } else {
      stale.push_back(std::move(feed));
    }
  }
  // These feeds lost their track or call, or another caller stored a feed for the same key first;
  // left running, that one would send the voice into the tap twice.
  for (auto& feed : stale) feed.abort();
}

runtime::Awaitable<void> remote_voice_task(std::shared_ptr<livekit::RemoteTrack> track,
                                           std::string identity, std::shared_ptr<AudioTap> tap) {
  auto executor = co_await runtime::asio::this_coro::executor;
  auto stream = track->open_audio(executor, livekit::kAudioStreamFrames);
  if (!stream) co_return;
  while (true) {
    auto next = stream->next();
    auto frame = co_await std::move(next);
    if (!frame) break;
    (void)tap->broadcast(TapChunk{remote_samples_to_tap(frame->samples), identity}, true);
  }
}

}  // namespace orvix_core::call
