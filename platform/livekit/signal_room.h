// The room behind RoomClient: one signalling session and the state it
// announces, with resume and full reconnect when the session drops or the
// server asks for it.
//
// Lives on its own strand; the session task and every request run there, and
// a small mutex guards what the getters read from other threads. Held by
// shared_ptr from the handle the caller owns and from its own tasks; dropping
// the caller's handle closes it.
#pragma once

#include "platform/livekit/participant_table.h"
#include "platform/livekit/room.h"
#include "platform/livekit/room_client.h"
#include "platform/livekit/rtc_session.h"
#include "platform/livekit/signal_client.h"
#include "platform/sequence/run_on.h"

#include <boost/asio/strand.hpp>

#include <map>
#include <mutex>

namespace livekit {

class SignalRoom : public std::enable_shared_from_this<SignalRoom> {
 public:
  struct Params {
    std::string url;
    std::string token;
    RoomOptions options;
    RoomClientSettings settings;
  };

  SignalRoom(boost::asio::any_io_executor caller, Params params);

  // Joins once; on success starts the session task.
  [[nodiscard]] boost::asio::awaitable<Result<void>> join();

  [[nodiscard]] std::shared_ptr<RoomEvents> events() const { return events_; }

  // Getters, from any thread.
  [[nodiscard]] std::string name() const;
  [[nodiscard]] std::optional<std::string> sid() const;
  [[nodiscard]] ConnectionState connection_state() const;
  [[nodiscard]] Participant local() const;
  [[nodiscard]] std::map<std::string, Participant> remote() const;

  // Requests, from any thread; the coroutines resume on the caller's executor.
  [[nodiscard]] boost::asio::awaitable<Result<void>> set_attributes(
      AttributeMap changes, std::chrono::milliseconds timeout);
  [[nodiscard]] Result<void> set_subscribed(std::string_view track_sid, bool subscribed);
  [[nodiscard]] Result<void> set_video_quality(std::string_view track_sid, VideoQuality quality);
  [[nodiscard]] Result<void> set_track_muted(std::string_view track_sid, bool muted);
  [[nodiscard]] boost::asio::awaitable<Result<void>> publish_data(std::vector<uint8_t> payload,
                                                                  DataPacketOptions options);
  [[nodiscard]] boost::asio::awaitable<Result<RoomStats>> stats();
  [[nodiscard]] boost::asio::awaitable<Result<TrackPublication>> publish_track(
      std::shared_ptr<LocalTrack> track, TrackPublishOptions options);
  [[nodiscard]] boost::asio::awaitable<Result<void>> unpublish_track(std::string track_sid);
  [[nodiscard]] std::vector<TrackPublication> local_tracks() const;
  boost::asio::awaitable<void> close();
  // Ends the session from a destructor: leave in the background.
  void close_detached();

 private:
  struct PendingAttributes {
    AttributeMap wanted;
    std::shared_ptr<AsyncQueue<Result<void>>> done;
  };

  // Coroutines take their owner as a parameter, so their frames hold it from
  // the start (co_spawn runs the body later).
  boost::asio::awaitable<Result<void>> join_on_strand(std::shared_ptr<SignalRoom> self,
                                                      std::optional<std::string> resume_sid,
                                                      bool announce);
  boost::asio::awaitable<void> session(std::shared_ptr<SignalRoom> self);
  boost::asio::awaitable<Result<void>> set_attributes_on_strand(std::shared_ptr<SignalRoom> self,
                                                                AttributeMap changes,
                                                                std::chrono::milliseconds timeout);
  boost::asio::awaitable<void> close_on_strand(std::shared_ptr<SignalRoom> self);
  boost::asio::awaitable<Result<void>> publish_data_on_strand(std::shared_ptr<SignalRoom> self,
                                                              std::vector<uint8_t> payload,
                                                              DataPacketOptions options);
  boost::asio::awaitable<Result<RoomStats>> stats_on_strand(std::shared_ptr<SignalRoom> self);
  // The media session for a join: the one made in the background when there is
  // one, else one made now.
  boost::asio::awaitable<Result<std::shared_ptr<RtcSession>>> media_for_join(
      std::shared_ptr<RtcSession::Prepared> preparing);
  // The callbacks through which a media session reaches this room (weakly).
  RtcSession::Callbacks media_callbacks();
  // Starts `prepared` for the join in place of any session before it.
  Result<void> start_media(const proto::JoinResponse& join,
                           Result<std::shared_ptr<RtcSession>> prepared);
  boost::asio::awaitable<Result<TrackPublication>> publish_track_on_strand(
      std::shared_ptr<SignalRoom> self, std::shared_ptr<LocalTrack> track,
      TrackPublishOptions options);
  boost::asio::awaitable<Result<void>> unpublish_track_on_strand(std::shared_ptr<SignalRoom> self,
                                                                 std::string track_sid);
  boost::asio::awaitable<Result<TrackPublication>> announce_local_track(
      std::shared_ptr<LocalTrack> track, TrackPublishOptions options);
  // After a full reconnect the server knows none of our tracks: announce them
  // again; callers may keep using the old sids.
  boost::asio::awaitable<void> republish_local_tracks(std::shared_ptr<SignalRoom> self);
  // A published video track's source learnt a new size: tell the server.
  void local_video_resized(const std::string& cid, VideoDimensions size);
  // The sid a track has now, following republications (under mutex_).
  std::string current_sid(std::string_view track_sid) const;
  // Media of a remote track arrived; announced once its participant record is known.
  void remote_track(std::string sid, std::shared_ptr<RemoteTrack> track);
  // Puts TrackUnsubscribed before the withdrawal of a subscribed track and
  // announces tracks whose media came before their record.
  void follow_remote_tracks(std::vector<RoomEvent>& events);
  // Handles one server message; returns false when the session must reconnect.
  void handle(proto::SignalResponse response);
  // After a lost session or a server request: resume, else a full reconnect.
  boost::asio::awaitable<bool> recover(bool resume);
  void emit(std::vector<RoomEvent>& events);
  void set_state(ConnectionState state);
  void finish(DisconnectReason reason);
  void send(proto::SignalRequest request);
  void settle_attributes();

  const boost::asio::any_io_executor caller_;
  boost::asio::strand<boost::asio::any_io_executor> strand_;
  Params params_;
  std::shared_ptr<RoomEvents> events_;

  // On strand_.
  std::shared_ptr<SignalClient> signal_;
  std::shared_ptr<RtcSession> rtc_;
  std::optional<proto::LeaveRequest> server_leave_;
  bool finished_ = false;
  bool closing_ = false;
  uint32_t next_request_id_ = 1;
  int ping_interval_ = 0;
  int ping_timeout_ = 0;
  // The server's configuration says a lost session is joined afresh.
  bool resume_disabled_ = false;
  std::size_t reported_drops_ = 0;
  std::map<uint32_t, PendingAttributes> pending_attributes_;
  std::map<std::string, std::shared_ptr<AsyncQueue<Result<proto::TrackInfo>>>>
      pending_publish_;                                                // by cid
  std::map<std::string, std::shared_ptr<RemoteTrack>> remote_tracks_;  // by sid
  std::map<std::string, std::shared_ptr<RemoteTrack>> early_tracks_;   // media before record

  // Guarded by mutex_ (written on strand_, read anywhere).
  mutable std::mutex mutex_;
  ParticipantTable table_;
  std::string room_name_;
  std::optional<std::string> room_sid_;
  struct LocalPublished {
    TrackPublication publication;
    std::shared_ptr<LocalTrack> track;
    std::string cid;
    TrackPublishOptions options;
  };
  std::map<std::string, LocalPublished> local_tracks_;  // by sid
  std::map<std::string, std::string> sid_aliases_;      // old sid -> new sid
  ConnectionState state_ = ConnectionState::Connecting;
};

}  // namespace livekit
