// The bridge's only way back to its users: observer interfaces, the wrappers through which the
// bridge calls them, and the completion functions of asynchronous operations.
//
// A user implements an observer (every operation has an empty default) and hands the bridge a
// wrapper around a shared reference to it; the bridge object that reports the events owns the
// wrapper from then on and destroys it with itself. Each wrapper entry point passes its values
// to the observer's operation of the same name unchanged, at once, on the bridge's calling
// thread: peer-connection, description, candidate and statistics events arrive on libwebrtc's
// signaling thread, data-channel events on the thread libwebrtc reports them on. Handlers must
// be quick and must not throw: the entry points are noexcept, so a fault escaping a handler
// ends the process.

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "brenthal/src/events/peer_context.h"
#include "brenthal/src/events/states.h"
#include "brenthal/src/runtime/rtc_error.h"
#include "brenthal/src/video/video_frame.h"

namespace brenthal {

class Candidate;
class DataChannel;
class IceCandidate;
class MediaStream;
class RtpReceiver;
class RtpTransceiver;
class SessionDescription;

// --- data channel --------------------------------------------------------------------------

class DataChannelObserver {
 public:
  virtual ~DataChannelObserver() = default;
  virtual void on_state_change(DataState /*state*/) {}
  // `data` is valid only during the call.
  virtual void on_message(std::span<const uint8_t> /*data*/, bool /*binary*/) {}
  virtual void on_buffered_amount_change(uint64_t /*sent_data_size*/) {}
};

class DataChannelObserverWrapper final {
 public:
  explicit DataChannelObserverWrapper(std::shared_ptr<DataChannelObserver> observer)
      : observer_(std::move(observer)) {}
  void on_state_change(DataState state) const noexcept { observer_->on_state_change(state); }
  void on_message(std::span<const uint8_t> data, bool binary) const noexcept {
    observer_->on_message(data, binary);
  }
  void on_buffered_amount_change(uint64_t sent) const noexcept {
    observer_->on_buffered_amount_change(sent);
  }

 private:
  const std::shared_ptr<DataChannelObserver> observer_;
};

// --- audio sink ----------------------------------------------------------------------------

// Receives 10 ms chunks of a track's audio: interleaved 16-bit samples, `channels` x `frames`
// of them. Called on libwebrtc's delivering thread (the playout pull for remote tracks, the
// capture thread for local ones): must be quick and must not block.
class AudioSinkObserver {
 public:
  virtual ~AudioSinkObserver() = default;
  virtual void on_data(std::span<const int16_t> samples, int32_t sample_rate, size_t channels,
                       size_t frames) = 0;
};

class AudioSinkWrapper final {
 public:
  explicit AudioSinkWrapper(std::shared_ptr<AudioSinkObserver> observer)
      : observer_(std::move(observer)) {}
  void on_data(std::span<const int16_t> samples, int32_t rate, size_t channels,
               size_t frames) const noexcept {
    observer_->on_data(samples, rate, channels, frames);
  }

 private:
  const std::shared_ptr<AudioSinkObserver> observer_;
};

// --- video sink ----------------------------------------------------------------------------

// What a video source can deliver, as the sink learns it (absent values are false and 0).
struct VideoSourceConstraints {
  bool has_min_fps = false;
  double min_fps = 0;
  bool has_max_fps = false;
  double max_fps = 0;
  friend bool operator==(const VideoSourceConstraints&, const VideoSourceConstraints&) = default;
};

// Receives a track's video frames. Called on libwebrtc's delivering thread (the decoder for
// remote tracks, the capturing thread for local ones): must be quick and must not block.
class VideoSinkObserver {
 public:
  virtual ~VideoSinkObserver() = default;
  // The frame is the observer's; it shares the decoded pixels with libwebrtc.
  virtual void on_frame(std::unique_ptr<VideoFrame> frame) = 0;
  virtual void on_discarded_frame() {}
  virtual void on_constraints_changed(VideoSourceConstraints /*constraints*/) {}
};

class VideoSinkWrapper final {
 public:
  explicit VideoSinkWrapper(std::shared_ptr<VideoSinkObserver> observer)
      : observer_(std::move(observer)) {}
  void on_frame(std::unique_ptr<VideoFrame> frame) const noexcept {
    observer_->on_frame(std::move(frame));
  }
  void on_discarded_frame() const noexcept { observer_->on_discarded_frame(); }
  void on_constraints_changed(VideoSourceConstraints c) const noexcept {
    observer_->on_constraints_changed(c);
  }

 private:
  const std::shared_ptr<VideoSinkObserver> observer_;
};

// --- peer connection -----------------------------------------------------------------------

// The selected candidate pair changed.
struct CandidatePairChangeEvent {
  std::shared_ptr<Candidate> local;
  std::shared_ptr<Candidate> remote;
  int64_t last_data_received_ms = 0;
  std::string reason;
  int64_t estimated_disconnected_time_ms = 0;
};

class PeerConnectionObserver {
 public:
  virtual ~PeerConnectionObserver() = default;
  virtual void on_signaling_change(SignalingState) {}
  virtual void on_add_stream(std::shared_ptr<MediaStream>) {}
  virtual void on_data_channel(std::shared_ptr<DataChannel>) {}
  virtual void on_renegotiation_needed() {}
  virtual void on_negotiation_needed_event(uint32_t /*event_id*/) {}
  virtual void on_ice_connection_change(IceConnectionState) {}
  virtual void on_standardized_ice_connection_change(IceConnectionState) {}
  virtual void on_connection_change(PeerConnectionState) {}
  virtual void on_ice_gathering_change(IceGatheringState) {}
  virtual void on_ice_candidate(std::shared_ptr<IceCandidate>) {}
  virtual void on_ice_candidate_error(std::string /*address*/, int /*port*/, std::string /*url*/,
                                      int32_t /*error_code*/, std::string /*error_text*/) {}
  virtual void on_ice_candidates_removed(std::vector<std::shared_ptr<Candidate>>) {}
  virtual void on_ice_connection_receiving_change(bool /*receiving*/) {}
  virtual void on_ice_selected_candidate_pair_changed(CandidatePairChangeEvent) {}
  virtual void on_add_track(std::shared_ptr<RtpReceiver>,
                            std::vector<std::shared_ptr<MediaStream>>) {}
  virtual void on_track(std::shared_ptr<RtpTransceiver>) {}
  virtual void on_remove_track(std::shared_ptr<RtpReceiver>) {}
  virtual void on_interesting_usage(int32_t /*usage_pattern*/) {}
};

class PeerConnectionObserverWrapper final {
 public:
  explicit PeerConnectionObserverWrapper(std::shared_ptr<PeerConnectionObserver> observer)
      : o_(std::move(observer)) {}

  void on_signaling_change(SignalingState s) const noexcept { o_->on_signaling_change(s); }
  void on_add_stream(std::shared_ptr<MediaStream> s) const noexcept {
    o_->on_add_stream(std::move(s));
  }
  void on_data_channel(std::shared_ptr<DataChannel> c) const noexcept {
    o_->on_data_channel(std::move(c));
  }
  void on_renegotiation_needed() const noexcept { o_->on_renegotiation_needed(); }
  void on_negotiation_needed_event(uint32_t id) const noexcept {
    o_->on_negotiation_needed_event(id);
  }
  void on_ice_connection_change(IceConnectionState s) const noexcept {
    o_->on_ice_connection_change(s);
  }
  void on_standardized_ice_connection_change(IceConnectionState s) const noexcept {
    o_->on_standardized_ice_connection_change(s);
  }
  void on_connection_change(PeerConnectionState s) const noexcept { o_->on_connection_change(s); }
  void on_ice_gathering_change(IceGatheringState s) const noexcept {
    o_->on_ice_gathering_change(s);
  }
  void on_ice_candidate(std::shared_ptr<IceCandidate> c) const noexcept {
    o_->on_ice_candidate(std::move(c));
  }
  void on_ice_candidate_error(std::string address, int port, std::string url, int32_t code,
                              std::string text) const noexcept {
    o_->on_ice_candidate_error(std::move(address), port, std::move(url), code, std::move(text));
  }
  void on_ice_candidates_removed(std::vector<std::shared_ptr<Candidate>> c) const noexcept {
    o_->on_ice_candidates_removed(std::move(c));
  }
  void on_ice_connection_receiving_change(bool r) const noexcept {
    o_->on_ice_connection_receiving_change(r);
  }
  void on_ice_selected_candidate_pair_changed(CandidatePairChangeEvent e) const noexcept {
    o_->on_ice_selected_candidate_pair_changed(std::move(e));
  }
  void on_add_track(std::shared_ptr<RtpReceiver> r,
                    std::vector<std::shared_ptr<MediaStream>> s) const noexcept {
    o_->on_add_track(std::move(r), std::move(s));
  }
  void on_track(std::shared_ptr<RtpTransceiver> t) const noexcept { o_->on_track(std::move(t)); }
  void on_remove_track(std::shared_ptr<RtpReceiver> r) const noexcept {
    o_->on_remove_track(std::move(r));
  }
  void on_interesting_usage(int32_t p) const noexcept { o_->on_interesting_usage(p); }

 private:
  const std::shared_ptr<PeerConnectionObserver> o_;
};

// --- completions ---------------------------------------------------------------------------
// Each is called exactly once per operation and receives the operation's PeerContext back.

// create_offer / create_answer.
struct CreateSdpCompletion {
  std::function<void(PeerContext, std::unique_ptr<SessionDescription>)> on_success;
  std::function<void(PeerContext, RtcError)> on_error;
};
// set_local_description / set_remote_description / add_ice_candidate: type "NONE" on success.
using RtcErrorCompletion = std::function<void(PeerContext, RtcError)>;
// get_stats: libwebrtc's JSON array of statistics objects; empty text for an empty report.
using StatsCompletion = std::function<void(PeerContext, std::string)>;

}  // namespace brenthal
