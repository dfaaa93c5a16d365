// The room client's handle on the audio device proxy: whether the platform device (microphone
// and speakers) is held, and whether playout and recording may use it.
//
// Made by the peer connection factory; shared. Every call runs on the runtime's worker thread
// and blocks the caller until it has (a call from the worker itself runs at once).

#pragma once

#include <cstdint>
#include <memory>

#include "brenthal/src/runtime/native_ref.h"

namespace brenthal {

class AdmProxy;
class RtcRuntime;

class AudioDeviceController {
 public:
  // Bridge-internal.
  AudioDeviceController(std::shared_ptr<RtcRuntime> runtime, AdmProxy* proxy);
  ~AudioDeviceController();
  AudioDeviceController(const AudioDeviceController&) = delete;
  AudioDeviceController& operator=(const AudioDeviceController&) = delete;

  // Takes one hold on the platform device, creating it on first use; false when it cannot be made.
  [[nodiscard]] bool acquire_platform_adm();
  void release_platform_adm();
  [[nodiscard]] int32_t platform_adm_ref_count();
  void set_adm_playout_enabled(bool enabled);
  void set_adm_recording_enabled(bool enabled);
  [[nodiscard]] int16_t playout_devices();
  [[nodiscard]] int16_t recording_devices();
  [[nodiscard]] bool builtin_aec_available();
  [[nodiscard]] bool builtin_agc_available();
  [[nodiscard]] bool builtin_ns_available();
  // True when the device accepted the switch.
  bool enable_builtin_aec(bool enable);
  bool enable_builtin_agc(bool enable);
  bool enable_builtin_ns(bool enable);

 private:
  const std::shared_ptr<RtcRuntime> runtime_;
  const NativeRef<AdmProxy> proxy_;
};

}  // namespace brenthal
