#include "core/recorded/recording_transcription.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "core/models/models_folder.h"

namespace orvix_core::recorded {
namespace {

// Guards no data: whoever holds it transcribes a recording.
std::mutex& transcription_slot() {
  static std::mutex slot;
  return slot;
}

}  // namespace

void RecordedChannel::send(RecordedEvent event) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    events_.push_back(std::move(event));
  }
  ready_.notify_all();
}

void RecordedChannel::close_sender() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  ready_.notify_all();
}

std::optional<RecordedEvent> RecordedChannel::receive() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [&] { return !events_.empty() || closed_; });
  if (events_.empty()) return std::nullopt;
  auto event = std::move(events_.front());
  events_.pop_front();
  return event;
}

std::optional<RecordedEvent> RecordedChannel::try_receive() {
  std::lock_guard lock(mutex_);
  if (events_.empty()) return std::nullopt;
  auto event = std::move(events_.front());
  events_.pop_front();
  return event;
}

bool RecordedChannel::closed() const {
  std::lock_guard lock(mutex_);
  return closed_ && events_.empty();
}

void run_recording_transcription(const RecordingTranscriptionRequest& request,
                                 RecordedChannel& events, const std::atomic<bool>& cancel,
                                 const OpenModels& open_models, std::chrono::milliseconds poll) {
  std::unique_lock slot(transcription_slot(), std::defer_lock);
  while (true) {
    if (cancel.load()) return;  // given up before its turn: no message
    if (slot.try_lock()) break;
    std::this_thread::sleep_for(poll);
  }
  RecordedEvent result = Transcribed{};
  if (!request.files.empty()) {
    result = Failed{"recordings are transcribed on a Mac"};
  } else {
    const auto model = models::final_path(request.model, request.models_dir);
    const auto voice_activity = request.models_dir / kVoiceActivityFile;
    if (auto opened = open_models(model, voice_activity, request.language); !opened) {
      result = Failed{opened.error()};
    }
  }
  events.send(std::move(result));
}

RecordingTranscription spawn_recording_transcription(RecordingTranscriptionRequest request,
                                                     OpenModels open_models) {
  RecordingTranscription job{std::make_shared<RecordedChannel>(),
                             std::make_shared<std::atomic<bool>>(false)};
  try {
    std::thread([request = std::move(request), open_models = std::move(open_models),
                 events = job.events, cancel = job.cancel] {
      pthread_setname_np(pthread_self(), "stt-recorded");
      run_recording_transcription(request, *events, *cancel, open_models);
      events->close_sender();
    }).detach();
  } catch (const std::system_error&) {
    std::fputs("recording transcription thread\n", stderr);
    std::abort();
  }
  return job;
}

}  // namespace orvix_core::recorded
