// The audio device module libwebrtc gets: it fronts the synthetic device and the platform
// device (microphone and speakers) and routes each direction to one of them.
//
// Playout goes to the platform device only while it is held (acquire count >= 1) and its
// playout switch is on, otherwise to the synthetic device. Recording goes to the platform
// device only while it is held and its recording switch is on, otherwise nowhere (the
// recording calls succeed and do nothing). Every other operation reaches the platform device
// whenever one exists; before that the proxy answers with fixed defaults and remembers the
// device and stereo choices, which it hands on when the platform device is made.
//
// Reference counted; made and destroyed on the runtime's worker thread. Every operation runs
// on the worker thread: a call from another thread blocks until the worker has run it, a call
// on the worker runs at once. The proxy has no lock: the worker owns all its state.
// Bridge-internal (libwebrtc headers).

#pragma once

#include <functional>
#include <optional>
#include <variant>

#include "api/scoped_refptr.h"
#include "api/task_queue/task_queue_factory.h"
#include "modules/audio_device/include/audio_device.h"
#include "rtc_base/thread.h"

namespace brenthal {

class SyntheticAudioDevice;

// Makes the platform device; null when there is none.
using PlatformAdmFactory = std::function<rtc::scoped_refptr<webrtc::AudioDeviceModule>()>;

class AdmProxy : public webrtc::AudioDeviceModule {
 public:
  using DeviceChoice = std::variant<uint16_t, WindowsDeviceType>;

  // `task_queue_factory` and `worker_thread` must outlive the proxy.
  AdmProxy(webrtc::TaskQueueFactory& task_queue_factory, rtc::Thread& worker_thread,
           PlatformAdmFactory make_platform_adm);
  ~AdmProxy() override;

  // Platform control, for AudioDeviceController.
  bool AcquirePlatformAdm();
  void ReleasePlatformAdm();
  int32_t PlatformAdmRefCount();
  void SetPlatformPlayoutEnabled(bool enabled);
  void SetPlatformRecordingEnabled(bool enabled);

  // For tests: the synthetic device (never null).
  [[nodiscard]] SyntheticAudioDevice& synthetic() const { return *synthetic_adm_; }

  int32_t ActiveAudioLayer(AudioLayer* layer) const override;
  int32_t RegisterAudioCallback(webrtc::AudioTransport* callback) override;
  int32_t Init() override;
  int32_t Terminate() override;
  bool Initialized() const override;
  int16_t PlayoutDevices() override;
  int16_t RecordingDevices() override;
  int32_t PlayoutDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize],
                            char guid[webrtc::kAdmMaxGuidSize]) override;
  int32_t RecordingDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize],
                              char guid[webrtc::kAdmMaxGuidSize]) override;
  int32_t SetPlayoutDevice(uint16_t index) override;
  int32_t SetPlayoutDevice(WindowsDeviceType device) override;
  int32_t SetRecordingDevice(uint16_t index) override;
  int32_t SetRecordingDevice(WindowsDeviceType device) override;
  int32_t PlayoutIsAvailable(bool* available) override;
  int32_t InitPlayout() override;
  bool PlayoutIsInitialized() const override;
  int32_t RecordingIsAvailable(bool* available) override;
  int32_t InitRecording() override;
  bool RecordingIsInitialized() const override;
  int32_t StartPlayout() override;
  int32_t StopPlayout() override;
  bool Playing() const override;
  int32_t StartRecording() override;
  int32_t StopRecording() override;
  bool Recording() const override;
  int32_t InitSpeaker() override;
  bool SpeakerIsInitialized() const override;
  int32_t InitMicrophone() override;
  bool MicrophoneIsInitialized() const override;
  int32_t SpeakerVolumeIsAvailable(bool* available) override;
  int32_t SetSpeakerVolume(uint32_t volume) override;
  int32_t SpeakerVolume(uint32_t* volume) const override;
  int32_t MaxSpeakerVolume(uint32_t* volume) const override;
  int32_t MinSpeakerVolume(uint32_t* volume) const override;
  int32_t MicrophoneVolumeIsAvailable(bool* available) override;
  int32_t SetMicrophoneVolume(uint32_t volume) override;
  int32_t MicrophoneVolume(uint32_t* volume) const override;
  int32_t MaxMicrophoneVolume(uint32_t* volume) const override;
  int32_t MinMicrophoneVolume(uint32_t* volume) const override;
  int32_t SpeakerMuteIsAvailable(bool* available) override;
  int32_t SetSpeakerMute(bool enable) override;
  int32_t SpeakerMute(bool* enabled) const override;
  int32_t MicrophoneMuteIsAvailable(bool* available) override;
  int32_t SetMicrophoneMute(bool enable) override;
  int32_t MicrophoneMute(bool* enabled) const override;
  int32_t StereoPlayoutIsAvailable(bool* available) const override;
  int32_t SetStereoPlayout(bool enable) override;
  int32_t StereoPlayout(bool* enabled) const override;
  int32_t StereoRecordingIsAvailable(bool* available) const override;
  int32_t SetStereoRecording(bool enable) override;
  int32_t StereoRecording(bool* enabled) const override;
  int32_t PlayoutDelay(uint16_t* delay_ms) const override;
  bool BuiltInAECIsAvailable() const override;
  bool BuiltInAGCIsAvailable() const override;
  bool BuiltInNSIsAvailable() const override;
  int32_t EnableBuiltInAEC(bool enable) override;
  int32_t EnableBuiltInAGC(bool enable) override;
  int32_t EnableBuiltInNS(bool enable) override;

 private:
  template <typename F>
  auto run_on_worker(F&& body) const;

  bool ensure_platform_adm_w();
  bool playout_on_platform_w() const;
  bool recording_on_platform_w() const;
  void update_playout_route_w();
  void update_recording_route_w();

  rtc::Thread& worker_thread_;
  const PlatformAdmFactory make_platform_adm_;
  rtc::scoped_refptr<SyntheticAudioDevice> synthetic_adm_;
  rtc::scoped_refptr<webrtc::AudioDeviceModule> platform_adm_;
  int32_t platform_ref_count_ = 0;
  webrtc::AudioTransport* audio_callback_ = nullptr;
  bool playing_ = false;
  bool recording_ = false;
  bool platform_recording_enabled_ = false;
  bool platform_playout_enabled_ = false;
  std::optional<DeviceChoice> playout_device_;
  std::optional<DeviceChoice> recording_device_;
  std::optional<bool> stereo_playout_;
  std::optional<bool> stereo_recording_;
};

}  // namespace brenthal
