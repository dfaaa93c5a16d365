/*
 * Stands in for a sound card by pulling 10 ms of playout audio per tick and discarding it. Control
 * calls change flags under the mutex and post timer work to the device's task queue, so the timer
 * handle is touched there alone. Init and StartPlayout work in either order: the playing flag
 * outlives a missing queue, and whichever call comes second starts the timer.
 */
#include "brenthal/src/audio/synthetic_audio_device.h"

#include "api/units/time_delta.h"
#include "modules/audio_device/include/audio_device_defines.h"

namespace brenthal {

SyntheticAudioDevice::SyntheticAudioDevice(webrtc::TaskQueueFactory& task_queue_factory)
    : task_queue_factory_(task_queue_factory) {}

// Posted tasks capture a bare `this`, so the queue has to be gone before the members are
// destroyed.
SyntheticAudioDevice::~SyntheticAudioDevice() { Terminate(); }

int32_t SyntheticAudioDevice::ActiveAudioLayer(AudioLayer* layer) const {
  *layer = kDummyAudio;
  return 0;
}

int32_t SyntheticAudioDevice::RegisterAudioCallback(webrtc::AudioTransport* callback) {
  std::lock_guard lock(mutex_);
  audio_callback_ = callback;
  return 0;
}

int32_t SyntheticAudioDevice::Init() {
  std::lock_guard lock(mutex_);
  if (initialized_) return 0;
  task_queue_ = task_queue_factory_.CreateTaskQueue("SyntheticAudioDevice",
                                                    webrtc::TaskQueueFactory::Priority::NORMAL);
  initialized_ = true;
  if (playing_) task_queue_->PostTask([this] { start_tick(); });
  return 0;
}

void SyntheticAudioDevice::start_tick() {
  // Init and repeated StartPlayout calls can each post this task; a second Start would overwrite
  // the handle and leave the first timer running with nothing to stop it.
  if (playout_tick_handle_.Running()) return;
  playout_tick_handle_ = webrtc::RepeatingTaskHandle::Start(
      webrtc::TaskQueueBase::Current(), [this] { return playout_tick(); },
      webrtc::TaskQueueBase::DelayPrecision::kLow);
}

int32_t SyntheticAudioDevice::Terminate() {
  stop_tick();
  return 0;
}

void SyntheticAudioDevice::stop_tick() {
  std::unique_ptr<webrtc::TaskQueueBase, webrtc::TaskQueueDeleter> queue;
  {
    std::lock_guard lock(mutex_);
    if (!initialized_) return;
    initialized_ = false;
    // Leaves `task_queue_` null under the lock, so a later StartPlayout only records its flag,
    // which the next Init acts on.
    queue = std::move(task_queue_);
  }
  // Stopping the handle must happen on its queue; deleting the queue runs no further task and
  // waits for a tick in progress.
  queue->PostTask([this] { playout_tick_handle_.Stop(); });
  queue.reset();
}

bool SyntheticAudioDevice::Initialized() const {
  std::lock_guard lock(mutex_);
  return initialized_;
}

int32_t SyntheticAudioDevice::StartPlayout() {
  std::lock_guard lock(mutex_);
  playing_ = true;
  if (task_queue_) task_queue_->PostTask([this] { start_tick(); });
  return 0;
}

int32_t SyntheticAudioDevice::StopPlayout() {
  std::lock_guard lock(mutex_);
  // Cleared before the stop task is posted, so a tick that runs ahead of it pulls nothing.
  playing_ = false;
  // The timer goes with the playout, so the thread sleeps between calls.
  if (task_queue_) task_queue_->PostTask([this] { playout_tick_handle_.Stop(); });
  return 0;
}

bool SyntheticAudioDevice::Playing() const {
  std::lock_guard lock(mutex_);
  return playing_;
}

int32_t SyntheticAudioDevice::StereoPlayoutIsAvailable(bool* available) const {
  *available = true;
  return 0;
}

int32_t SyntheticAudioDevice::StereoRecording(bool* enabled) const {
  *enabled = true;
  return 0;
}

uint64_t SyntheticAudioDevice::pulls() const {
  std::lock_guard lock(mutex_);
  return pulls_;
}

webrtc::TimeDelta SyntheticAudioDevice::playout_tick() {
  // audio thread: no allocation, no lock the UI can hold, no logging above trace.
  std::lock_guard lock(mutex_);
  if (playing_ && audio_callback_) {
    size_t samples_out = 0;
    int64_t elapsed_ms = -1;
    int64_t ntp_ms = -1;
    // The lock is held throughout the pull, so RegisterAudioCallback returns only once the old
    // callback is out of use. A stereo frame is 2 × 2 = 4 bytes, and 480 of them fill the
    // 960-sample buffer.
    audio_callback_->NeedMorePlayData(kFramesPer10Ms, kChannels * sizeof(int16_t), kChannels, 48000,
                                      playout_buffer_.data(), samples_out, &elapsed_ms, &ntp_ms);
    ++pulls_;
  }
  return webrtc::TimeDelta::Millis(10);
}

}  // namespace brenthal
