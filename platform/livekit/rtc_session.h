// The media side of one signalling session: the publisher and subscriber
// peer connections over the bridge, their negotiation, trickle, and the data
// channels that carry DataPackets.
//
// The server offers on the subscriber connection and we answer; we offer on
// the publisher connection, one offer at a time, and the server answers.
// Candidates go both ways as `trickle`, queued until the connection they
// belong to has its remote description. Packets are sent on the publisher's
// `_reliable`/`_lossy` channels and read from every channel we hold.
//
// Lives on the room's strand: every method runs there. The bridge's callbacks
// arrive on libwebrtc's threads and are posted to the strand through a weak
// reference, so a closed session hears nothing more. close() closes both
// connections; the session is useless afterwards.
#pragma once

#include "platform/livekit/async_queue.h"
#include "platform/livekit/audio_source.h"
#include "platform/livekit/error.h"
#include "platform/livekit/proto/livekit_signal.pb.h"
#include "platform/livekit/room_event.h"
#include "platform/livekit/types.h"
#include "platform/livekit/video_source.h"
#include "platform/livekit/wake_signal.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/strand.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace livekit {

class RtcSession : public std::enable_shared_from_this<RtcSession> {
 public:
  struct Callbacks {
    // A request for the server (on the strand).
    std::function<void(proto::SignalRequest)> send;
    // An event for the room's reader (on the strand).
    std::function<void(RoomEvent)> emit;
    // A remote track's media arrived, named by its track sid (on the strand).
    std::function<void(std::string, std::shared_ptr<RemoteTrack>)> remote_track;
    // A peer connection failed; the session should resume (on the strand).
    std::function<void()> failed;
    // The identity of the participant with this sid, for packets that name
    // their sender only by sid (on the strand).
    std::function<std::optional<std::string>(std::string_view)> identity_of_sid;
  };

  using Strand = boost::asio::strand<boost::asio::any_io_executor>;
  using Prepared = AsyncQueue<Result<std::shared_ptr<RtcSession>>>;

  // Makes both connections and the publisher's data channels with our own ICE
  // servers only; start() takes the join's. Any thread: nothing else knows the
  // session yet.
  [[nodiscard]] static Result<std::shared_ptr<RtcSession>> prepare(Strand strand,
                                                                   const RoomOptions& options,
                                                                   Callbacks callbacks);
  // prepare() on the media set-up thread, so that a join makes its
  // connections while its signal connection opens (the media engine takes a
  // few milliseconds for them, and the process's first ones start the engine
  // itself). The result comes through the queue; one that finds it closed is
  // let go there.
  [[nodiscard]] static std::shared_ptr<Prepared> prepare_in_background(Strand strand,
                                                                       RoomOptions options,
                                                                       Callbacks callbacks);
  // Takes the join's ICE servers and relay policy. Negotiates the publisher at
  // once when the join asks for it (publisher primary or fast publish);
  // otherwise before the first packet.
  [[nodiscard]] Result<void> start(const proto::JoinResponse& join, const RoomOptions& options);
  ~RtcSession();

  void on_offer(const proto::SessionDescription& offer);
  void on_answer(const proto::SessionDescription& answer);
  void on_trickle(const proto::TrickleRequest& trickle);
  // After a resume: take the ICE servers of the server's answer (TURN
  // credentials may have been renewed), if it names any.
  void use_ice_servers(const proto::ReconnectResponse& reconnect, const RoomOptions& options);
  // After a resume: restart ICE on the publisher (the server re-offers the
  // subscriber).
  void restart_ice();
  // Our side of a resumed session: the last subscriber offer and answer and
  // the data channels.
  void fill_sync_state(proto::SyncState& state) const;

  // Sends one packet; waits (at most `open_timeout`) for the publisher's
  // channel to open first.
  [[nodiscard]] boost::asio::awaitable<Result<void>> publish_data(
      std::vector<uint8_t> payload, const DataPacketOptions& options,
      std::chrono::milliseconds open_timeout);

  [[nodiscard]] boost::asio::awaitable<Result<RoomStats>> stats();

  // The microphone of the bridge's audio device as a local track.
  [[nodiscard]] static Result<std::shared_ptr<LocalTrack>> create_audio_track(
      const std::string& name);
  // A local video track sending what the caller pushes into `source`.
  [[nodiscard]] static Result<std::shared_ptr<LocalTrack>> create_audio_track(
      const std::string& name, std::shared_ptr<AudioSource> source);
  [[nodiscard]] static Result<std::shared_ptr<LocalTrack>> create_video_track(
      const std::string& name, std::shared_ptr<VideoSource> source);
  // The SDP id of a track made here (the `cid` of add_track); an error for
  // tracks made elsewhere.
  [[nodiscard]] static Result<std::string> track_cid(const LocalTrack& track);
  // Sends a published track on the publisher connection and renegotiates. For
  // a video track its sender takes the options' encoding limit (its one
  // encoding's caps) and degradation preference.
  [[nodiscard]] Result<void> add_local_track(const std::shared_ptr<LocalTrack>& track,
                                             const TrackPublishOptions& options = {});
  void remove_local_track(const std::string& cid);

  // True once the subscriber connection is connected.
  [[nodiscard]] bool connected() const;
  void close();

  struct State;

 private:
  friend class RtcSessionAccess;
  RtcSession(Strand strand, Callbacks callbacks);

  std::unique_ptr<State> state_;
};

}  // namespace livekit
