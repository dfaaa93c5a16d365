// The capture hook of the microphone path.
//
// OrvixCaptureProcessor is libwebrtc's capture post-processing stage: libwebrtc calls it on the
// audio device's capture thread for every 10 ms frame, after its own capture processing. As its
// factory's switches say (capture_switches.h), it (1) hands the frame at 48 kHz mono (or as it
// is, when processed at 48 kHz) to the processing installed there (noise suppression), (2) runs
// GainController2 when the gain switch is on, (3) makes the frame digital silence when the
// microphone captured digital silence, (4) hands channel 0 to the tap, at 48 kHz too, while it
// listens. Samples use the 16-bit range (full scale 32768). The hook never takes a lock.

#pragma once

#include <memory>

namespace webrtc {
class CustomProcessing;
}

namespace brenthal {

class CaptureSwitches;

// A new capture hook for libwebrtc's audio processing (owned by it from then on), steered by
// `switches` (never null).
[[nodiscard]] std::unique_ptr<webrtc::CustomProcessing> make_capture_processor(
    std::shared_ptr<CaptureSwitches> switches);

}  // namespace brenthal
