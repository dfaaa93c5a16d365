/*
 * Carries calls to one libwebrtc peer connection and its events back to the user's observer.
 * `initialize` must succeed before the other calls, which use the connection without testing it;
 * the native observer is made earlier, in the constructor, because libwebrtc wants it at creation.
 * Requests answered later (offers, answers, descriptions, candidates, statistics) hand libwebrtc a
 * context and a completion to call when done. Events arrive on the signaling thread and are
 * wrapped in the bridge's own types. Destruction first detaches the observer on that thread, then
 * lets the connection go.
 */
#include "brenthal/src/peer/peer_connection.h"

#include <malloc.h>

#include <atomic>

#include "api/peer_connection_interface.h"
#include "api/stats/rtc_stats_collector_callback.h"
#include "api/stats/rtc_stats_report.h"
#include "brenthal/src/peer/data_channel.h"
#include "brenthal/src/rtp/rtp_parameters_native.h"
#include "brenthal/src/rtp/rtp_sender.h"
#include "brenthal/src/rtp/rtp_transceiver.h"
#include "brenthal/src/runtime/webrtc.h"
#include "brenthal/src/sdp/jsep.h"
#include "brenthal/src/sdp/jsep_observers.h"
#include "brenthal/src/track/media_stream_track.h"
#include "brenthal/src/track/track_registry.h"
#include "rtc_base/logging.h"
#include "rtc_base/thread.h"

namespace brenthal {

// Starts from libwebrtc's defaults, so whatever is not set here keeps them. The enums are cast by
// value, so the bridge's numbering has to match libwebrtc's.
webrtc::PeerConnectionInterface::RTCConfiguration to_native_configuration(
    const RtcConfiguration& configuration) {
  webrtc::PeerConnectionInterface::RTCConfiguration out;
  for (const auto& server : configuration.ice_servers) {
    webrtc::PeerConnectionInterface::IceServer native;
    for (const auto& url : server.urls) native.urls.push_back(cut_at_nul(url));
    native.username = cut_at_nul(server.username);
    native.password = cut_at_nul(server.password);
    out.servers.push_back(std::move(native));
  }
  out.continual_gathering_policy =
      static_cast<webrtc::PeerConnectionInterface::ContinualGatheringPolicy>(
          configuration.continual_gathering_policy);
  out.type = static_cast<webrtc::PeerConnectionInterface::IceTransportsType>(
      configuration.ice_transport_type);
  out.ice_candidate_pool_size = configuration.ice_candidate_pool_size;
  // enable_sctp_snap: this libwebrtc has no SNAP switch.
  return out;
}

// Turns libwebrtc's peer-connection notifications into calls of the user's observer. Called on
// the signaling thread. `detach_s` stops the forwarding for good; after it the object may
// outlive its PeerConnection (while receivers or transceivers keep libwebrtc's connection).
class NativePeerConnectionObserver final : public webrtc::PeerConnectionObserver {
 public:
  NativePeerConnectionObserver(std::shared_ptr<RtcRuntime> runtime,
                               std::shared_ptr<TrackRegistry> tracks,
                               std::unique_ptr<PeerConnectionObserverWrapper> observer)
      : runtime_(std::move(runtime)), tracks_(std::move(tracks)), observer_(std::move(observer)) {}

  // Called once the connection exists, which is after libwebrtc was given this observer; until
  // then the callbacks read a null connection. The pointer holds no reference.
  void set_peer_connection(webrtc::PeerConnectionInterface* pc) { pc_.store(pc); }
  // Stops the forwarding; returns the user's observer, which the caller destroys when no
  // callback of it can be running any more.
  [[nodiscard]] std::unique_ptr<PeerConnectionObserverWrapper> detach_s() {
    // The members the callbacks use have no lock. Running on the thread that delivers the events
    // is what keeps the detaching from racing with a callback.
    RTC_DCHECK_RUN_ON(runtime_->signaling_thread());
    pc_.store(nullptr);
    // A detached observer may outlive the runtime.
    tracks_.reset();
    runtime_.reset();
    // Moving the pointer out leaves observer_ null, which the callbacks test before they forward
    // anything.
    return std::move(observer_);
  }

  void OnSignalingChange(webrtc::PeerConnectionInterface::SignalingState state) override {
    if (observer_) observer_->on_signaling_change(static_cast<SignalingState>(state));
  }
  void OnAddStream(rtc::scoped_refptr<webrtc::MediaStreamInterface> stream) override {
    if (observer_) observer_->on_add_stream(std::make_shared<MediaStream>(tracks_, stream.get()));
  }
  // Not forwarded; the user's observer hears of removals per receiver, through OnRemoveTrack.
  void OnRemoveStream(rtc::scoped_refptr<webrtc::MediaStreamInterface>) override {}
  void OnDataChannel(rtc::scoped_refptr<webrtc::DataChannelInterface> channel) override {
    if (observer_)
      observer_->on_data_channel(std::make_shared<DataChannel>(runtime_, channel.get()));
  }
  void OnRenegotiationNeeded() override {
    if (observer_) observer_->on_renegotiation_needed();
  }
  void OnNegotiationNeededEvent(uint32_t event_id) override {
    if (observer_) observer_->on_negotiation_needed_event(event_id);
  }
  void OnIceConnectionChange(webrtc::PeerConnectionInterface::IceConnectionState state) override {
    if (observer_) observer_->on_ice_connection_change(static_cast<IceConnectionState>(state));
  }
  // A separate event from OnIceConnectionChange, and the two may report different states.
  // `ice_connection_state` reads the standardized state, the one reported here.
  void OnStandardizedIceConnectionChange(
      webrtc::PeerConnectionInterface::IceConnectionState state) override {
    if (observer_)
      observer_->on_standardized_ice_connection_change(static_cast<IceConnectionState>(state));
  }
  void OnConnectionChange(webrtc::PeerConnectionInterface::PeerConnectionState state) override {
    if (observer_) observer_->on_connection_change(static_cast<PeerConnectionState>(state));
  }
  void OnIceGatheringChange(webrtc::PeerConnectionInterface::IceGatheringState state) override {
    if (observer_) observer_->on_ice_gathering_change(static_cast<IceGatheringState>(state));
  }
  void OnIceCandidate(const webrtc::IceCandidateInterface* candidate) override {
    if (!observer_) return;
    // libwebrtc owns `candidate` and lends it for this call only, so the user gets a new one built
    // from its three parts.
    observer_->on_ice_candidate(std::make_shared<IceCandidate>(webrtc::CreateIceCandidate(
        candidate->sdp_mid(), candidate->sdp_mline_index(), candidate->candidate())));
  }
  void OnIceCandidateError(const std::string& address, int port, const std::string& url,
                           int error_code, const std::string& error_text) override {
    if (observer_) observer_->on_ice_candidate_error(address, port, url, error_code, error_text);
  }
  void OnIceCandidatesRemoved(const std::vector<cricket::Candidate>& candidates) override {
    if (!observer_) return;
    std::vector<std::shared_ptr<Candidate>> out;
    for (const auto& candidate : candidates) out.push_back(std::make_shared<Candidate>(candidate));
    observer_->on_ice_candidates_removed(std::move(out));
  }
  void OnIceConnectionReceivingChange(bool receiving) override {
    if (observer_) observer_->on_ice_connection_receiving_change(receiving);
  }
  void OnIceSelectedCandidatePairChanged(const cricket::CandidatePairChangeEvent& event) override {
    if (!observer_) return;
    observer_->on_ice_selected_candidate_pair_changed(CandidatePairChangeEvent{
        .local = std::make_shared<Candidate>(event.selected_candidate_pair.local_candidate()),
        .remote = std::make_shared<Candidate>(event.selected_candidate_pair.remote_candidate()),
        .last_data_received_ms = event.last_data_received_ms,
        .reason = event.reason,
        .estimated_disconnected_time_ms = event.estimated_disconnected_time_ms});
  }
  void OnAddTrack(
      rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver,
      const std::vector<rtc::scoped_refptr<webrtc::MediaStreamInterface>>& streams) override {
    if (!observer_) return;
    std::vector<std::shared_ptr<MediaStream>> out;
    for (const auto& stream : streams)
      out.push_back(std::make_shared<MediaStream>(tracks_, stream.get()));
    observer_->on_add_track(std::make_shared<RtpReceiver>(tracks_, receiver.get(), pc_.load()),
                            std::move(out));
  }
  void OnTrack(rtc::scoped_refptr<webrtc::RtpTransceiverInterface> transceiver) override {
    if (observer_)
      observer_->on_track(std::make_shared<RtpTransceiver>(tracks_, transceiver.get(), pc_.load()));
  }
  void OnRemoveTrack(rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver) override {
    if (observer_)
      observer_->on_remove_track(
          std::make_shared<RtpReceiver>(tracks_, receiver.get(), pc_.load()));
  }
  void OnInterestingUsage(int usage_pattern) override {
    if (observer_) observer_->on_interesting_usage(usage_pattern);
  }

 private:
  std::shared_ptr<RtcRuntime> runtime_;    // signaling thread; empty once detached
  std::shared_ptr<TrackRegistry> tracks_;  // signaling thread; empty once detached
  std::unique_ptr<PeerConnectionObserverWrapper> observer_;  // signaling thread
  // Atomic because `initialize` stores it on its caller's thread while callbacks read it on the
  // signaling thread.
  std::atomic<webrtc::PeerConnectionInterface*> pc_{nullptr};
};

namespace {

// Runs `body` on the signaling thread and waits for it; on that thread it runs at once
// (libwebrtc forbids a thread to block on itself).
template <typename F>
auto on_signaling_thread(rtc::Thread& signaling, F&& body) {
  // This is the case when the user asks for a description from inside an observer callback, which
  // already runs on the signaling thread.
  if (signaling.IsCurrent()) return body();
  return signaling.BlockingCall(std::forward<F>(body));
}

// Hands libwebrtc's statistics report to the caller as JSON, once.
class NativeRtcStatsCollector : public webrtc::RTCStatsCollectorCallback {
 public:
  NativeRtcStatsCollector(PeerContext context, StatsCompletion on_stats)
      : context_(std::move(context)), on_stats_(std::move(on_stats)) {}

  void OnStatsDelivered(
      const rtc::scoped_refptr<const webrtc::RTCStatsReport>& report) noexcept override {
    // A missing report and one without entries both give an empty string, not an empty JSON array,
    // so the receiver must check before parsing.
    std::string json = report && report->size() > 0 ? report->ToJson() : std::string();
    // The context is moved out, so a second delivery would have none to pass on. As the method is
    // noexcept, an exception leaving the completion ends the process.
    on_stats_(std::move(context_), std::move(json));
  }

 private:
  PeerContext context_;
  StatsCompletion on_stats_;
};

webrtc::PeerConnectionInterface::RTCOfferAnswerOptions to_native(
    const OfferAnswerOptions& options) {
  webrtc::PeerConnectionInterface::RTCOfferAnswerOptions out;
  out.offer_to_receive_video = options.offer_to_receive_video;
  out.offer_to_receive_audio = options.offer_to_receive_audio;
  out.voice_activity_detection = options.voice_activity_detection;
  out.ice_restart = options.ice_restart;
  out.use_rtp_mux = options.use_rtp_mux;
  out.raw_packetization_for_video = options.raw_packetization_for_video;
  out.num_simulcast_layers = options.num_simulcast_layers;
  out.use_obsolete_sctp_sdp = options.use_obsolete_sctp_sdp;
  return out;
}

}  // namespace

// Makes no connection yet; `initialize` does. native_observer_ is built from the members runtime_
// and tracks_, since the parameters of those names are already moved from, so both members must be
// declared before it.
PeerConnection::PeerConnection(std::shared_ptr<RtcRuntime> runtime,
                               std::shared_ptr<TrackRegistry> tracks,
                               webrtc::PeerConnectionFactoryInterface* factory,
                               std::unique_ptr<PeerConnectionObserverWrapper> observer)
    : runtime_(std::move(runtime)),
      tracks_(std::move(tracks)),
      factory_(factory),
      native_observer_(
          std::make_unique<NativePeerConnectionObserver>(runtime_, tracks_, std::move(observer))) {
  RTC_LOG(LS_VERBOSE) << "PeerConnection::PeerConnection()";
}

namespace {

// Drops the last references of a finished PeerConnection: libwebrtc's connection, then the
// native observer. libwebrtc keeps a plain pointer to its observer until the connection is
// closed; when the connection lives on unclosed (receivers or transceivers still hold it), the
// detached observer (a few bytes, holding nothing) is left to the process.
void release_connection(NativeRef<webrtc::PeerConnectionInterface> connection,
                        std::unique_ptr<NativePeerConnectionObserver> observer) {
  // Stays true when there is no connection, as after a failed `initialize`: then nothing can point
  // to the observer and it is destroyed on return.
  bool observer_unused = true;
  if (auto* pc = connection.get()) {
    // Read while our reference still keeps the connection alive; after the Release below `pc` may
    // dangle.
    const bool closed = pc->signaling_state() == webrtc::PeerConnectionInterface::kClosed;
    // The extra reference lets the final Release report whether anyone else holds the connection.
    // As sole owner the count goes 1, 2, 1, 0 and Release answers kDroppedLastRef; with one
    // transceiver holding on it goes 2, 3, 2, 1 and the connection lives on.
    pc->AddRef();
    connection.reset();
    observer_unused = pc->Release() == rtc::RefCountReleaseStatus::kDroppedLastRef || closed;
  }
  // Giving up ownership without deleting is deliberate, because libwebrtc may still call the
  // observer. Otherwise the unique_ptr destroys it on return, after the connection's reference has
  // been dropped.
  if (!observer_unused) (void)observer.release();
}

}  // namespace

PeerConnection::~PeerConnection() {
  RTC_LOG(LS_VERBOSE) << "PeerConnection::~PeerConnection()";
  rtc::Thread& signaling = *runtime_->signaling_thread();
  if (signaling.IsCurrent()) {
    // Possibly inside one of the observer's own callbacks, with libwebrtc's connection in the
    // middle of a call: stop the events now, let go of everything once the callback is over.
    auto wrapper = native_observer_->detach_s();
    // The task must own all it touches, because this PeerConnection is gone by the time it runs.
    // Posting puts it behind the callback now on the stack, so neither the user's observer nor the
    // connection is destroyed underneath it.
    signaling.PostTask([wrapper = std::move(wrapper), observer = std::move(native_observer_),
                        connection = std::move(peer_connection_)]() mutable {
      wrapper.reset();
      release_connection(std::move(connection), std::move(observer));
    });
  } else {
    // Stop the forwarding on the signaling thread, so that no event is in flight after this.
    auto wrapper = signaling.BlockingCall([this] { return native_observer_->detach_s(); });
    // In this branch the user's observer is destroyed on the thread that dropped the
    // PeerConnection, not on the signaling thread.
    wrapper.reset();
    release_connection(std::move(peer_connection_), std::move(native_observer_));
  }
  factory_.reset();
}

// On failure peer_connection_ stays empty and the object is good only for destruction.
bool PeerConnection::initialize(const RtcConfiguration& configuration) {
  // Passes a plain pointer: libwebrtc does not own the observer, which is why `release_connection`
  // takes such care over its lifetime.
  webrtc::PeerConnectionDependencies dependencies(native_observer_.get());
  auto result = factory_->CreatePeerConnectionOrError(to_native_configuration(configuration),
                                                      std::move(dependencies));
  if (!result.ok()) {
    RTC_LOG(LS_ERROR) << "Failed to create peer connection: " << result.error().message();
    return false;
  }
  peer_connection_ = NativeRef<webrtc::PeerConnectionInterface>(result.value().get());
  // From here on, receivers and transceivers delivered by events carry the connection.
  native_observer_->set_peer_connection(peer_connection_.get());
  return true;
}

// The offer or the error comes through `completion`, not through a return value. The observer is
// reference counted, so libwebrtc can keep it after the local reference ends with this call.
void PeerConnection::create_offer(const OfferAnswerOptions& options, PeerContext context,
                                  CreateSdpCompletion completion) {
  auto observer =
      rtc::make_ref_counted<NativeCreateSdpObserver>(std::move(context), std::move(completion));
  peer_connection_->CreateOffer(observer.get(), to_native(options));
}

// Works like `create_offer`, but libwebrtc needs a remote offer to be set first; without one the
// completion gets the error.
void PeerConnection::create_answer(const OfferAnswerOptions& options, PeerContext context,
                                   CreateSdpCompletion completion) {
  auto observer =
      rtc::make_ref_counted<NativeCreateSdpObserver>(std::move(context), std::move(completion));
  peer_connection_->CreateAnswer(observer.get(), to_native(options));
}

// Consumes `description`: its native part moves into libwebrtc, so a caller who wants the text
// afterwards must take it beforehand or ask `local_description`.
void PeerConnection::set_local_description(std::unique_ptr<SessionDescription> description,
                                           PeerContext context, RtcErrorCompletion on_complete) {
  auto observer =
      rtc::make_ref_counted<NativeSetLocalSdpObserver>(std::move(context), std::move(on_complete));
  peer_connection_->SetLocalDescription(std::move(*description).take_native(), observer);
}

void PeerConnection::set_remote_description(std::unique_ptr<SessionDescription> description,
                                            PeerContext context, RtcErrorCompletion on_complete) {
  auto observer =
      rtc::make_ref_counted<NativeSetRemoteSdpObserver>(std::move(context), std::move(on_complete));
  peer_connection_->SetRemoteDescription(std::move(*description).take_native(), observer);
}

void PeerConnection::add_ice_candidate(const std::shared_ptr<IceCandidate>& candidate,
                                       PeerContext context, RtcErrorCompletion on_complete) {
  // Takes the native candidate out of a shared object, so each IceCandidate can be added once. A
  // second try finds it empty and is answered at once, on the caller's thread and before this
  // method returns.
  auto native = candidate->take();
  if (!native) {
    on_complete(std::move(context),
                RtcError{.error_type = 3, .message = "the candidate was already added"});
    return;
  }
  // libwebrtc takes the callback as a std::function, whose target must be copyable. Sharing the
  // context avoids copying it, and lets the lambda, which is not mutable, still move it out
  // through the pointer.
  auto shared_context = std::make_shared<PeerContext>(std::move(context));
  peer_connection_->AddIceCandidate(
      std::move(native),
      [shared_context, on_complete = std::move(on_complete)](webrtc::RTCError error) noexcept {
        // Moves the context out, so this is good for one call.
        on_complete(std::move(*shared_context), to_rtc_error(error));
      });
}

Fallible<std::shared_ptr<DataChannel>> PeerConnection::create_data_channel(
    const std::string& label, const DataChannelInit& init) {
  auto native_init = to_native_data_channel_init(init);
  auto result = peer_connection_->CreateDataChannelOrError(cut_at_nul(label), &native_init);
  if (!result.ok()) return std::unexpected(rtc_error_text(result.error()));
  // The new object holds the runtime but not this PeerConnection, and may outlive it.
  return std::make_shared<DataChannel>(runtime_, result.value().get());
}

// `track` must not be null. The scoped_refptr adds a reference of libwebrtc's own, so the sender
// can keep the track after the bridge's object is gone.
Fallible<std::shared_ptr<RtpTransceiver>> PeerConnection::add_transceiver(
    const std::shared_ptr<MediaStreamTrack>& track, const RtpTransceiverInitRecord& init) {
  auto result = peer_connection_->AddTransceiver(
      rtc::scoped_refptr<webrtc::MediaStreamTrackInterface>(track->native()), to_native(init));
  if (!result.ok()) return std::unexpected(rtc_error_text(result.error()));
  return std::make_shared<RtpTransceiver>(tracks_, result.value().get(), peer_connection_.get());
}

// Names only the kind of media, so the transceiver's sender starts without a track.
Fallible<std::shared_ptr<RtpTransceiver>> PeerConnection::add_transceiver_for_media(
    MediaType kind, const RtpTransceiverInitRecord& init) {
  auto result =
      peer_connection_->AddTransceiver(static_cast<cricket::MediaType>(kind), to_native(init));
  if (!result.ok()) return std::unexpected(rtc_error_text(result.error()));
  return std::make_shared<RtpTransceiver>(tracks_, result.value().get(), peer_connection_.get());
}

// `sender` must not be null and has to come from this connection; libwebrtc refuses a foreign one,
// and the refusal is returned as text.
Fallible<void> PeerConnection::remove_track(const std::shared_ptr<RtpSender>& sender) {
  auto error = peer_connection_->RemoveTrackOrError(
      rtc::scoped_refptr<webrtc::RtpSenderInterface>(sender->native()));
  if (!error.ok()) return std::unexpected(rtc_error_text(error));
  return {};
}

// Replaces the settings rather than merging them, because the native configuration is built from
// defaults each time. A caller changing one field must pass the others again: an empty ice_servers
// leaves the connection with no servers.
Fallible<void> PeerConnection::set_configuration(const RtcConfiguration& configuration) {
  auto error = peer_connection_->SetConfiguration(to_native_configuration(configuration));
  if (!error.ok()) return std::unexpected(rtc_error_text(error));
  return {};
}

// Wraps each sender anew on every call, so two calls return different RtpSender objects for the
// same libwebrtc sender. Comparing the pointers does not tell whether two senders are the same.
std::vector<std::shared_ptr<RtpSender>> PeerConnection::get_senders() const {
  std::vector<std::shared_ptr<RtpSender>> out;
  for (const auto& sender : peer_connection_->GetSenders())
    out.push_back(std::make_shared<RtpSender>(tracks_, sender.get(), peer_connection_.get()));
  return out;
}

// As with `get_senders`, the wrappers are new on each call.
std::vector<std::shared_ptr<RtpTransceiver>> PeerConnection::get_transceivers() const {
  std::vector<std::shared_ptr<RtpTransceiver>> out;
  for (const auto& transceiver : peer_connection_->GetTransceivers())
    out.push_back(
        std::make_shared<RtpTransceiver>(tracks_, transceiver.get(), peer_connection_.get()));
  return out;
}

// Returns without the statistics; the collector keeps the context and the completion until
// libwebrtc delivers the report to it.
void PeerConnection::get_stats(PeerContext context, StatsCompletion on_stats) {
  auto collector =
      rtc::make_ref_counted<NativeRtcStatsCollector>(std::move(context), std::move(on_stats));
  peer_connection_->GetStats(collector.get());
}

std::unique_ptr<SessionDescription> PeerConnection::local_description() const {
  // libwebrtc's description lives on the signaling thread: copy it there.
  return on_signaling_thread(
      *runtime_->signaling_thread(), [this]() -> std::unique_ptr<SessionDescription> {
        // libwebrtc answers with the pending description if there is one, otherwise the current
        // one, and null before either is set. The clone is made within the same task, so the
        // description cannot be replaced halfway through the copy.
        const auto* description = peer_connection_->local_description();
        return description ? std::make_unique<SessionDescription>(description->Clone()) : nullptr;
      });
}

std::unique_ptr<SessionDescription> PeerConnection::remote_description() const {
  return on_signaling_thread(
      *runtime_->signaling_thread(), [this]() -> std::unique_ptr<SessionDescription> {
        const auto* description = peer_connection_->remote_description();
        return description ? std::make_unique<SessionDescription>(description->Clone()) : nullptr;
      });
}

SignalingState PeerConnection::signaling_state() const {
  return static_cast<SignalingState>(peer_connection_->signaling_state());
}

PeerConnectionState PeerConnection::peer_connection_state() const {
  return static_cast<PeerConnectionState>(peer_connection_->peer_connection_state());
}

// Deliberately the standardized state, in step with on_standardized_ice_connection_change; the
// older on_ice_connection_change can differ from it.
IceConnectionState PeerConnection::ice_connection_state() const {
  return static_cast<IceConnectionState>(peer_connection_->standardized_ice_connection_state());
}

IceGatheringState PeerConnection::ice_gathering_state() const {
  return static_cast<IceGatheringState>(peer_connection_->ice_gathering_state());
}

// Keeps the reference, so the state getters still answer afterwards. The closed state also tells
// `release_connection` that the native observer can be destroyed even if receivers or transceivers
// still hold the connection.
void PeerConnection::close() {
  peer_connection_->Close();
  // A closed connection has freed its jitter buffers, codecs and transports; hand the heap
  // glibc keeps for them back to the system, as a call's end leaves the program at home.
  malloc_trim(0);
}

}  // namespace brenthal
