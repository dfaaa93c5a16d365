// A call's on-device transcription that runs: what the engine keeps of it while the call lasts
// and ends it with. Built by the transcription's start (the feed thread that moves the call's
// voices into a speech session).
#pragma once

#include <cstdint>

namespace orvix_core::voices {

class RunningTranscriber {
 public:
  virtual ~RunningTranscriber() = default;
  [[nodiscard]] virtual std::uint64_t generation() const = 0;
  // Closes the audio input so that the transcription sees its end; returns at once. Closing
  // twice changes nothing.
  virtual void close_input() = 0;
  // Finishes the speech recognition; its last lines are delivered as usual. Blocks: runs on
  // the blocking pool.
  virtual void finish_blocking() = 0;
};

}  // namespace orvix_core::voices
