#include "brenthal/src/peer/peer_connection_factory.h"

#include "api/audio_codecs/builtin_audio_decoder_factory.h"
#include "api/audio_codecs/builtin_audio_encoder_factory.h"
#include "api/call/call_factory_interface.h"
#include "api/create_peerconnection_factory.h"
#include "api/peer_connection_interface.h"
#include "api/rtc_event_log/rtc_event_log_factory.h"
#include "api/task_queue/default_task_queue_factory.h"
#include "brenthal/src/audio/adm_proxy.h"
#include "brenthal/src/audio/audio_codecs.h"
#include "brenthal/src/audio/audio_device_controller.h"
#include "brenthal/src/audio/capture_processor.h"
#include "brenthal/src/audio/capture_switches.h"
#include "brenthal/src/audio/pulse_audio_device.h"
#include "brenthal/src/peer/packet_socket_factory.h"
#include "brenthal/src/rtp/rtp_parameters_native.h"
#include "brenthal/src/runtime/field_trials.h"
#include "brenthal/src/runtime/srtp_library.h"
#include "brenthal/src/runtime/task_batch.h"
#include "brenthal/src/runtime/webrtc.h"
#include "brenthal/src/sdp/jsep_observers.h"
#include "brenthal/src/source/audio_source.h"
#include "brenthal/src/source/video_track_source.h"
#include "brenthal/src/track/audio_track.h"
#include "brenthal/src/track/track_registry.h"
#include "brenthal/src/track/video_track.h"
#include "brenthal/src/video/video_decoder_factory.h"
#include "brenthal/src/video/video_encoder_factory.h"
#include "media/engine/webrtc_media_engine.h"
#include "modules/audio_device/include/audio_device.h"
#include "modules/audio_processing/include/audio_processing.h"
#include "rtc_base/logging.h"
#include "rtc_base/thread.h"
#include "system_wrappers/include/cpu_features_wrapper.h"

namespace brenthal {
namespace {

std::unique_ptr<CopyableFieldTrials> make_trials(const PeerConnectionFactoryOptions& options) {
  std::vector<std::unique_ptr<CopyableFieldTrials>> providers;
  if (options.zero_playout_delay)
    providers.push_back(std::make_unique<ZeroPlayoutDelayFieldTrials>());
  if (options.warp) providers.push_back(std::make_unique<EnableWarpFieldTrials>());
  providers.push_back(std::make_unique<WorkerThreadSendFieldTrials>());
  return std::make_unique<CompositeFieldTrials>(std::move(providers));
}

}  // namespace

PeerConnectionFactory::PeerConnectionFactory(std::shared_ptr<RtcRuntime> runtime,
                                             PeerConnectionFactoryOptions options)
    : runtime_(std::move(runtime)),
      tracks_(TrackRegistry::create(runtime_)),
      capture_switches_(std::make_shared<CaptureSwitches>()) {
  webrtc::PeerConnectionFactoryDependencies deps;
  auto trials = make_trials(options);
  trials_ = trials->copy();
  deps.trials = std::move(trials);
  deps.network_thread = runtime_->network_thread();
  deps.worker_thread = runtime_->worker_thread();
  deps.signaling_thread = runtime_->signaling_thread();
  deps.socket_factory = runtime_->network_thread()->socketserver();
  // libwebrtc's packet sockets; see packet_socket_factory.h for what is left of their change.
  deps.packet_socket_factory = make_packet_socket_factory(*deps.socket_factory);
  // The microphone thread's posts of one read's frames reach the audio encoder as one task.
  deps.task_queue_factory =
      make_batching_task_queue_factory(webrtc::CreateDefaultTaskQueueFactory(deps.trials.get()));
  deps.event_log_factory =
      std::make_unique<webrtc::RtcEventLogFactory>(deps.task_queue_factory.get());

  if (options.zero_playout_delay)
    RTC_LOG(LS_INFO) << "WebRTC zero playout delay enabled with field trial: "
                     << "WebRTC-ForcePlayoutDelay/min_ms:0,max_ms:0/";
  if (options.warp)
    RTC_LOG(LS_INFO)
        << "WebRTC WARP: SPED enabled via field trial WebRTC-IceHandshakeDtls/Enabled/ "
           "(SNAP via RtcConfiguration.enable_sctp_snap)";

  auto* task_queue_factory = deps.task_queue_factory.get();
  runtime_->worker_thread()->BlockingCall([&] {
    auto proxy = rtc::make_ref_counted<AdmProxy>(
        *task_queue_factory, *runtime_->worker_thread(),
        [switches = capture_switches_] { return create_pulse_audio_device(switches); });
    audio_device_ = NativeRef<AdmProxy>(proxy.get());
  });
  audio_device_controller_ = std::make_shared<AudioDeviceController>(runtime_, audio_device_.get());

  cricket::MediaEngineDependencies media;
  media.task_queue_factory = deps.task_queue_factory.get();
  media.adm = rtc::scoped_refptr<webrtc::AudioDeviceModule>(audio_device_.get());
  media.audio_encoder_factory = create_audio_encoder_factory();
  media.audio_decoder_factory = create_audio_decoder_factory();
  media.video_encoder_factory = std::make_unique<VideoEncoderFactory>(default_encoder_backends());
  media.video_decoder_factory = std::make_unique<VideoDecoderFactory>();
  media.audio_processing = webrtc::AudioProcessingBuilder()
                               .SetCapturePostProcessing(make_capture_processor(capture_switches_))
                               .Create();
  media.trials = deps.trials.get();
  deps.media_engine = cricket::CreateMediaEngine(std::move(media));
  deps.call_factory = webrtc::CreateCallFactory();

  auto factory = webrtc::CreateModularPeerConnectionFactory(std::move(deps));
  if (!factory) {
    RTC_LOG_ERR(LS_ERROR) << "Failed to create PeerConnectionFactory";
    return;
  }
  if (options.loopback_candidates) {
    // A server on this machine, which may have no other interface: every adapter counts.
    webrtc::PeerConnectionFactoryInterface::Options factory_options;
    factory_options.network_ignore_mask = 0;
    factory->SetOptions(factory_options);
  }
  factory_ = NativeRef<webrtc::PeerConnectionFactoryInterface>(factory.get());
  // Last, on the worker thread: the caller goes on to make its connections meanwhile, and the
  // first of them waits for it only if it is keyed before libsrtp is ready.
  keep_srtp_initialised(*runtime_->worker_thread());
}

PeerConnectionFactory::~PeerConnectionFactory() {
  RTC_LOG(LS_VERBOSE) << "PeerConnectionFactory::~PeerConnectionFactory()";
  factory_.reset();
  audio_device_controller_.reset();
  runtime_->worker_thread()->BlockingCall([this] { audio_device_.reset(); });
}

Fallible<std::shared_ptr<PeerConnection>> PeerConnectionFactory::create_peer_connection(
    std::unique_ptr<PeerConnectionObserverWrapper> observer,
    const RtcConfiguration& configuration) {
  auto pc =
      std::make_shared<PeerConnection>(runtime_, tracks_, factory_.get(), std::move(observer));
  if (!pc->initialize(configuration))
    return std::unexpected(serialize_rtc_error(
        {.error_type = kRtcErrorInternal, .message = "failed to initialize pc"}));
  return pc;
}

RtpCapabilitiesRecord PeerConnectionFactory::rtp_sender_capabilities(MediaType kind) const {
  return from_native(factory_->GetRtpSenderCapabilities(static_cast<cricket::MediaType>(kind)));
}

std::shared_ptr<AudioTrack> PeerConnectionFactory::create_device_audio_track(
    const std::string& label) {
  cricket::AudioOptions options;
  options.echo_cancellation = true;
  options.auto_gain_control = capture_switches_->device_agc_enabled();
  options.noise_suppression = capture_switches_->device_ns_enabled();
  auto source = factory_->CreateAudioSource(options);
  if (!source) {
    RTC_LOG(LS_ERROR) << "Failed to create device audio source";
    return nullptr;
  }
  auto track = factory_->CreateAudioTrack(label, source.get());
  return track ? tracks_->track_for(*track) : nullptr;
}

std::shared_ptr<AudioTrack> PeerConnectionFactory::create_audio_track(const std::string& label,
                                                                      const AudioSource& source) {
  auto track = factory_->CreateAudioTrack(label, source.native());
  return track ? tracks_->track_for(*track) : nullptr;
}

std::shared_ptr<VideoTrack> PeerConnectionFactory::create_video_track(
    const std::string& label, const VideoTrackSource& source) {
  auto track = factory_->CreateVideoTrack(label, source.native());
  return track ? tracks_->track_for(*track) : nullptr;
}

std::shared_ptr<PeerConnectionFactory> create_peer_connection_factory(
    PeerConnectionFactoryOptions options) {
  return std::make_shared<PeerConnectionFactory>(RtcRuntime::create(), options);
}

}  // namespace brenthal

// libwebrtc's own answer to which vector instructions the processor has. The tg_owt build we link
// carries the AVX2 versions of the echo canceller's filters (and of the voice detector's), but
// its answer never reports AVX2, so they ran their SSE2 versions on every processor. This
// definition takes the place of the library's (the library's lives alone in its object file,
// which is then not linked): it reports AVX2 where the processor and the system support it (with
// FMA, which those files are built with), and SSE2 and SSE3 as the library does. In this file
// because every program that makes libwebrtc's audio processing links it.
namespace webrtc {
int GetCPUInfo(CPUFeature feature) {
  __builtin_cpu_init();
  switch (feature) {
    case kSSE2:
      return __builtin_cpu_supports("sse2") ? 1 : 0;
    case kSSE3:
      return __builtin_cpu_supports("sse3") ? 1 : 0;
    case kAVX2:
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? 1 : 0;
  }
  return 0;
}
}  // namespace webrtc
