// The recorder of a call: a thread that takes the call's voices from its queue, lines them up
// on the recording's clock by the times they were heard (voice_mix.h) and writes them
// (recording_output.h) until the stop flag is raised. The thread's start is the recording's
// time 0, for the voices and the screen's pictures alike.
//
//   auto output = RecordingOutput::open(plan);
//   Recorder recorder = start_call_recorder(std::move(*output), queue, keep, stop);
//   RecordingHandle handle(plan.path, stop, std::move(recorder));
//
// The recording lasts as long as the recorder ran: a voice that is silent, muted or not there
// is silence. Voices are written `kRecorderDelay` behind the clock, so that a chunk that comes
// a little late still finds its place; one that comes later than that loses what was already
// written. `keep` (the queue's subscription) is released on the recorder's thread when it ends.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "core/record/recording_handle.h"
#include "core/record/recording_output.h"
#include "core/voices/tap_queue.h"

namespace orvix_core::record {

inline constexpr std::chrono::milliseconds kRecorderDelay{200};

// The recorder's time: the clock that times the recording and the chunks stamped without a
// time, and its wait between rounds. Empty: the steady clock and a real sleep (tests pass a
// virtual clock whose waits move it on). Both are called on the recorder's thread only.
struct RecorderClock {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::steady_clock::duration)> sleep;
};

[[nodiscard]] Recorder start_call_recorder(std::unique_ptr<RecordingOutput> output,
                                           std::shared_ptr<voices::TapQueue> queue,
                                           std::shared_ptr<void> keep,
                                           std::shared_ptr<std::atomic<bool>> stop,
                                           RecorderClock clock = {});

}  // namespace orvix_core::record
