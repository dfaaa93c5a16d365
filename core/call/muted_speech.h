// Speech into the microphone while the user has it off, so that the desktop can say "You're
// muted". The capture thread's voice detector (brenthal) rates each 10 ms frame; a
// `MutedSpeechWatch` turns a run of voiced frames into one `MutedSpeech` report, at most once a
// second. Nothing of the audio is kept, and nothing but the report leaves the capture thread:
// the muted microphone sends silence to the room.
//
//   auto watch = std::make_shared<MutedSpeechWatch>([events] { events.send(MutedSpeech{}); });
//   set_current_muted_speech_watch(watch, true);    // the call's microphone went off
//   set_current_muted_speech_watch(watch, false);   // on again, or the call is over
//
// The slot is process-wide, like the microphone sink (mic_sink.h): the capture thread rates
// frames only while it holds a watch. Threads: the slot is set from any thread; `frame` runs on the
// capture thread under the slot's lock, which that thread only tries (it skips its frame when the
// lock is busy). Lock order: the slot's lock, then the event channel's.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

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

  // One frame's speech probability (0 to 1), rated at `now`.
  void frame(float probability, Clock::time_point now);
  // Forgets a run under way (the microphone was on meanwhile).
  void reset() { voiced_ = 0; }

 private:
  std::function<void()> report_;
  int voiced_ = 0;
  std::optional<Clock::time_point> last_report_;
};

// With `on`, `watch` receives the rated frames of the capture hook from now on (the previous one
// is released); without, clears the slot only when it holds this very `watch`.
void set_current_muted_speech_watch(const std::shared_ptr<MutedSpeechWatch>& watch, bool on);

// The capture thread's voice callback: hands the probability to the current watch.
void on_capture_voice(float probability);

}  // namespace orvix_core::call
