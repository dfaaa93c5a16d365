// The platform audio device on Linux: microphone and speakers through PulseAudio (PipeWire
// serves the same protocol), as a libwebrtc audio device module.
//
// Capture and playout each run on a thread of their own ("orvix-capture", "orvix-playout") in
// 10 ms frames of 48 kHz 16-bit audio. Devices are the server's default or one chosen by index
// from the lists read at Init. Control calls come from libwebrtc's worker thread (through the
// audio device proxy). Bridge-internal.

#pragma once

#include <memory>

#include "api/scoped_refptr.h"
#include "modules/audio_device/include/audio_device.h"

namespace brenthal {

class CaptureSwitches;

// Null never: the device reports failure from Init when no server answers. Its capture thread
// reads `switches` (never null) for every frame.
[[nodiscard]] rtc::scoped_refptr<webrtc::AudioDeviceModule> create_pulse_audio_device(
    std::shared_ptr<CaptureSwitches> switches);

}  // namespace brenthal
