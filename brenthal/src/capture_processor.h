// The capture hook of the microphone path, and the process-wide switches that steer it.
//
// OrvixCaptureProcessor is libwebrtc's capture post-processing stage: libwebrtc calls it on the
// audio device's capture thread for every 10 ms frame, after its own capture processing. It
// (1) hands the frame at 48 kHz mono (or as it is, when processed at 48 kHz) to the installed
// processing callback (noise suppression), (2) runs GainController2 when the gain switch is on,
// (3) makes the frame digital silence when the microphone captured digital silence, (4) hands
// channel 0 to the installed tap callback, at 48 kHz too. Samples use the 16-bit range (full
// scale 32768). The switches are atomics: setters run on any thread, the hook never takes a
// lock.

#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace webrtc {
class CustomProcessing;
}

namespace brenthal {

// Processes one frame in place. `context` identifies the calling processor.
using CaptureProcessingCallback = void (*)(void* context, float* const* channels,
                                           uint64_t num_channels, uint64_t num_frames,
                                           int32_t sample_rate_hz);
// Called once when the processor `context` is destroyed.
using CaptureReleaseCallback = void (*)(void* context);
// Channel 0 of a processed frame; the callee copies what it keeps.
using CaptureTapCallback = void (*)(const float* samples, uint64_t num_frames,
                                    int32_t sample_rate_hz);

// The speech probability (0 to 1) of one captured 10 ms frame.
using CaptureVoiceCallback = void (*)(float speech_probability);

// Stores the release callback, then the processing callback; null switches processing off.
void set_capture_processing_callback(CaptureProcessingCallback processing,
                                     CaptureReleaseCallback release);
void set_capture_tap_callback(CaptureTapCallback tap);
// While set, the microphone's capture thread rates every frame with libwebrtc's voice activity
// detector and hands over the speech probability (pulse_audio_device.h). The rating is done on
// the captured frame because libwebrtc skips its capture processing, this hook included, while
// every sender of the microphone is muted, which is when the rating is wanted. Null stops it.
void set_capture_voice_callback(CaptureVoiceCallback voice);
[[nodiscard]] CaptureVoiceCallback capture_voice_callback();
// While set, the microphone's capture thread hands libwebrtc silence instead of what it
// captured (after the voice rating above): no call has its microphone on. A send stream that
// starts muted fades out its first frame rather than dropping it, so without this the first
// 10 ms of a muted person's microphone went out with every new connection.
void set_capture_silenced(bool silenced);
[[nodiscard]] bool capture_silenced();
// Whether the frame the calling (capture) thread is about to hand libwebrtc is digital silence
// (every sample zero: a muted or idle device, or the silence above). The hook then sends digital
// silence too: libwebrtc's echo canceller fills what it suppresses with comfort noise, which its
// gain control lifts to a few steps of the 16-bit range, so a silent microphone of someone
// listening to a talker went out as faint noise in full packets instead of Opus DTX. Per thread.
void set_captured_silence(bool silence);
[[nodiscard]] bool captured_silence_here();
void set_capture_gain_enabled(bool enabled);
// Read by the factory when it makes the microphone's audio source.
void set_device_agc_enabled(bool enabled);
void set_device_ns_enabled(bool enabled);
[[nodiscard]] bool device_agc_enabled();
[[nodiscard]] bool device_ns_enabled();

// A new capture hook for libwebrtc's audio processing (owned by it from then on).
[[nodiscard]] std::unique_ptr<webrtc::CustomProcessing> make_capture_processor();

}  // namespace brenthal
