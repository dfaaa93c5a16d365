// The handle of one local recording: its file, the stop flag its recorder watches, and the
// recorder's thread until it is stopped.
//
//   RecordingHandle handle(path, std::make_shared<std::atomic<bool>>(false), std::move(thread));
//   auto saved = stop_recording(handle);   // blocks until the recorder has written its file
//
// `stop_recording` blocks: the engine runs it on its blocking pool. One thread at a time uses a
// handle.
#pragma once

#include <atomic>
#include <expected>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/record/running_recording.h"

namespace orvix_core::record {

using RecorderResult = std::expected<SavedRecording, std::string>;

// A running recorder: its thread and the result it leaves.
struct Recorder {
  std::thread thread;
  std::future<RecorderResult> result;
};

class RecordingHandle {
 public:
  RecordingHandle(std::filesystem::path path, std::shared_ptr<std::atomic<bool>> stop,
                  std::optional<Recorder> recorder);
  // Stops a recorder still attached; a failure is logged ("recording: {}").
  ~RecordingHandle();
  // The moved-from handle is left empty: no recorder, a stop flag of its own.
  RecordingHandle(RecordingHandle&& other) noexcept;
  RecordingHandle& operator=(RecordingHandle&&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  void raise_stop() { stop_->store(true); }

 private:
  friend RecorderResult stop_recording(RecordingHandle& handle);

  std::filesystem::path path_;
  std::shared_ptr<std::atomic<bool>> stop_;
  std::optional<Recorder> recorder_;
};

// Raises the stop flag, waits for the recorder and gives its file: "already stopped" without
// a recorder, "the recording thread panicked" when it ended abnormally, or its own error.
// Logs "recording saved" with path, seconds and bytes.
[[nodiscard]] RecorderResult stop_recording(RecordingHandle& handle);

// The engine's view of a recording handle (`EngineState::recording`).
class HandleRecording final : public RunningRecording {
 public:
  explicit HandleRecording(RecordingHandle handle) : handle_(std::move(handle)) {}
  std::string path() const override { return handle_.path().string(); }
  void raise_stop() override { handle_.raise_stop(); }
  std::expected<SavedRecording, std::string> stop_blocking() override {
    return stop_recording(handle_);
  }

 private:
  RecordingHandle handle_;
};

}  // namespace orvix_core::record
