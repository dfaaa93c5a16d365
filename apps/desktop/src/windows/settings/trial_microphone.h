// The voice trial's live source: this computer's default microphone through PulseAudio (or
// PipeWire's PulseAudio server), recorded as mono 32-bit floats at 48 kHz in 10 ms runs.
//
//   auto started = start_trial_microphone(runs, stop);   // on the trial's thread
//
// The recording runs on a thread of its own ("trial-mic") that ends when `stop` is set, the
// trial closes its receiving side, or the sound server goes; it then closes the sending side
// and lets the microphone go.
#pragma once

#include <atomic>
#include <expected>
#include <memory>
#include <string>

#include "apps/desktop/src/windows/settings/trial_audio.h"

namespace orvix_desktop::settings {

// Opens the microphone and starts the recording thread; an error names what failed
// ("cannot open the microphone: ...").
[[nodiscard]] std::expected<void, std::string> start_trial_microphone(
    std::shared_ptr<SampleRunChannel> runs, std::shared_ptr<const std::atomic<bool>> stop);

}  // namespace orvix_desktop::settings
