// A local recording running in a call, as the engine keeps it (`EngineState::recording`) and
// as leaving ends it, and the file it leaves.
//
// Ownership: owned by the engine state while the call runs and by the stop or leave task
// after the take; `stop_blocking` is called at most once.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace orvix_core::record {

// A saved recording file: path, whole seconds, bytes.
struct SavedRecording {
  std::string path;
  std::uint64_t seconds = 0;
  std::uint64_t bytes = 0;
  friend bool operator==(const SavedRecording&, const SavedRecording&) = default;
};

class RunningRecording {
 public:
  virtual ~RunningRecording() = default;
  // The file being written.
  [[nodiscard]] virtual std::string path() const = 0;
  // Raises the stop flag; returns at once.
  virtual void raise_stop() = 0;
  // Stops the recording and waits for its thread. Blocks: runs on the blocking pool.
  [[nodiscard]] virtual std::expected<SavedRecording, std::string> stop_blocking() = 0;
};

}  // namespace orvix_core::record
