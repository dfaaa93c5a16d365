// Sound to the computer's speakers through PulseAudio: 48 kHz stereo 16-bit samples, written
// by one thread that the writes pace (a write returns once PulseAudio has room for it).
//
//   auto output = open_pcm_output("Recording");
//   (*output)->write(samples);    // blocks for at most about a tenth of a second
//   (*output)->drop();            // what is queued is thrown away (a pause or a seek)
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>

namespace orvix_linux::sound {

class PcmOutput {
 public:
  virtual ~PcmOutput() = default;
  // False when the sound server refused the samples; the output is then unusable.
  [[nodiscard]] virtual bool write(std::span<const std::int16_t> interleaved) = 0;
  virtual void drop() = 0;
};

// A playback stream named `what` (the sound server's list shows it); the server's words when
// it cannot be opened.
[[nodiscard]] std::expected<std::unique_ptr<PcmOutput>, std::string> open_pcm_output(
    const std::string& what);

}  // namespace orvix_linux::sound
