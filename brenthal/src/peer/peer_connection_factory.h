// The one object through which the room client creates peer connections and tracks and reads
// RTP capabilities.
//
// Owns libwebrtc's peer connection factory, built from the runtime's three threads, the audio
// device, the codec factories and the field trials asked for. Shared by the room client while
// it needs it; destruction releases libwebrtc's factory, then the audio device on the worker
// thread, then the runtime (last, after every libwebrtc object that uses its threads).
// Operations may be called from any thread.

#pragma once

#include <memory>
#include <string>

#include "brenthal/src/events/callbacks.h"
#include "brenthal/src/events/states.h"
#include "brenthal/src/peer/peer_connection.h"
#include "brenthal/src/rtp/rtp_parameters.h"
#include "brenthal/src/runtime/native_ref.h"
#include "brenthal/src/runtime/rtc_error.h"

namespace webrtc {
class AudioDeviceModule;
class FieldTrialsView;
class PeerConnectionFactoryInterface;
}  // namespace webrtc

namespace brenthal {

class AudioDeviceController;
class AudioSource;
class AudioTrack;
class AdmProxy;
class CaptureSwitches;
class RtcRuntime;
class TrackRegistry;
class VideoTrack;
class VideoTrackSource;

struct PeerConnectionFactoryOptions {
  // Field trial "WebRTC-ForcePlayoutDelay" = "min_ms:0,max_ms:0".
  bool zero_playout_delay = false;
  // Field trial "WebRTC-IceHandshakeDtls" = "Enabled".
  bool warp = false;
  // Gather candidates on loopback too (libwebrtc leaves loopback out). Only for tests and
  // local runs against a server on this machine, whose only interface may be loopback.
  bool loopback_candidates = false;
};

class PeerConnectionFactory {
 public:
  // Bridge-internal: use create_peer_connection_factory.
  PeerConnectionFactory(std::shared_ptr<RtcRuntime> runtime, PeerConnectionFactoryOptions options);
  ~PeerConnectionFactory();
  PeerConnectionFactory(const PeerConnectionFactory&) = delete;
  PeerConnectionFactory& operator=(const PeerConnectionFactory&) = delete;

  // False when libwebrtc could not build its factory; nothing else may be used then.
  [[nodiscard]] bool valid() const { return static_cast<bool>(factory_); }

  // Fails with the RTC error text (INTERNAL_ERROR "failed to initialize pc") when libwebrtc
  // refuses the configuration.
  [[nodiscard]] Fallible<std::shared_ptr<PeerConnection>> create_peer_connection(
      std::unique_ptr<PeerConnectionObserverWrapper> observer,
      const RtcConfiguration& configuration);

  [[nodiscard]] RtpCapabilitiesRecord rtp_sender_capabilities(MediaType kind) const;

  // The microphone's track: a libwebrtc audio source with echo cancellation on and automatic
  // gain control and noise suppression as the device switches say (capture_switches.h).
  // Null when libwebrtc cannot make the source.
  [[nodiscard]] std::shared_ptr<AudioTrack> create_device_audio_track(const std::string& label);
  // A track that sends what `source` captures.
  [[nodiscard]] std::shared_ptr<AudioTrack> create_audio_track(const std::string& label,
                                                               const AudioSource& source);
  // A track that sends the frames pushed into `source`. Null when libwebrtc cannot make it.
  [[nodiscard]] std::shared_ptr<VideoTrack> create_video_track(const std::string& label,
                                                               const VideoTrackSource& source);
  [[nodiscard]] std::shared_ptr<AudioDeviceController> audio_device_controller() const {
    return audio_device_controller_;
  }

  // The switches and listeners of this factory's microphone path; never null.
  [[nodiscard]] const std::shared_ptr<CaptureSwitches>& capture_switches() const {
    return capture_switches_;
  }

  [[nodiscard]] const std::shared_ptr<RtcRuntime>& runtime() const { return runtime_; }
  // The bridge objects of this factory's tracks and of its connections' tracks.
  [[nodiscard]] const std::shared_ptr<TrackRegistry>& tracks() const { return tracks_; }
  // The field trials libwebrtc sees; never null.
  [[nodiscard]] const webrtc::FieldTrialsView& field_trials() const { return *trials_; }

 private:
  const std::shared_ptr<RtcRuntime> runtime_;
  const std::shared_ptr<TrackRegistry> tracks_;
  const std::shared_ptr<CaptureSwitches> capture_switches_;
  NativeRef<AdmProxy> audio_device_;  // made and released on the worker thread
  std::shared_ptr<AudioDeviceController> audio_device_controller_;
  NativeRef<webrtc::PeerConnectionFactoryInterface> factory_;
  std::unique_ptr<webrtc::FieldTrialsView> trials_;  // a copy of the trials libwebrtc got
};

[[nodiscard]] std::shared_ptr<PeerConnectionFactory> create_peer_connection_factory(
    PeerConnectionFactoryOptions options);

}  // namespace brenthal
