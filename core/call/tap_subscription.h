// Listening to a call's voices: a subscription to the call's `AudioTap` (audio_tap.h), and the
// remote-voice feeds that bring each member's microphone into the tap while someone listens.
//
//   auto subscription = subscribe_audio_tap(context);   // the transcription's listener
//   while (auto chunk = subscription->queue()->receive()) ...
//   subscription.reset();   // the last one: remote feeds stop
//
// While the tap has a subscriber and its call's microphone is on, the capture hook hands it the
// processed microphone frames (mic_sink.h). A remote feed (`remote_voice_task`) runs per (member,
// track) of the call's `remote_audio` from the first subscription, or from the track's arrival
// while one exists, until the last subscriber goes or the track ends.
//
// Threads: any; the engine state lock is never held while tasks are spawned (engine_state.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/call/audio_tap.h"
#include "core/call/engine_context.h"
#include "platform/livekit/track.h"

namespace orvix_core::call {

// One subscriber of a call's tap. Dropping it unsubscribes: its queue closes, and the call's
// remote feeds are stopped when the tap has no subscriber left.
class TapSubscription {
 public:
  TapSubscription(std::shared_ptr<AudioTap> tap, std::shared_ptr<TapQueue> queue, std::uint64_t id,
                  std::function<void()> last_subscriber_action);
  ~TapSubscription();
  TapSubscription(const TapSubscription&) = delete;
  TapSubscription& operator=(const TapSubscription&) = delete;

  [[nodiscard]] const std::shared_ptr<TapQueue>& queue() const { return queue_; }

 private:
  const std::shared_ptr<AudioTap> tap_;
  const std::shared_ptr<TapQueue> queue_;
  const std::uint64_t id_;
  std::function<void()> last_subscriber_action_;
};

// Subscribes to the current call's tap with a queue of `kTapQueueChunks` and starts the feeds of
// the remote microphones already received.
[[nodiscard]] std::unique_ptr<TapSubscription> subscribe_audio_tap(const Context& context);

// Starts a remote feed for every received microphone track that has none, when the call's tap
// has a subscriber; the call task runs it after each track it receives.
void start_voice_feeds(const Context& context);

// Feeds one remote microphone track into `tap` as chunks carrying `identity`, waiting for the
// tap's lock rather than losing a chunk to contention. Ends with the track's stream.
runtime::Awaitable<void> remote_voice_task(std::shared_ptr<livekit::RemoteTrack> track,
                                           std::string identity, std::shared_ptr<AudioTap> tap);

}  // namespace orvix_core::call
