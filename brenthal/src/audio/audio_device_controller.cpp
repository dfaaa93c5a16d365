/*
 * Forwards each call to the proxy, which does the switch to the worker thread, and keeps no device
 * state of its own. The three enable calls also turn the proxy's status code into a bool.
 */
#include "brenthal/src/audio/audio_device_controller.h"

#include "brenthal/src/audio/adm_proxy.h"
#include "brenthal/src/runtime/webrtc.h"

namespace brenthal {

AudioDeviceController::AudioDeviceController(std::shared_ptr<RtcRuntime> runtime, AdmProxy* proxy)
    : runtime_(std::move(runtime)), proxy_(proxy) {}

// Defined here, where AdmProxy is a complete type. Members go in reverse order of declaration, so
// the hold on the proxy is dropped while runtime_ is still held.
AudioDeviceController::~AudioDeviceController() = default;

bool AudioDeviceController::acquire_platform_adm() { return proxy_->AcquirePlatformAdm(); }
void AudioDeviceController::release_platform_adm() { proxy_->ReleasePlatformAdm(); }
int32_t AudioDeviceController::platform_adm_ref_count() { return proxy_->PlatformAdmRefCount(); }
void AudioDeviceController::set_adm_playout_enabled(bool enabled) {
  proxy_->SetPlatformPlayoutEnabled(enabled);
}
void AudioDeviceController::set_adm_recording_enabled(bool enabled) {
  proxy_->SetPlatformRecordingEnabled(enabled);
}
int16_t AudioDeviceController::playout_devices() { return proxy_->PlayoutDevices(); }
int16_t AudioDeviceController::recording_devices() { return proxy_->RecordingDevices(); }
bool AudioDeviceController::builtin_aec_available() { return proxy_->BuiltInAECIsAvailable(); }
bool AudioDeviceController::builtin_agc_available() { return proxy_->BuiltInAGCIsAvailable(); }
bool AudioDeviceController::builtin_ns_available() { return proxy_->BuiltInNSIsAvailable(); }
bool AudioDeviceController::enable_builtin_aec(bool enable) {
  // 0 is success in libwebrtc's device interface; another value, such as the -1 of a device
  // without built-in effects, gives false.
  return proxy_->EnableBuiltInAEC(enable) == 0;
}
bool AudioDeviceController::enable_builtin_agc(bool enable) {
  return proxy_->EnableBuiltInAGC(enable) == 0;
}
bool AudioDeviceController::enable_builtin_ns(bool enable) {
  return proxy_->EnableBuiltInNS(enable) == 0;
}

}  // namespace brenthal
