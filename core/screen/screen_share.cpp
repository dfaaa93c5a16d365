/*
 * Starts and ends a call's screen share as coroutines that race with each other and with the
 * call's end. Each one carries a request number and compares it with the slot's under the lock,
 * again after waiting, so the latest request wins. The lock is never held across a wait: the
 * running share is moved out of the slot first and unpublished afterwards. A start puts its share
 * in the slot only after publishing, so until then it has to raise the stop flag itself on each
 * way out.
 */
#include "core/screen/screen_share.h"

#include <thread>
#include <utility>

#include "core/screen/screen_log.h"
#include "core/screen/screen_settings.h"
#include "platform/livekit/room.h"
#include "platform/livekit/video_source.h"

namespace orvix_core::screen {
namespace {

// The running share kept in the call's `ScreenSlot::running`. Dropping it raises the stop flag,
// and its capture thread ends at its next tick.
class SharedScreen final : public RunningScreenShare {
 public:
  SharedScreen(std::shared_ptr<livekit::LocalTrack> track, std::string sid,
               std::shared_ptr<std::atomic<bool>> stop)
      : track_(std::move(track)), sid_(std::move(sid)), stop_(std::move(stop)) {}
  ~SharedScreen() override { stop_->store(true); }
  std::string track_sid() const override { return sid_; }

 private:
  std::shared_ptr<livekit::LocalTrack> track_;
  const std::string sid_;
  const std::shared_ptr<std::atomic<bool>> stop_;
};

struct Gone {};

// The number tells whether another start or stop came; the generation tells whether the call is
// still the same one.
bool current(const ScreenSlot& slot, std::uint64_t number, std::uint64_t generation) {
  return slot.requests == number && slot.generation == generation;
}

}  // namespace

runtime::Awaitable<void> unpublish_screen_track(std::shared_ptr<livekit::Room> room,
                                                std::string track_sid) {
  if (!room) co_return;
  auto unpublishing = room->local_participant().unpublish_track(std::move(track_sid));
  auto unpublished = co_await std::move(unpublishing);
  if (!unpublished) screen_log()->warn("unpublish screen track: {}", unpublished.error().message);
}

// Replaces a running share, starts the capture thread, then publishes the track. Being overtaken
// is only logged, while a real failure reaches the person through `problem`.
runtime::Awaitable<void> start_screen_share(ScreenCall call, std::uint64_t number,
                                            ShareRequest request) {
  auto quietly = [] {
    screen_log()->info("a screen share overtaken by Stop, or for a connection that's gone");
  };
  auto problem = [&call](const std::string& why) { call.problem("screen share: " + why); };
  std::shared_ptr<livekit::Room> room;
  std::uint64_t generation = 0;
  std::unique_ptr<RunningScreenShare> old;
  {
    auto [lock, slot] = call.lock();
    if (slot.requests != number) co_return quietly();
    if (!slot.room) co_return problem("not in a call");
    // Moved out under the lock, so that no other task can find and end the same share.
    old = std::move(slot.running);
    room = slot.room;
    generation = slot.generation;
  }
  if (old) {
    // The sid is copied before `reset` destroys the share that holds it.
    std::string sid = old->track_sid();
    old.reset();  // its capture ends at its next tick
    auto unpublishing = unpublish_screen_track(room, std::move(sid));
    co_await std::move(unpublishing);
  }

  auto source = std::make_shared<livekit::VideoSource>(livekit::VideoDimensions{1920, 1080}, true);
  (void)call.tasks.spawn(livekit::push_placeholder_frames(source));
  auto track = room->create_video_track("screen", source);
  if (!track) co_return problem(track.error().message);

  auto stop = std::make_shared<std::atomic<bool>>(false);
  // Moves only the preview and the two factories out of `request`; the rate and motion are still
  // read below.
  ScreenCaptureInput input{call,
                           generation,
                           source,
                           stop,
                           std::move(request.preview),
                           request.frame_rate,
                           request.motion,
                           std::move(request.make_capturer),
                           std::move(request.find_main)};
  try {
    // False means the engine's teardown has begun, so this ends like an overtaken start, without a
    // message.
    if (!spawn_screen_capture_thread(std::move(input))) co_return quietly();
  } catch (const std::system_error& e) {
    co_return problem(e.what());
  }
  {
    auto [lock, slot] = call.lock();
    // A stop that came meanwhile found no share in the slot to drop, so the thread's flag has to
    // be raised here.
    if (!current(slot, number, generation)) {
      stop->store(true);
      co_return quietly();
    }
  }

  const auto settings = screen_settings(request.frame_rate, request.motion);
  const livekit::TrackPublishOptions options{
      .source = livekit::TrackSource::ScreenShare,
      .video_encoding = livekit::VideoEncodingLimit{settings.max_bitrate, settings.max_framerate},
      .degradation_preference = settings.maintain_framerate
                                    ? livekit::DegradationPreference::MaintainFramerate
                                    : livekit::DegradationPreference::MaintainResolution};
  auto publishing = room->local_participant().publish_track(*track, options);
  auto published = co_await std::move(publishing);
  if (!published) {
    // The thread already runs and no `SharedScreen` owns the flag yet; without this it would go on
    // capturing for an unpublished track.
    stop->store(true);
    co_return problem("publish screen track: " + published.error().message);
  }

  auto share = std::make_unique<SharedScreen>(*track, published->sid, stop);
  {
    auto [lock, slot] = call.lock();
    // Checked and stored under one lock, and `changed` is called within it, so no stop can slip in
    // between.
    if (current(slot, number, generation)) {
      slot.running = std::move(share);
      call.changed(ShareStarted{request.frame_rate, request.motion});
      co_return;
    }
  }
  // Overtaken while publishing: the room has the track by now, so capture is stopped and the track
  // withdrawn.
  share.reset();
  auto unpublishing = unpublish_screen_track(room, published->sid);
  co_await std::move(unpublishing);
  quietly();
}

// Serves two callers. A stop that already holds its own number passes no generation; a share that
// ended by itself passes its call's, and does nothing once that call is over.
runtime::Awaitable<void> screen_share_off_task(ScreenCall call, std::uint64_t number,
                                               std::optional<std::uint64_t> generation) {
  std::shared_ptr<livekit::Room> room;
  std::unique_ptr<RunningScreenShare> share;
  {
    auto [lock, slot] = call.lock();
    if (slot.requests != number) co_return;
    if (generation) {
      if (slot.generation != *generation) co_return;
      // Takes a new number, say 8 after 7, so that a start numbered 7 that is still publishing
      // fails its `current` check and withdraws its track.
      number = ++slot.requests;
    }
    room = slot.room;
    share = std::move(slot.running);
  }
  if (share && room) {
    auto unpublishing = unpublish_screen_track(room, share->track_sid());
    co_await std::move(unpublishing);
  }
  // Raises the stop flag after the unpublishing; for a share that ended by itself it is already
  // moot, as its thread has left the loop.
  share.reset();
  auto [lock, slot] = call.lock();
  // A newer request may have come during the wait; its own outcome is then the one to report, not
  // this off.
  if (slot.requests == number) call.changed(std::nullopt);
}

}  // namespace orvix_core::screen
