/*
 * Ties the use of the media bridge's audio device to the life of an object. Opening acquires the
 * device from the shared factory and then enables playout and recording; destroying the returned
 * object releases it. Without a factory, opening fails with an error, while the request for
 * capture switches still gets an object that is connected to nothing.
 */
#include "platform/livekit/platform_audio.h"

#include "brenthal/src/audio/audio_device_controller.h"
#include "brenthal/src/audio/capture_switches.h"
#include "brenthal/src/peer/peer_connection_factory.h"
#include "platform/livekit/log.h"
#include "platform/livekit/room.h"
#include "platform/livekit/rtc_session_state.h"

namespace livekit {
namespace {

class BridgePlatformAudio final : public PlatformAudio {
 public:
  BridgePlatformAudio(std::shared_ptr<brenthal::PeerConnectionFactory> factory,
                      std::shared_ptr<brenthal::AudioDeviceController> device)
      : factory_(std::move(factory)), device_(std::move(device)) {}
  // Balances the one acquire made in open_bridge_platform_audio(), so this class may be built only
  // after that acquire succeeded.
  ~BridgePlatformAudio() override { device_->release_platform_adm(); }

  Result<void> configure_processing(AudioProcessing processing) override {
    // The device's switches are best effort: where it has no processing of its own, the
    // media engine's processing of the microphone track does the work.
    if (processing.prefer_hardware) {
      // Each switch is set to the requested value, on or off, so a later call can turn off what an
      // earlier one turned on.
      if (device_->builtin_aec_available()) {
        device_->enable_builtin_aec(processing.echo_cancellation);
      }
      if (device_->builtin_agc_available()) {
        device_->enable_builtin_agc(processing.auto_gain_control);
      }
      if (device_->builtin_ns_available()) {
        device_->enable_builtin_ns(processing.noise_suppression);
      }
    }
    return {};
  }

 private:
  // The factory owns the device: it stays while the device is held.
  const std::shared_ptr<brenthal::PeerConnectionFactory> factory_;
  // Declared after factory_ and therefore destroyed first, which keeps the owner alive until this
  // reference is gone.
  const std::shared_ptr<brenthal::AudioDeviceController> device_;
};

class NullPlatformAudio final : public PlatformAudio {
 public:
  Result<void> configure_processing(AudioProcessing) override { return {}; }
};

}  // namespace

Result<std::shared_ptr<PlatformAudio>> open_bridge_platform_audio() {
  auto factory = rtc_detail::shared_factory();
  if (!factory) {
    return make_error(ErrorKind::Internal, "Failed to initialize platform audio");
  }
  auto device = factory->audio_device_controller();
  // When the acquire fails no object is made, so no release follows.
  if (!device || !device->acquire_platform_adm()) {
    return make_error(ErrorKind::Internal, "Failed to initialize platform audio");
  }
  device->set_adm_playout_enabled(true);
  device->set_adm_recording_enabled(true);
  return std::make_shared<BridgePlatformAudio>(std::move(factory), std::move(device));
}

std::shared_ptr<PlatformAudio> null_platform_audio() {
  return std::make_shared<NullPlatformAudio>();
}

std::shared_ptr<brenthal::CaptureSwitches> bridge_capture_switches() {
  auto factory = rtc_detail::shared_factory();
  // Without a factory each call makes a new object, so two callers do not share their switches
  // then.
  return factory ? factory->capture_switches() : std::make_shared<brenthal::CaptureSwitches>();
}

// Defined here because the header only forward-declares CaptureSwitches, and make_shared needs the
// complete type.
std::shared_ptr<brenthal::CaptureSwitches> RoomConnector::capture_switches() {
  return std::make_shared<brenthal::CaptureSwitches>();
}

}  // namespace livekit
