// An audio device without hardware: while playout runs it pulls 10 ms of mixed remote audio
// from libwebrtc every 10 ms and throws it away, as a sound card would; it never records. Its
// 10 ms timer runs only between StartPlayout and StopPlayout: between calls it never wakes.
//
// Keeps libwebrtc's playout path (and with it remote audio reaching audio sinks) running when
// no speaker is in use. Reference counted; control calls come from the worker thread through
// the audio device proxy, the pull runs on the task queue "SyntheticAudioDevice", which alone
// starts and stops the timer. One lock guards the flags, the callback and each whole pull. Bridge-internal (libwebrtc header).

#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

#include "api/task_queue/task_queue_base.h"
#include "api/task_queue/task_queue_factory.h"
#include "modules/audio_device/include/audio_device_default.h"
#include "rtc_base/task_utils/repeating_task.h"

namespace brenthal {

class SyntheticAudioDevice
    : public webrtc::webrtc_impl::AudioDeviceModuleDefault<webrtc::AudioDeviceModule> {
 public:
  static constexpr size_t kFramesPer10Ms = 480;  // 48 kHz
  static constexpr size_t kChannels = 2;

  // `task_queue_factory` must outlive the device.
  explicit SyntheticAudioDevice(webrtc::TaskQueueFactory& task_queue_factory);
  ~SyntheticAudioDevice() override;

  int32_t ActiveAudioLayer(AudioLayer* layer) const override;
  int32_t RegisterAudioCallback(webrtc::AudioTransport* callback) override;
  int32_t Init() override;
  int32_t Terminate() override;
  bool Initialized() const override;
  int32_t StartPlayout() override;
  int32_t StopPlayout() override;
  bool Playing() const override;
  bool PlayoutIsInitialized() const override { return false; }
  bool RecordingIsInitialized() const override { return false; }
  bool Recording() const override { return false; }
  bool SpeakerIsInitialized() const override { return false; }
  bool MicrophoneIsInitialized() const override { return false; }
  bool BuiltInAECIsAvailable() const override { return false; }
  bool BuiltInAGCIsAvailable() const override { return false; }
  bool BuiltInNSIsAvailable() const override { return false; }
  int32_t StereoPlayoutIsAvailable(bool* available) const override;
  int32_t StereoRecording(bool* enabled) const override;
  int32_t PlayoutDelay(uint16_t*) const override { return 0; }

  // Pulls made so far (for tests and diagnostics).
  [[nodiscard]] uint64_t pulls() const;

 private:
  // Task queue "SyntheticAudioDevice": one pull when playing; returns the delay to the next.
  webrtc::TimeDelta playout_tick();
  // Task queue: starts the 10 ms tick unless it runs.
  void start_tick();
  // Ends the tick; the queue is destroyed outside the lock (its last tick may be waiting on it).
  void stop_tick();

  webrtc::TaskQueueFactory& task_queue_factory_;
  mutable std::mutex mutex_;
  std::array<int16_t, kFramesPer10Ms * kChannels> playout_buffer_{};  // guarded by mutex_
  std::unique_ptr<webrtc::TaskQueueBase, webrtc::TaskQueueDeleter> task_queue_;
  webrtc::RepeatingTaskHandle playout_tick_handle_;  // used on task_queue_ only
  webrtc::AudioTransport* audio_callback_ = nullptr;  // guarded by mutex_
  bool playing_ = false;                              // guarded by mutex_
  bool initialized_ = false;                          // guarded by mutex_
  uint64_t pulls_ = 0;                                // guarded by mutex_
};

}  // namespace brenthal
