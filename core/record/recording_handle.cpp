/*
 * Ends a recording at most once, whether by an explicit stop or by the handle's destruction. Both
 * go through the same function, which raises the flag, takes the recorder out of the handle, joins
 * its thread and passes on its result.
 */
#include "core/record/recording_handle.h"

#include <utility>

#include "core/record/record_log.h"

namespace orvix_core::record {

RecordingHandle::RecordingHandle(std::filesystem::path path,
                                 std::shared_ptr<std::atomic<bool>> stop,
                                 std::optional<Recorder> recorder)
    : path_(std::move(path)), stop_(std::move(stop)), recorder_(std::move(recorder)) {
  // The flag is dereferenced without a check elsewhere, so it must not be null.
  if (!stop_) stop_ = std::make_shared<std::atomic<bool>>(false);
}

// A moved-from optional stays engaged, so exchange empties it; otherwise the old handle's
// destructor would try to stop a recorder it no longer owns.
RecordingHandle::RecordingHandle(RecordingHandle&& other) noexcept
    : path_(std::move(other.path_)),
      stop_(std::move(other.stop_)),
      recorder_(std::exchange(other.recorder_, std::nullopt)) {
  other.stop_ = std::make_shared<std::atomic<bool>>(false);
}

RecordingHandle::~RecordingHandle() {
  if (!recorder_) return;
  auto stopped = stop_recording(*this);
  if (!stopped) record_log()->warn("recording: {}", stopped.error());
}

RecorderResult stop_recording(RecordingHandle& handle) {
  handle.stop_->store(true);
  if (!handle.recorder_) return std::unexpected(std::string("already stopped"));
  // Taken out before waiting, so a second call reports "already stopped" even if this one fails.
  Recorder recorder = std::move(*handle.recorder_);
  handle.recorder_.reset();
  if (recorder.thread.joinable()) recorder.thread.join();
  RecorderResult result;
  try {
    result = recorder.result.get();
  } catch (...) {
    return std::unexpected(std::string("the recording thread panicked"));
  }
  if (result) {
    record_log()->info("recording saved path={} secs={} bytes={}", result->path, result->seconds,
                       result->bytes);
  }
  return result;
}

}  // namespace orvix_core::record
