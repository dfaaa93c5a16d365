// Tasks one thread posts to libwebrtc's task queues during one stretch of its work, run by that
// thread itself when the stretch ends.
//
// The microphone thread hands libwebrtc each read of the sound server (20 ms: two 10 ms frames)
// frame by frame, and libwebrtc posts every frame to the audio encoder's task queue: two
// wake-ups of the encoder thread per Opus packet, the first only to buffer a frame, and a
// switch of the microphone thread's processor for each wake-up. Inside a TaskBatch, the tasks
// the thread posts (without delay) to the queues of a batching factory are held, and when the
// batch ends the thread runs them, in the order they were posted, each with its queue current
// and none of that queue's other tasks running meanwhile. The encoder thread is not woken at
// all, and the packet leaves sooner: Opus encodes on the second frame, which the batch ends
// with.
//
// Queues of a batching factory are libwebrtc's own queues (the inner factory's) in every other
// respect: their other tasks run on the inner queue's thread, one at a time, with the batching
// queue current; delayed tasks and tasks posted outside a batch go straight on. Deleting a queue
// waits for a batch that runs its tasks, and drops the tasks a batch still holds for it (as
// libwebrtc drops a deleted queue's pending tasks).

#pragma once

#include <memory>

#include "api/task_queue/task_queue_factory.h"

namespace brenthal {

// Lives on the stack of the thread whose posts it merges; ends (and posts) on that thread. A
// batch opened inside another does nothing of its own: the outer one posts.
class TaskBatch {
 public:
  TaskBatch();
  ~TaskBatch();
  TaskBatch(const TaskBatch&) = delete;
  TaskBatch& operator=(const TaskBatch&) = delete;

  // Whether a batch is open on the calling thread.
  [[nodiscard]] static bool open_here();

 private:
  const bool outermost_;
};

// A factory whose queues merge the posts of a TaskBatch; they run on queues of `inner`.
[[nodiscard]] std::unique_ptr<webrtc::TaskQueueFactory> make_batching_task_queue_factory(
    std::unique_ptr<webrtc::TaskQueueFactory> inner);

}  // namespace brenthal
