/*
 * Winds down a call whose parts were already taken out of the engine state. `close_call` ends the
 * screen share, then runs two branches side by side: the recording is finished in a spawned task
 * while the transcript, the deliveries, the traffic sample and the room are dealt with in order.
 * Both branches meet before the leave is logged, and the camera stops last.
 * `leave_room_with_timeout` puts a limit on such leave work and then on the engine's remaining
 * tasks. Problems on the way are logged and the leave goes on.
 */
#include "core/call/leave.h"
#include "core/call/shielded.h"

#include "core/call/announcements.h"
#include "core/call/call_log.h"
#include "core/call/deadline.h"
#include "core/call/traffic_sampling.h"

namespace orvix_core::call {
namespace {

// Yields a value only so that `with_deadline` has something to return: an outcome without one
// means the deadline passed.
runtime::Awaitable<bool> finish_transcript_and_deliveries(Context context,
                                                          std::shared_ptr<RunningTranscriber> t,
                                                          std::vector<Completion> deliveries) {
  if (t) {
    // The lambda shares ownership of the transcriber, which keeps it alive on the blocking pool
    // while this coroutine waits.
    auto finish = [t] { t->finish_blocking(); };
    (void)co_await runtime::run_blocking(context->blocking, std::move(finish));
    context->events.send(event::TranscriptStopped{std::nullopt, t->generation(), false});
  }
  for (const auto& delivery : deliveries) co_await delivery.wait();
  co_return true;
}

// The quiet form: a failure is only logged, nothing is sent.
runtime::Awaitable<void> finish_recording_quietly(Context context,
                                                  std::shared_ptr<RunningRecording> recording) {
  auto finishing = finish_recording(context, std::move(recording));
  auto outcome = co_await std::move(finishing);
  if (auto* failed = std::get_if<event::RecordingFailed>(&outcome)) {
    call_log()->warn("recording: {}", failed->message);
  }
}

// Turns a task without a result into one that yields true, so that the caller can tell finished
// from timed out.
runtime::Awaitable<bool> wait_for_leave(runtime::Awaitable<void> leave_tasks) {
  co_await std::move(leave_tasks);
  co_return true;
}

}  // namespace

runtime::Awaitable<void> send_final_traffic(Context context, std::shared_ptr<livekit::Room> room,
                                            std::uint64_t generation) {
  auto sampling = sample_call_traffic(std::move(context), std::move(room), generation);
  co_await std::move(sampling);
}

runtime::Awaitable<void> close_call(Context context, TakenCall taken,
                                    std::optional<Completion> traffic) {
  auto& clock = *context->clock;
  const auto start = clock.now();
  // Unpublishing needs the room still open, so it comes first. The lambda holds its own copy of
  // the track's sid and doesn't depend on the screen share object.
  if (taken.screen_share && taken.room) {
    auto track_sid = taken.screen_share->track_sid();
    auto unpublishing = shielded(taken.room, [track_sid](livekit::Room& r) {
      return r.local_participant().unpublish_track(track_sid);
    });
    auto unpublished = co_await std::move(unpublishing);
    if (!unpublished) call_log()->warn("screen share: {}", unpublished.error().message);
  }
  taken.screen_share.reset();

  // Branch B runs beside branch A on the engine runtime.
  std::optional<Completion> recording_done;
  // Started before the transcript wait, so a slow recording and a slow delivery overlap instead of
  // adding up.
  if (taken.recording) {
    recording_done = spawn_with_completion(
        context->tasks, finish_recording_quietly(context, std::shared_ptr<RunningRecording>(
                                                              std::move(taken.recording))));
  }

  // Branch A. Arguments go through named locals: g++ 12 mishandles temporaries inside
  // co_await expressions.
  std::shared_ptr<RunningTranscriber> transcriber(std::move(taken.transcriber));
  auto delivery = finish_transcript_and_deliveries(context, std::move(transcriber),
                                                   std::move(taken.deliveries));
  // Counted from here, not from `start`: if unpublishing took 1 s, the delivery still gets its
  // full 2 s.
  const auto delivery_deadline = clock.now() + kFinalDeliveryDeadline;
  auto outcome = co_await with_deadline(clock, delivery_deadline, std::move(delivery));
  const bool delivered = outcome.has_value();
  if (!delivered) call_log()->warn("final transcript delivery timed out; closing the call");
  // Must come before the room is closed, because the sample takes its figures from that room.
  if (traffic) co_await traffic->wait();
  if (taken.room) {
    auto closing = shielded(taken.room, [](livekit::Room& r) { return r.close(); });
    co_await std::move(closing);
  }
  taken.audio.reset();  // the device goes with its call

  // The logged time therefore includes the recording, but not the camera stop below.
  if (recording_done) co_await recording_done->wait();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start);
  call_log()->info("left the room took={}ms", took.count());

  if (taken.camera) {
    auto camera = std::shared_ptr<RunningCamera>(std::move(taken.camera));
    auto stop = [camera] { camera->stop_blocking(); };
    (void)co_await runtime::run_blocking(context->blocking, std::move(stop));
  }
}

runtime::Awaitable<bool> leave_room_with_timeout(runtime::Awaitable<void> leave_tasks,
                                                 runtime::TaskSet tasks,
                                                 runtime::SteadyClock& clock) {
  const auto deadline = clock.now() + kLeaveDeadline;
  auto waiting = wait_for_leave(std::move(leave_tasks));
  auto left = co_await with_deadline(clock, deadline, std::move(waiting));
  if (!left) call_log()->warn("leaving the room timed out");
  tasks.close();
  // Taken after the first wait has ended, so the two limits add up: 3 s and then 2 s, about 5 s at
  // worst. The result depends on the task set alone and can be true even when the leave tasks
  // timed out.
  const auto last_deadline = clock.now() + kTaskEndDeadline;
  const bool empty = co_await tasks.wait_until_empty_until(clock, last_deadline);
  if (!empty) call_log()->warn("engine tasks did not end in time; leaving them behind");
  co_return empty;
}

}  // namespace orvix_core::call
