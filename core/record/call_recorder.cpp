#include "core/record/call_recorder.h"

#include <pthread.h>

#include <string>
#include <string_view>
#include <thread>

#include "core/record/record_log.h"

namespace orvix_core::record {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kTick{10};
// Written at most this much at a time, so that a late recorder catches up in steps.
constexpr std::size_t kMaxStep = kRecordingRate / 10;

std::uint64_t samples_in(Clock::duration elapsed) {
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
  return us <= 0 ? 0 : static_cast<std::uint64_t>(us) * kRecordingRate / 1'000'000;
}

// The position of `t` on the recording's clock (negative before its start).
std::int64_t position_of(Clock::time_point t, Clock::time_point start) {
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(t - start).count();
  return us * kRecordingRate / 1'000'000;
}

std::int64_t ms_of(std::int64_t samples) { return samples * 1000 / kRecordingRate; }

// What a voice's queue lost to a chunk, for the log: a voice that reaches the file thinned
// shows whether its sender ran ahead or the recorder fell behind.
void log_loss(const std::string& voice, const VoiceMix::Loss& loss) {
  const std::string_view who = voice.empty() ? std::string_view("the microphone") : voice;
  if (loss.ahead_by > 0) {
    record_log()->debug("recording: voice {} was {} ms ahead of its time and moved back, {} ms "
                        "queued made way", who, ms_of(loss.ahead_by),
                        ms_of(static_cast<std::int64_t>(loss.made_way)));
  }
  if (loss.cut > 0) {
    record_log()->debug("recording: voice {} queued {} ms ahead of the recording, its oldest {} ms "
                        "dropped", who, ms_of(loss.reach),
                        ms_of(static_cast<std::int64_t>(loss.cut)));
  }
}

// Every chunk queued, each at the time it was heard (now for one without a time).
void take_queued(voices::TapQueue& queue, VoiceMix& mix, Clock::time_point start,
                 Clock::time_point now) {
  while (auto chunk = queue.try_receive()) {
    const std::string voice = chunk->speaker.value_or("");
    log_loss(voice, mix.add(voice, chunk->samples, position_of(chunk->heard.value_or(now), start)));
  }
}

std::expected<void, std::string> write_until(RecordingOutput& output, std::uint64_t due) {
  while (output.samples() < due) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(due - output.samples(), kMaxStep));
    if (auto written = output.advance(n); !written) return written;
  }
  return {};
}

RecorderResult record(RecordingOutput& output, voices::TapQueue& queue,
                      const std::atomic<bool>& stop, const RecorderClock& clock) {
  pthread_setname_np(pthread_self(), "orvix-recorder");
  const Clock::time_point start = clock.now();
  std::optional<std::string> failure;
  // The screen's pictures are timed on the voices' clock, from this thread's start.
  if (auto begun = output.begin(start); !begun) failure = begun.error();
  while (!failure && !stop.load()) {
    const Clock::time_point now = clock.now();
    take_queued(queue, output.mix(), start, now);
    const auto elapsed = now - start;
    if (elapsed > kRecorderDelay) {
      if (auto written = write_until(output, samples_in(elapsed - kRecorderDelay)); !written) {
        failure = written.error();
        break;
      }
    }
    clock.sleep(kTick);
  }
  if (!failure) {
    const Clock::time_point now = clock.now();
    take_queued(queue, output.mix(), start, now);
    if (auto written = write_until(output, samples_in(now - start)); !written) {
      failure = written.error();
    }
  }
  return output.finish(std::move(failure));
}

}  // namespace

Recorder start_call_recorder(std::unique_ptr<RecordingOutput> output,
                             std::shared_ptr<voices::TapQueue> queue, std::shared_ptr<void> keep,
                             std::shared_ptr<std::atomic<bool>> stop, RecorderClock clock) {
  if (!clock.now) clock.now = [] { return Clock::now(); };
  if (!clock.sleep) clock.sleep = [](Clock::duration d) { std::this_thread::sleep_for(d); };
  std::packaged_task<RecorderResult()> task(
      [output = std::move(output), queue = std::move(queue), keep = std::move(keep),
       stop = std::move(stop), clock = std::move(clock)]() mutable {
        RecorderResult result = record(*output, *queue, *stop, clock);
        output.reset();
        keep.reset();
        return result;
      });
  Recorder recorder;
  recorder.result = task.get_future();
  recorder.thread = std::thread(std::move(task));
  return recorder;
}

}  // namespace orvix_core::record
