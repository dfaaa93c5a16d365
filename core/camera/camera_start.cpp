/*
 * Turns the camera on, moves it to another device and takes it off the call, as coroutines sharing
 * the call's slot. start_camera repeats attempt while its number is still wanted; attempt takes a
 * snapshot of the slot, makes the track, opens the feed, publishes, and compares the snapshot
 * again before it stores the camera. The slot's lock is released before each co_await, so whatever
 * was read from the slot may be stale after a wait and is checked anew. An overtaken start and a
 * failed move both undo a published camera through unpublish_camera_track.
 */
#include "core/camera/camera_start.h"

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "core/camera/camera_feed.h"
#include "core/camera/camera_log.h"
#include "core/runtime/runtime.h"
#include "platform/livekit/room.h"
#include "platform/livekit/video_source.h"

namespace orvix_core::camera {
namespace {

constexpr livekit::VideoDimensions kCameraDimensions{1280, 720};

// The running camera kept in the call's slot: the feed, the track and its sid.
class PublishedCamera final : public RunningCamera {
 public:
  PublishedCamera(std::shared_ptr<CameraFeed> feed, std::shared_ptr<livekit::LocalTrack> track,
                  std::string sid, std::shared_ptr<const CameraChoice> choice)
      : feed_(std::move(feed)),
        track_(std::move(track)),
        sid_(std::move(sid)),
        choice_(std::move(choice)) {}

  // May block while the capture winds down, so the coroutines here run it through run_blocking.
  void stop_blocking() override {
    if (feed_) feed_->stop();
  }
  std::string track_sid() const override { return sid_; }
  // The closure holds its own shares of the feed and the choice, so it can run after the slot's
  // lock is released and even after this object is gone. The choice is read when the closure runs,
  // so the latest one counts.
  Move mover() const override {
    return [feed = feed_, choice = choice_] { return feed->move_to(choice->chosen()); };
  }

 private:
  std::shared_ptr<CameraFeed> feed_;
  std::shared_ptr<livekit::LocalTrack> track_;
  const std::string sid_;
  const std::shared_ptr<const CameraChoice> choice_;
};

// The start is no longer wanted: undone quietly, never shown.
struct Gone {};
using Failure = std::variant<Gone, std::string>;

// What the start attempt took under its first lock.
struct Taken {
  std::shared_ptr<livekit::Room> room;
  std::uint64_t generation = 0;
  video::SharedVideoSink preview;
};

// Call with the slot's lock held. An empty `start` never equals a number, so a start whose number
// was cleared also counts as overtaken.
bool still_current(const CameraSlot& slot, std::uint64_t number, const Taken& taken) {
  return slot.generation == taken.generation && slot.start == number && !slot.stop_pending &&
         slot.preview == taken.preview;
}

// Weaker than still_current: the generation and the preview may differ, since a new attempt takes
// a fresh snapshot of both. Without a room there is nothing to start in.
bool still_wanted(const CameraSlot& slot, std::uint64_t number) {
  return slot.room && slot.start == number && !slot.stop_pending;
}

runtime::Awaitable<void> stop_feed(CameraCall call, std::shared_ptr<CameraFeed> feed) {
  auto stopping = runtime::run_blocking(call.blocking, [feed] { feed->stop(); });
  (void)co_await std::move(stopping);
}

// How this start opens a camera: the test's opener when it gives one (whatever is chosen),
// else the engine's, else the platform's.
CameraOpenerFor opener_for(const CameraCall& call, const CameraThreadDeps& deps) {
  if (deps.open) {
    return [open = deps.open](const std::optional<std::string>&) { return open(); };
  }
  if (call.open_camera) return call.open_camera;
  return open_chosen_camera;
}

// Gives nullopt once the camera is in the slot, Gone when the start was overtaken, and a text for
// a real error. The parameters are taken by value so that they live in the coroutine across its
// waits.
runtime::Awaitable<std::optional<Failure>> attempt(CameraCall call, std::uint64_t number,
                                                   CameraThreadDeps deps) {
  Taken taken;
  {
    auto [lock, slot] = call.lock();
    // Checked before the room, so that a cancelled start ends as Gone and is not reported as "not
    // in a call".
    if (slot.start != number || slot.stop_pending) co_return Gone{};
    if (!slot.room) co_return std::string("not in a call");
    taken = {slot.room, slot.generation, slot.preview};
  }
  camera_log()->debug("camera start {}: making the track (connection {})", number,
                      taken.generation);
  // From here an error turns into Gone when the start has been overtaken meanwhile.
  auto overtaken_or = [&](std::string error) -> Failure {
    // Takes the lock itself, so the callers below use it only while they do not hold it.
    auto [lock, slot] = call.lock();
    if (!still_current(slot, number, taken)) return Gone{};
    return error;
  };

  auto source = std::make_shared<livekit::VideoSource>(kCameraDimensions, false);
  (void)call.tasks.spawn(livekit::push_placeholder_frames(source));
  auto track = taken.room->create_video_track("camera", source);
  if (!track) co_return overtaken_or(track.error().message);
  camera_log()->debug("camera start {}: track made, opening the camera", number);

  // Read once and kept: the commit below compares it with the choice at that time to notice a
  // change made during the start.
  const std::optional<std::string> camera = call.choice->chosen();
  // The closure owns all it needs, because it runs on another thread. It is mutable so that deps
  // and open can be moved out, which makes it good for one call.
  auto start = [source, preview = taken.preview, camera, deps = deps,
                open = opener_for(call, deps)]() mutable {
    return CameraFeed::start(source, preview, camera, std::move(deps), std::move(open));
  };
  auto starting = runtime::run_blocking(call.blocking, std::move(start));
  auto started = co_await std::move(starting);
  // Two layers of error: the outer one means that the blocking job itself failed, the inner one
  // carries the feed's own reason.
  if (!started) co_return overtaken_or("camera thread: " + started.error().text);
  if (!*started) co_return overtaken_or(started->error());
  std::shared_ptr<CameraFeed> feed = std::move(**started);
  camera_log()->debug("camera start {}: capturing", number);

  {
    auto [lock, slot] = call.lock();
    if (!still_current(slot, number, taken)) {
      // Released by hand, since the wait for the feed to stop must not happen under the state
      // lock.
      lock.unlock();
      auto stopping = stop_feed(call, std::move(feed));
      co_await std::move(stopping);
      co_return Gone{};
    }
  }

  std::shared_ptr<livekit::LocalTrack> camera_track = *track;
  // The track stays disabled until the commit enables it, so a start that is overtaken while
  // publishing never shows the camera.
  camera_track->set_enabled(false);
  const livekit::TrackPublishOptions options{
      .source = livekit::TrackSource::Camera,
      .video_encoding = livekit::VideoEncodingLimit{kCameraMaxBitrate, kCameraMaxFramerate}};
  camera_log()->debug("camera start {}: publishing", number);
  auto publishing = taken.room->local_participant().publish_track(camera_track, options);
  auto published = co_await std::move(publishing);
  // Set again after the wait, so that the track enters the commit disabled whatever publishing did
  // to it.
  camera_track->set_enabled(false);
  if (!published) {
    feed->stop();  // here, in this task
    co_return overtaken_or("publish camera track: " + published.error().message);
  }

  // From here `running` owns the feed and the track: it either moves into the slot or goes to the
  // unpublish at the end.
  auto running = std::make_unique<PublishedCamera>(feed, camera_track, published->sid, call.choice);
  {
    auto [lock, slot] = call.lock();
    // The check, the enabling and the store happen under one hold of the lock, so a camera-off
    // cannot slip in between them.
    if (still_current(slot, number, taken)) {
      camera_track->set_enabled(true);
      auto old = std::exchange(slot.running, std::move(running));
      lock.unlock();
      camera_log()->debug("camera start {}: published sid={}", number, published->sid);
      // A camera that was there (not expected) stops off the async worker.
      if (old) {
        std::shared_ptr<RunningCamera> replaced(std::move(old));
        auto stopping =
            runtime::run_blocking(call.blocking, [replaced] { replaced->stop_blocking(); });
        (void)co_await std::move(stopping);
      }
      // Another camera chosen while this one started: the running one moves to it.
      if (call.choice->chosen() != camera) (void)call.tasks.spawn(move_camera(call));
      co_return std::nullopt;
    }
  }
  // Overtaken after publishing: the track has to leave the room it was published in, which is the
  // snapshot's room and not necessarily the slot's present one.
  auto unpublishing = unpublish_camera_track(call, std::move(running), taken.room);
  co_await std::move(unpublishing);
  co_return Gone{};
}

}  // namespace

runtime::Awaitable<void> start_camera(CameraCall call, std::uint64_t number,
                                      CameraThreadDeps deps) {
  std::optional<Failure> outcome;
  while (true) {
    auto attempting = attempt(call, number, deps);
    outcome = co_await std::move(attempting);
    if (!outcome || !std::holds_alternative<Gone>(*outcome)) break;
    // Overtaken: still wanted when only the connection or the self view changed.
    auto [lock, slot] = call.lock();
    // The lock ends with this pass of the loop, before the next attempt takes it again.
    if (!still_wanted(slot, number)) break;
  }
  {
    auto [lock, slot] = call.lock();
    // Cleared only while it is still this start's number; a newer start keeps its own.
    if (slot.start == number) slot.start.reset();
  }
  if (!outcome) {
    call.changed(true);
  } else if (std::holds_alternative<Gone>(*outcome)) {
    camera_log()->info("a camera start for a connection that's gone");
  } else {
    call.problem("camera: " + std::get<std::string>(*outcome));
  }
}

runtime::Awaitable<void> move_camera(CameraCall call) {
  RunningCamera::Move move;
  // Serves only as an identity to compare with later; it is not dereferenced, since the camera may
  // be gone by then.
  const RunningCamera* moving = nullptr;
  {
    auto [lock, slot] = call.lock();
    if (!slot.running) co_return;
    // Fetched under the lock but run without it, because the move can block while the new camera
    // opens.
    move = slot.running->mover();
    moving = slot.running.get();
  }
  if (!move) co_return;
  auto running = runtime::run_blocking(call.blocking, std::move(move));
  auto moved = co_await std::move(running);
  std::optional<std::string> error;
  if (!moved) {
    error = "camera thread: " + moved.error().text;
  } else if (!*moved) {
    error = moved->error();
  }
  if (!error) co_return;
  // The chosen camera cannot be started: the camera goes off, as a failed start leaves it, and
  // the person is told why.
  std::unique_ptr<RunningCamera> camera;
  std::shared_ptr<livekit::Room> room;
  {
    auto [lock, slot] = call.lock();
    if (slot.running.get() != moving) co_return;  // turned off (or another) meanwhile
    // Taken out under the same lock as the check, so that no other task can find this camera in
    // the slot and unpublish it a second time.
    camera = std::move(slot.running);
    room = slot.room;
  }
  camera_log()->warn("the chosen camera cannot be started: {}", *error);
  auto unpublishing = unpublish_camera_track(call, std::move(camera), room);
  co_await std::move(unpublishing);
  call.changed(false);
  call.problem("camera: " + *error);
}

runtime::Awaitable<void> unpublish_camera_track(CameraCall call,
                                                std::unique_ptr<RunningCamera> camera,
                                                std::shared_ptr<livekit::Room> room) {
  if (!camera) co_return;
  std::shared_ptr<RunningCamera> shared(std::move(camera));
  // The capture ends before the track is withdrawn. A null room means there is nothing to
  // unpublish, but the capture is stopped all the same.
  auto stopping = runtime::run_blocking(call.blocking, [shared] { shared->stop_blocking(); });
  (void)co_await std::move(stopping);
  if (room) {
    std::string sid = shared->track_sid();
    auto unpublishing = room->local_participant().unpublish_track(std::move(sid));
    auto unpublished = co_await std::move(unpublishing);
    if (!unpublished) {
      camera_log()->warn("unpublish camera track: {}", unpublished.error().message);
    }
  }
}

}  // namespace orvix_core::camera
