// Speech into the microphone while the user has it off, so that the desktop can say "You're
// muted". The capture thread's voice detector (brenthal) rates each 10 ms frame; a
// `MutedSpeechWatch` turns a run of voiced frames into one `MutedSpeech` report, at most once a
// second. Nothing of the audio is kept, and nothing but the report leaves the capture thread:
// the muted microphone sends silence to the room.
//
//   auto watch = std::make_shared<MutedSpeechWatch>([events] { events.send(MutedSpeech{}); });
//   set_current_muted_speech_watch(switches, watch, true);    // the call's microphone went off
//   set_current_muted_speech_watch(switches, watch, false);   // on again, or the call is over
//
// The watch is the microphone path's voice listener (brenthal's capture_switches.h), shared like
// the microphone sink (mic_sink.h): the capture thread rates frames only while there is one.
// Threads: the listener is set from any thread; `frame` runs on the capture thread under the
// watch's lock, which that thread only tries (it skips its frame when the lock is busy). Lock
// order: the watch's lock, then the event channel's.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace brenthal {
class CaptureSwitches;
}

namespace orvix_core::call {

// A frame at least this likely to be speech counts as voiced.
inline constexpr float kVoicedProbability = 0.9f;
// Net voiced frames (voiced ones count up, others down) that make a report: 100 ms of speech.
inline constexpr int kVoicedFramesToReport = 10;
inline constexpr std::chrono::milliseconds kMutedSpeechReportGap{1000};

class MutedSpeechWatch {
 public:
  using Clock = std::chrono::steady_clock;

  // `report` runs on the capture thread, at most once per `kMutedSpeechReportGap`.
  explicit MutedSpeechWatch(std::function<void()> report) : report_(std::move(report)) {}

  // One frame's speech probability (0 to 1), rated at `now`; skipped while `reset` runs.
  void frame(float probability, Clock::time_point now);
  // Forgets a run under way (the microphone was on meanwhile).
  void reset();

 private:
  std::function<void()> report_;
  std::mutex mutex_;
  int voiced_ = 0;                                // guarded by mutex_
  std::optional<Clock::time_point> last_report_;  // guarded by mutex_
};

// With `on`, `watch` receives the rated frames of the capture thread from now on (the previous
// one is released); without, clears the listener only when it is this very `watch`.
void set_current_muted_speech_watch(brenthal::CaptureSwitches& switches,
                                    const std::shared_ptr<MutedSpeechWatch>& watch, bool on);

}  // namespace orvix_core::call
