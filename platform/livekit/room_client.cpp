/*
 * Joins a room, with retries, and wraps the joined session in the handle the caller sees.
 * connect() builds a SignalRoom for each attempt; the first that joins is shared by the handle and
 * its local participant, and its event stream is returned beside them. Both wrappers keep no room
 * state and forward to that core, except that new tracks come from RtcSession. Dropping the handle
 * leaves the room, so the caller has to hold it for as long as the call lasts.
 */
#include "platform/livekit/room_client.h"

#include "platform/livekit/log.h"
#include "platform/livekit/rtc_session.h"
#include "platform/livekit/signal_room.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace livekit {

namespace asio = boost::asio;

namespace {

class SignalLocalParticipant final : public LocalParticipant {
 public:
  explicit SignalLocalParticipant(std::shared_ptr<SignalRoom> core) : core_(std::move(core)) {}

  // Each getter asks the core anew, so two calls in a row may straddle an update from the server.
  std::string identity() const override { return core_->local().identity; }
  std::string sid() const override { return core_->local().sid; }
  std::string name() const override { return core_->local().name; }
  AttributeMap attributes() const override { return core_->local().attributes; }
  std::vector<TrackPublication> tracks() const override { return core_->local_tracks(); }

  asio::awaitable<Result<void>> set_attributes(AttributeMap changes,
                                               std::chrono::milliseconds timeout) override {
    // This is a plain function, not a coroutine: it passes on the core's awaitable for the caller
    // to await.
    return core_->set_attributes(std::move(changes), timeout);
  }

  asio::awaitable<Result<void>> publish_data(std::vector<uint8_t> payload,
                                             DataPacketOptions options) override {
    return core_->publish_data(std::move(payload), std::move(options));
  }

  asio::awaitable<Result<TrackPublication>> publish_track(std::shared_ptr<LocalTrack> track,
                                                          TrackPublishOptions options) override {
    return core_->publish_track(std::move(track), options);
  }

  asio::awaitable<Result<void>> unpublish_track(std::string track_sid) override {
    return core_->unpublish_track(std::move(track_sid));
  }

  Result<void> set_track_muted(std::string_view track_sid, bool muted) override {
    return core_->set_track_muted(track_sid, muted);
  }

 private:
  const std::shared_ptr<SignalRoom> core_;
};

// The caller's handle: closing it (or dropping the last reference) leaves.
class SignalRoomHandle final : public Room {
 public:
  explicit SignalRoomHandle(std::shared_ptr<SignalRoom> core) : core_(core), local_(core) {}
  // A destructor cannot await close(), hence the detached form. It also runs after an explicit
  // close(), so the core has to accept both calls.
  ~SignalRoomHandle() override { core_->close_detached(); }

  std::string name() const override { return core_->name(); }
  std::optional<std::string> sid() const override { return core_->sid(); }
  ConnectionState connection_state() const override { return core_->connection_state(); }
  // The reference points into this handle and is valid only while the handle lives.
  LocalParticipant& local_participant() override { return local_; }
  std::map<std::string, Participant> remote_participants() const override {
    return core_->remote();
  }
  Result<void> set_subscribed(std::string_view track_sid, bool subscribed) override {
    return core_->set_subscribed(track_sid, subscribed);
  }
  Result<void> set_video_quality(std::string_view track_sid, VideoQuality quality) override {
    return core_->set_video_quality(track_sid, quality);
  }
  Result<std::shared_ptr<LocalTrack>> create_audio_track(std::string name) override {
    // The core is not involved, so the new track is not tied to this room until publish_track()
    // gets it.
    return RtcSession::create_audio_track(name);
  }
  Result<std::shared_ptr<LocalTrack>> create_audio_track(
      std::string name, std::shared_ptr<AudioSource> source) override {
    return RtcSession::create_audio_track(name, std::move(source));
  }
  Result<std::shared_ptr<LocalTrack>> create_video_track(
      std::string name, std::shared_ptr<VideoSource> source) override {
    return RtcSession::create_video_track(name, std::move(source));
  }
  asio::awaitable<Result<RoomStats>> stats() override { return core_->stats(); }
  asio::awaitable<void> close() override { return core_->close(); }

 private:
  const std::shared_ptr<SignalRoom> core_;
  SignalLocalParticipant local_;
};

}  // namespace

asio::awaitable<Result<Connection>> RoomClient::connect(std::string url, std::string token,
                                                        RoomOptions options) {
  auto executor = co_await asio::this_coro::executor;
  // A negative join_retries counts as 0, so at least one attempt is made; 2 gives three attempts.
  const int attempts = 1 + std::max(0, options.join_retries);
  Error last;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    // The first attempt starts at once. A wait that fails, for instance because it was cancelled,
    // leaves connect() as an exception and not as an Error.
    if (attempt > 1 && settings_.retry_delay.count() > 0) {
      asio::steady_timer timer(executor, settings_.retry_delay);
      co_await timer.async_wait(asio::use_awaitable);
    }
    // Each attempt gets a new core, so no state of a failed join carries over. The url, token and
    // options are copied, not moved, because the next attempt needs them again.
    auto core =
        std::make_shared<SignalRoom>(executor, SignalRoom::Params{url, token, options, settings_});
    auto joined = co_await core->join();
    if (joined) {
      Connection connection;
      // The handle is made only after the join succeeded, since its destructor would otherwise ask
      // an unjoined core to leave.
      connection.room = std::make_shared<SignalRoomHandle>(core);
      connection.events = core->events();
      co_return connection;
    }
    last = joined.error();
    log()->warn("connect attempt {} of {} failed: {}", attempt, attempts, last.message);
    // With join_retries at 3, an unreachable server is tried four times and a refusal with status
    // 500 as well, but a 401 or an invalid argument ends the loop after the first.
    if (last.is_auth_refusal() || last.kind == ErrorKind::InvalidArgument) {
      break;
    }
  }
  // Reached only after a failed attempt, so `last` holds a real error: the most recent one.
  // Earlier ones appear only in the log.
  co_return std::unexpected(last);
}

}  // namespace livekit
