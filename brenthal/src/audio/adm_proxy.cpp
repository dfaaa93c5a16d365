/*
 * Presents a single audio device to libwebrtc while switching between two underneath: a synthetic
 * one made at construction and a platform one made on the first successful acquire. Playout goes
 * to the platform device while it exists, is held by at least one acquire and is enabled, and
 * otherwise falls back to the synthetic one; recording has no such fallback. Device and stereo
 * choices and the audio callback are remembered, so they can be set before the platform device
 * exists and are replayed when it is created. After construction, this state is read and changed
 * on the worker thread, which is why the methods wrap their bodies in run_on_worker.
 */
#include "brenthal/src/audio/adm_proxy.h"

#include "api/make_ref_counted.h"
#include "brenthal/src/audio/synthetic_audio_device.h"
#include "rtc_base/logging.h"

namespace brenthal {

// The return type is deduced from the body, so this definition has to stay above its first use in
// the file.
template <typename F>
auto AdmProxy::run_on_worker(F&& body) const {
  // libwebrtc forbids the worker to block on any thread but the network thread, itself
  // included, so a call made on the worker runs the body directly.
  if (worker_thread_.IsCurrent()) return body();
  // Blocks the caller until the body has finished, so lambdas passed in may capture arguments and
  // locals by reference.
  return worker_thread_.BlockingCall(std::forward<F>(body));
}

// The synthetic device is initialised here, on the constructing thread. If that fails, the error
// is only logged and the proxy is still built.
AdmProxy::AdmProxy(webrtc::TaskQueueFactory& task_queue_factory, rtc::Thread& worker_thread,
                   PlatformAdmFactory make_platform_adm)
    : worker_thread_(worker_thread),
      make_platform_adm_(std::move(make_platform_adm)),
      synthetic_adm_(rtc::make_ref_counted<SyntheticAudioDevice>(task_queue_factory)) {
  if (synthetic_adm_->Init() != 0)
    RTC_LOG(LS_ERROR) << "AdmProxy: Failed to initialize synthetic ADM";
}

// Both devices are terminated and their references dropped on the worker. The call blocks, so the
// members are still alive while the body runs.
AdmProxy::~AdmProxy() {
  RTC_LOG(LS_VERBOSE) << "AdmProxy::~AdmProxy()";
  run_on_worker([this] {
    if (synthetic_adm_) {
      synthetic_adm_->Terminate();
      synthetic_adm_ = nullptr;
    }
    if (platform_adm_) {
      platform_adm_->Terminate();
      platform_adm_ = nullptr;
    }
  });
}

// --- routing ---------------------------------------------------------------------------------

bool AdmProxy::playout_on_platform_w() const {
  // A platform device may exist and still not be the route: it outlives the last release, so
  // existence alone proves nothing. With a count of 0, or with playout disabled, this is false and
  // playout belongs to the synthetic device.
  return platform_adm_ && platform_ref_count_ >= 1 && platform_playout_enabled_;
}

bool AdmProxy::recording_on_platform_w() const {
  return platform_adm_ && platform_ref_count_ >= 1 && platform_recording_enabled_;
}

// Creates the platform device once and brings it up to the state callers have already asked for.
// Returns true at once if it exists, and false if the factory is empty, returns null or yields a
// device whose Init fails.
bool AdmProxy::ensure_platform_adm_w() {
  RTC_DCHECK_RUN_ON(&worker_thread_);
  if (platform_adm_) return true;
  platform_adm_ = make_platform_adm_ ? make_platform_adm_() : nullptr;
  if (!platform_adm_) {
    RTC_LOG(LS_ERROR) << "AdmProxy: CreateAudioDeviceModule returned nullptr";
    return false;
  }
  if (int32_t result = platform_adm_->Init(); result != 0) {
    RTC_LOG(LS_ERROR) << "AdmProxy: Platform ADM Init() failed with error=" << result;
    // Dropping the device keeps the rule that a non-null platform_adm_ has been initialised, and
    // lets the next acquire try again from the start.
    platform_adm_ = nullptr;
    return false;
  }
  // Settings made before this point reached only the stored members, so they are replayed here.
  // Those never set are left at the device's own defaults.
  if (audio_callback_) platform_adm_->RegisterAudioCallback(audio_callback_);
  // A choice holds either a device index or a Windows role, and each needs a different overload of
  // the setter. The lambda picks the matching one, for playout and recording alike.
  auto apply = [](const DeviceChoice& choice, auto&& by_index, auto&& by_role) {
    if (auto* index = std::get_if<uint16_t>(&choice))
      by_index(*index);
    else
      by_role(std::get<WindowsDeviceType>(choice));
  };
  if (playout_device_)
    apply(
        *playout_device_, [&](uint16_t i) { platform_adm_->SetPlayoutDevice(i); },
        [&](WindowsDeviceType r) { platform_adm_->SetPlayoutDevice(r); });
  if (recording_device_)
    apply(
        *recording_device_, [&](uint16_t i) { platform_adm_->SetRecordingDevice(i); },
        [&](WindowsDeviceType r) { platform_adm_->SetRecordingDevice(r); });
  if (stereo_playout_) platform_adm_->SetStereoPlayout(*stereo_playout_);
  if (stereo_recording_) platform_adm_->SetStereoRecording(*stereo_recording_);
  return true;
}

// Moves playout that is already running to the device the current state selects. It does nothing
// when not playing, since StartPlayout picks the route itself. For example, with playing_ true and
// a count going from 1 to 0, the platform device stops and the synthetic one starts.
void AdmProxy::update_playout_route_w() {
  RTC_DCHECK_RUN_ON(&worker_thread_);
  if (!playing_) return;
  if (platform_adm_ && playout_on_platform_w()) {
    // The outgoing device is stopped before the other starts, because both hold the same audio
    // callback and would otherwise both pull playout audio from it.
    if (synthetic_adm_) synthetic_adm_->StopPlayout();
    platform_adm_->InitPlayout();
    platform_adm_->StartPlayout();
    return;
  }
  if (platform_adm_) platform_adm_->StopPlayout();
  if (synthetic_adm_) synthetic_adm_->StartPlayout();
}

// Restarts running recording on the platform device if it is still the route, and otherwise ends
// it.
void AdmProxy::update_recording_route_w() {
  RTC_DCHECK_RUN_ON(&worker_thread_);
  if (!recording_) return;
  if (platform_adm_) platform_adm_->StopRecording();
  if (recording_on_platform_w()) {
    platform_adm_->InitRecording();
    platform_adm_->StartRecording();
    return;
  }
  // No device is left to record from, so the request is forgotten. Enabling or acquiring the
  // platform again does not resume recording; StartRecording has to be called again.
  recording_ = false;
}

// Each call that returns true adds one hold, to be paired with one ReleasePlatformAdm. A failed
// call leaves the count as it was, so it needs no release.
bool AdmProxy::AcquirePlatformAdm() {
  return run_on_worker([this] {
    if (!ensure_platform_adm_w()) {
      RTC_LOG(LS_ERROR) << "AdmProxy::AcquirePlatformAdm() - Failed to create Platform ADM";
      return false;
    }
    // Only the step from 0 to 1 can change the route. Later acquires just raise the count and
    // leave running audio undisturbed.
    if (platform_ref_count_++ > 0) return true;
    update_playout_route_w();
    update_recording_route_w();
    return true;
  });
}

// After two acquires, the first release takes the count from 2 to 1 and changes nothing; the
// second reaches 0 and reroutes. The platform device itself is kept, so a later acquire reuses it.
void AdmProxy::ReleasePlatformAdm() {
  run_on_worker([this] {
    // An unmatched release is logged and ignored, so the count never goes below 0 and the next
    // acquire still sees the step from 0 to 1.
    if (platform_ref_count_ <= 0) {
      RTC_LOG(LS_WARNING) << "AdmProxy::ReleasePlatformAdm() called with ref_count="
                          << platform_ref_count_;
      return;
    }
    if (--platform_ref_count_ == 0) {
      update_playout_route_w();
      update_recording_route_w();
    }
  });
}

int32_t AdmProxy::PlatformAdmRefCount() {
  return run_on_worker([this] { return platform_ref_count_; });
}

void AdmProxy::SetPlatformPlayoutEnabled(bool enabled) {
  run_on_worker([this, enabled] {
    // Without this check, repeating the current value would run the route update again and
    // reinitialise a device that is already playing.
    if (enabled == platform_playout_enabled_) return;
    platform_playout_enabled_ = enabled;
    update_playout_route_w();
  });
}

void AdmProxy::SetPlatformRecordingEnabled(bool enabled) {
  run_on_worker([this, enabled] {
    if (enabled == platform_recording_enabled_) return;
    platform_recording_enabled_ = enabled;
    update_recording_route_w();
  });
}

// --- libwebrtc's interface -------------------------------------------------------------------

// Forwards to the platform device when there is one, else returns `fallback`.
#define ORVIX_PLATFORM_OR(fallback, call) \
  run_on_worker([&]() { return platform_adm_ ? platform_adm_->call : (fallback); })

// Reports the dummy layer until a platform device exists.
int32_t AdmProxy::ActiveAudioLayer(AudioLayer* layer) const {
  return run_on_worker([&]() -> int32_t {
    if (platform_adm_) return platform_adm_->ActiveAudioLayer(layer);
    *layer = kDummyAudio;
    return 0;
  });
}

// The callback is stored as well as forwarded, so that a platform device created later receives it
// too.
int32_t AdmProxy::RegisterAudioCallback(webrtc::AudioTransport* callback) {
  return run_on_worker([&]() -> int32_t {
    audio_callback_ = callback;
    if (synthetic_adm_) synthetic_adm_->RegisterAudioCallback(callback);
    if (platform_adm_) platform_adm_->RegisterAudioCallback(callback);
    return 0;
  });
}

// Nothing is left to do here: the constructor initialises the synthetic device and
// ensure_platform_adm_w the platform one.
int32_t AdmProxy::Init() { return 0; }

int32_t AdmProxy::Terminate() {
  return run_on_worker([&]() -> int32_t {
    int32_t synthetic = synthetic_adm_ ? synthetic_adm_->Terminate() : 0;
    int32_t platform = platform_adm_ ? platform_adm_->Terminate() : 0;
    // Both devices are terminated whatever the first returns; if both fail, the synthetic device's
    // error is the one reported.
    return synthetic != 0 ? synthetic : platform;
  });
}

bool AdmProxy::Initialized() const {
  return run_on_worker([&] {
    return (synthetic_adm_ && synthetic_adm_->Initialized()) ||
           (platform_adm_ && platform_adm_->Initialized());
  });
}

// The typed zero gives both arms of the conditional the same type, so the lambda returns int16_t
// rather than int.
int16_t AdmProxy::PlayoutDevices() { return ORVIX_PLATFORM_OR(int16_t{0}, PlayoutDevices()); }
int16_t AdmProxy::RecordingDevices() { return ORVIX_PLATFORM_OR(int16_t{0}, RecordingDevices()); }

int32_t AdmProxy::PlayoutDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize],
                                    char guid[webrtc::kAdmMaxGuidSize]) {
  return ORVIX_PLATFORM_OR(-1, PlayoutDeviceName(index, name, guid));
}

int32_t AdmProxy::RecordingDeviceName(uint16_t index, char name[webrtc::kAdmMaxDeviceNameSize],
                                      char guid[webrtc::kAdmMaxGuidSize]) {
  return ORVIX_PLATFORM_OR(-1, RecordingDeviceName(index, name, guid));
}

// Without a platform device the choice is only stored and 0 is returned, so an index that turns
// out to be invalid is not reported here. The index and role overloads share one slot, so the last
// call wins.
int32_t AdmProxy::SetPlayoutDevice(uint16_t index) {
  return run_on_worker([&] {
    playout_device_ = index;
    return platform_adm_ ? platform_adm_->SetPlayoutDevice(index) : 0;
  });
}

int32_t AdmProxy::SetPlayoutDevice(WindowsDeviceType device) {
  return run_on_worker([&] {
    playout_device_ = device;
    return platform_adm_ ? platform_adm_->SetPlayoutDevice(device) : 0;
  });
}

int32_t AdmProxy::SetRecordingDevice(uint16_t index) {
  return run_on_worker([&] {
    recording_device_ = index;
    return platform_adm_ ? platform_adm_->SetRecordingDevice(index) : 0;
  });
}

int32_t AdmProxy::SetRecordingDevice(WindowsDeviceType device) {
  return run_on_worker([&] {
    recording_device_ = device;
    return platform_adm_ ? platform_adm_->SetRecordingDevice(device) : 0;
  });
}

// Playout counts as available without a platform device, since the synthetic one can take it.
int32_t AdmProxy::PlayoutIsAvailable(bool* available) {
  return run_on_worker([&]() -> int32_t {
    if (platform_adm_) return platform_adm_->PlayoutIsAvailable(available);
    *available = true;
    return 0;
  });
}

int32_t AdmProxy::InitPlayout() {
  return run_on_worker([&]() -> int32_t {
    if (playout_on_platform_w()) return platform_adm_->InitPlayout();
    return synthetic_adm_ ? synthetic_adm_->InitPlayout() : -1;
  });
}

bool AdmProxy::PlayoutIsInitialized() const {
  return run_on_worker([&] {
    if (playout_on_platform_w()) return platform_adm_->PlayoutIsInitialized();
    return synthetic_adm_ ? synthetic_adm_->PlayoutIsInitialized() : false;
  });
}

// Recording needs the platform device, so without one it is reported as unavailable.
int32_t AdmProxy::RecordingIsAvailable(bool* available) {
  return run_on_worker([&]() -> int32_t {
    if (platform_adm_) return platform_adm_->RecordingIsAvailable(available);
    *available = false;
    return 0;
  });
}

// Off the platform route this succeeds without doing anything, yet RecordingIsInitialized goes on
// returning false.
int32_t AdmProxy::InitRecording() {
  return run_on_worker(
      [&] { return recording_on_platform_w() ? platform_adm_->InitRecording() : 0; });
}

bool AdmProxy::RecordingIsInitialized() const {
  return run_on_worker(
      [&] { return recording_on_platform_w() ? platform_adm_->RecordingIsInitialized() : false; });
}

int32_t AdmProxy::StartPlayout() {
  return run_on_worker([&]() -> int32_t {
    // Set before the device is started and kept even if the start fails, so a later route change
    // will start playout on the newly chosen device.
    playing_ = true;
    if (playout_on_platform_w()) return platform_adm_->StartPlayout();
    return synthetic_adm_ ? synthetic_adm_->StartPlayout() : -1;
  });
}

int32_t AdmProxy::StopPlayout() {
  return run_on_worker([&]() -> int32_t {
    playing_ = false;
    // Both devices are stopped whatever the route, and their results are ignored.
    if (synthetic_adm_) synthetic_adm_->StopPlayout();
    if (platform_adm_) platform_adm_->StopPlayout();
    return 0;
  });
}

bool AdmProxy::Playing() const {
  return run_on_worker([&] {
    if (playout_on_platform_w()) return platform_adm_->Playing();
    return synthetic_adm_ ? synthetic_adm_->Playing() : false;
  });
}

int32_t AdmProxy::StartRecording() {
  return run_on_worker([&]() -> int32_t {
    // Reports success without recording and leaves recording_ false, so the request is not picked
    // up when the platform becomes the route later.
    if (!recording_on_platform_w()) return 0;
    recording_ = true;
    return platform_adm_->StartRecording();
  });
}

int32_t AdmProxy::StopRecording() {
  return run_on_worker([&]() -> int32_t {
    recording_ = false;
    // Off the route there is nothing to stop, because update_recording_route_w already stopped the
    // device when the route was lost.
    return recording_on_platform_w() ? platform_adm_->StopRecording() : 0;
  });
}

bool AdmProxy::Recording() const {
  return run_on_worker(
      [&] { return recording_on_platform_w() ? platform_adm_->Recording() : false; });
}

// With no platform device the speaker claims to be ready, while the microphone below accepts
// InitMicrophone but never reports itself initialised.
int32_t AdmProxy::InitSpeaker() { return ORVIX_PLATFORM_OR(0, InitSpeaker()); }
bool AdmProxy::SpeakerIsInitialized() const {
  return ORVIX_PLATFORM_OR(true, SpeakerIsInitialized());
}
int32_t AdmProxy::InitMicrophone() { return ORVIX_PLATFORM_OR(0, InitMicrophone()); }
bool AdmProxy::MicrophoneIsInitialized() const {
  return ORVIX_PLATFORM_OR(false, MicrophoneIsInitialized());
}

namespace {
// Writes the answer and returns 0, so that it can serve as a fallback expression in the macro. The
// conditional evaluates only one arm, so the output is not touched here when a platform device
// answers.
int32_t write_false(bool* out) {
  *out = false;
  return 0;
}
int32_t write_true(bool* out) {
  *out = true;
  return 0;
}
}  // namespace

int32_t AdmProxy::SpeakerVolumeIsAvailable(bool* available) {
  return ORVIX_PLATFORM_OR(write_false(available), SpeakerVolumeIsAvailable(available));
}
int32_t AdmProxy::SetSpeakerVolume(uint32_t volume) {
  return ORVIX_PLATFORM_OR(-1, SetSpeakerVolume(volume));
}
int32_t AdmProxy::SpeakerVolume(uint32_t* volume) const {
  return ORVIX_PLATFORM_OR(-1, SpeakerVolume(volume));
}
int32_t AdmProxy::MaxSpeakerVolume(uint32_t* volume) const {
  return ORVIX_PLATFORM_OR(-1, MaxSpeakerVolume(volume));
}
int32_t AdmProxy::MinSpeakerVolume(uint32_t* volume) const {
  return ORVIX_PLATFORM_OR(-1, MinSpeakerVolume(volume));
}
int32_t AdmProxy::MicrophoneVolumeIsAvailable(bool* available) {
  return ORVIX_PLATFORM_OR(write_false(available), MicrophoneVolumeIsAvailable(available));
}
int32_t AdmProxy::SetMicrophoneVolume(uint32_t volume) {
  return ORVIX_PLATFORM_OR(-1, SetMicrophoneVolume(volume));
}
int32_t AdmProxy::MicrophoneVolume(uint32_t* volume) const {
  return ORVIX_PLATFORM_OR(-1, MicrophoneVolume(volume));
}
int32_t AdmProxy::MaxMicrophoneVolume(uint32_t* volume) const {
  return ORVIX_PLATFORM_OR(-1, MaxMicrophoneVolume(volume));
}
int32_t AdmProxy::MinMicrophoneVolume(uint32_t* volume) const {
  return ORVIX_PLATFORM_OR(-1, MinMicrophoneVolume(volume));
}
int32_t AdmProxy::SpeakerMuteIsAvailable(bool* available) {
  return ORVIX_PLATFORM_OR(write_false(available), SpeakerMuteIsAvailable(available));
}
int32_t AdmProxy::SetSpeakerMute(bool enable) {
  return ORVIX_PLATFORM_OR(-1, SetSpeakerMute(enable));
}
int32_t AdmProxy::SpeakerMute(bool* enabled) const {
  return ORVIX_PLATFORM_OR(-1, SpeakerMute(enabled));
}
int32_t AdmProxy::MicrophoneMuteIsAvailable(bool* available) {
  return ORVIX_PLATFORM_OR(write_false(available), MicrophoneMuteIsAvailable(available));
}
int32_t AdmProxy::SetMicrophoneMute(bool enable) {
  return ORVIX_PLATFORM_OR(-1, SetMicrophoneMute(enable));
}
int32_t AdmProxy::MicrophoneMute(bool* enabled) const {
  return ORVIX_PLATFORM_OR(-1, MicrophoneMute(enabled));
}

// Stereo playout is offered without a platform device, whereas stereo recording is not; the
// defaults in StereoPlayout and StereoRecording match this.
int32_t AdmProxy::StereoPlayoutIsAvailable(bool* available) const {
  return ORVIX_PLATFORM_OR(write_true(available), StereoPlayoutIsAvailable(available));
}

int32_t AdmProxy::SetStereoPlayout(bool enable) {
  return run_on_worker([&] {
    stereo_playout_ = enable;
    return platform_adm_ ? platform_adm_->SetStereoPlayout(enable) : 0;
  });
}

// A platform device answers for itself. Before it exists, the stored request is returned, or true
// if none was made.
int32_t AdmProxy::StereoPlayout(bool* enabled) const {
  return run_on_worker([&]() -> int32_t {
    if (platform_adm_) return platform_adm_->StereoPlayout(enabled);
    *enabled = stereo_playout_.value_or(true);
    return 0;
  });
}

int32_t AdmProxy::StereoRecordingIsAvailable(bool* available) const {
  return ORVIX_PLATFORM_OR(write_false(available), StereoRecordingIsAvailable(available));
}

int32_t AdmProxy::SetStereoRecording(bool enable) {
  return run_on_worker([&] {
    stereo_recording_ = enable;
    return platform_adm_ ? platform_adm_->SetStereoRecording(enable) : 0;
  });
}

// Works as StereoPlayout does, but an unset choice reads as mono.
int32_t AdmProxy::StereoRecording(bool* enabled) const {
  return run_on_worker([&]() -> int32_t {
    if (platform_adm_) return platform_adm_->StereoRecording(enabled);
    *enabled = stereo_recording_.value_or(false);
    return 0;
  });
}

// Follows the playout route rather than mere existence, so the delay comes from the device that is
// actually playing, even when an idle platform device is present.
int32_t AdmProxy::PlayoutDelay(uint16_t* delay_ms) const {
  return run_on_worker([&]() -> int32_t {
    if (playout_on_platform_w()) return platform_adm_->PlayoutDelay(delay_ms);
    if (synthetic_adm_) return synthetic_adm_->PlayoutDelay(delay_ms);
    *delay_ms = 0;
    return 0;
  });
}

// The built-in effects belong to the platform device: without one they are reported as absent, and
// enabling or disabling them returns -1. Unlike device and stereo choices, these settings are not
// stored for replay.
bool AdmProxy::BuiltInAECIsAvailable() const {
  return ORVIX_PLATFORM_OR(false, BuiltInAECIsAvailable());
}
bool AdmProxy::BuiltInAGCIsAvailable() const {
  return ORVIX_PLATFORM_OR(false, BuiltInAGCIsAvailable());
}
bool AdmProxy::BuiltInNSIsAvailable() const {
  return ORVIX_PLATFORM_OR(false, BuiltInNSIsAvailable());
}
int32_t AdmProxy::EnableBuiltInAEC(bool enable) {
  return ORVIX_PLATFORM_OR(-1, EnableBuiltInAEC(enable));
}
int32_t AdmProxy::EnableBuiltInAGC(bool enable) {
  return ORVIX_PLATFORM_OR(-1, EnableBuiltInAGC(enable));
}
int32_t AdmProxy::EnableBuiltInNS(bool enable) {
  return ORVIX_PLATFORM_OR(-1, EnableBuiltInNS(enable));
}

#undef ORVIX_PLATFORM_OR

}  // namespace brenthal
