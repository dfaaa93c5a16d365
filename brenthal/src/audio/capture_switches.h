// The microphone path's switches and listeners: one set per peer-connection factory, read by its
// audio device's capture thread and by its capture hook (capture_processor.h).
//
//   auto switches = factory->capture_switches();
//   switches->set_tap(tap);          // the call whose microphone is on hears processed frames
//   switches->set_voice(watch);      // muted: every captured frame is rated for speech
//   switches->install_processing(make_noise);  switches->set_processing_on(true);
//
// Setters run on any thread and take the switches' own lock, so that a read-and-replace
// (`update_tap`, `update_voice`) sees no other setter in between; the capture thread reads every
// switch and listener without any lock (atomics), and a listener it has read stays alive until its
// call returns.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace brenthal {

// Hears channel 0 of every processed frame at 48 kHz (16-bit range); copies what it keeps.
class CaptureTap {
 public:
  virtual ~CaptureTap() = default;
  // Whether anyone listens now; the hook resamples and hands frames only then. Never waits.
  [[nodiscard]] virtual bool listening() = 0;
  virtual void samples(const float* samples, uint64_t num_frames, int32_t sample_rate_hz) = 0;
};

// The speech probability (0 to 1) of each captured 10 ms frame, rated before libwebrtc sees it.
class CaptureVoice {
 public:
  virtual ~CaptureVoice() = default;
  virtual void speech_probability(float probability) = 0;
};

// Processes each frame in place (48 kHz, or the processing rate when it is 48 kHz); `context`
// names the calling hook, `release` is called once when that hook is destroyed.
class CaptureProcessing {
 public:
  virtual ~CaptureProcessing() = default;
  virtual void process(void* context, float* const* channels, uint64_t num_channels,
                       uint64_t num_frames, int32_t sample_rate_hz) = 0;
  virtual void release(void* context) = 0;
};

class CaptureSwitches {
 public:
  // The microphone's listener: while there is none, no call has its microphone on and the
  // capture thread hands libwebrtc silence instead of what it captured (after the voice rating);
  // before a tap was ever set (a device on its own) nothing is silenced.
  // A send stream that starts muted fades out its first frame rather than dropping it, so
  // without this the first 10 ms of a muted person's microphone went out with every new
  // connection.
  void set_tap(std::shared_ptr<CaptureTap> tap);
  // Replaces the tap by what `change` makes of the current one, with no other setter between.
  void update_tap(
      const std::function<std::shared_ptr<CaptureTap>(const std::shared_ptr<CaptureTap>&)>& change);
  [[nodiscard]] std::shared_ptr<CaptureTap> tap() const { return tap_.load(); }
  [[nodiscard]] bool silenced() const { return silenced_.load(); }

  // While set, the capture thread rates every frame with libwebrtc's voice activity detector.
  // The rating is done on the captured frame because libwebrtc skips its capture processing,
  // the hook included, while every sender of the microphone is muted, which is when the rating
  // is wanted. Null stops it.
  void set_voice(std::shared_ptr<CaptureVoice> voice);
  void update_voice(
      const std::function<std::shared_ptr<CaptureVoice>(const std::shared_ptr<CaptureVoice>&)>&
          change);
  [[nodiscard]] std::shared_ptr<CaptureVoice> voice() const { return voice_.load(); }

  // The processing frames go through while it is switched on. Once installed it usually stays
  // for the switches' life: it hears of every hook it served when that hook goes.
  void set_processing(std::shared_ptr<CaptureProcessing> processing);
  // The installed processing, made by `make` and installed first when there is none.
  std::shared_ptr<CaptureProcessing> install_processing(
      const std::function<std::shared_ptr<CaptureProcessing>()>& make);
  void set_processing_on(bool on) { processing_on_.store(on); }
  [[nodiscard]] std::shared_ptr<CaptureProcessing> processing() const { return processing_.load(); }
  [[nodiscard]] bool processing_on() const { return processing_on_.load(); }

  // Whether the frame the capture thread is about to hand libwebrtc is digital silence (every
  // sample zero: a muted or idle device, or the silence above). The hook then sends digital
  // silence too: libwebrtc's echo canceller fills what it suppresses with comfort noise, which
  // its gain control lifts to a few steps of the 16-bit range, so a silent microphone of someone
  // listening to a talker went out as faint noise in full packets instead of Opus DTX.
  void set_captured_silence(bool silence) { captured_silence_.store(silence); }
  [[nodiscard]] bool captured_silence() const { return captured_silence_.load(); }

  // GainController2 in the hook, after the processing.
  void set_gain_enabled(bool enabled) { gain_.store(enabled); }
  [[nodiscard]] bool gain_enabled() const { return gain_.load(); }
  // Read by the factory when it makes the microphone's audio source.
  void set_device_agc_enabled(bool enabled) { agc_.store(enabled); }
  void set_device_ns_enabled(bool enabled) { ns_.store(enabled); }
  [[nodiscard]] bool device_agc_enabled() const { return agc_.load(); }
  [[nodiscard]] bool device_ns_enabled() const { return ns_.load(); }

 private:
  std::mutex setters_;
  std::atomic<std::shared_ptr<CaptureTap>> tap_;
  std::atomic<bool> silenced_{false};
  std::atomic<std::shared_ptr<CaptureVoice>> voice_;
  std::atomic<std::shared_ptr<CaptureProcessing>> processing_;
  std::atomic<bool> processing_on_{false};
  std::atomic<bool> captured_silence_{false};
  std::atomic<bool> gain_{false};
  std::atomic<bool> agc_{true};
  std::atomic<bool> ns_{true};
};

}  // namespace brenthal
