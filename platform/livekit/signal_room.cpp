/*
 * Keeps a room joined over signalling connections that may come and go. join() makes the first
 * connection and starts session(), which reads server messages one by one, gives them to handle(),
 * and calls recover() when the connection ends; recover() resumes or joins afresh through the same
 * join_on_strand() and so replaces signal_. Control runs on strand_, while mutex_ is held briefly
 * around the participant table, track maps and connection state. Changes are collected as events
 * under the lock and pushed to events_ after it is released. finish() ends everything once, with
 * Disconnected as the last event.
 */
#include "platform/livekit/signal_room.h"

#include "platform/livekit/bridge_tracks.h"
#include "platform/livekit/log.h"

#include <fmt/format.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>

namespace livekit {

namespace asio = boost::asio;

namespace {

// Bound on a refreshed token, which is kept for later connections.
constexpr std::size_t kMaxTokenBytes = 16 * 1024;
constexpr std::size_t kMaxServerMessageBytes = 512;

// Turns the server's answer to a request into an error for the waiting caller. The text is cut at
// 512 bytes, and an empty one is replaced by the name of the reason, so the caller gets something
// to show.
Error refusal(const proto::RequestResponse& response) {
  std::string message = response.message().substr(0, kMaxServerMessageBytes);
  if (message.empty()) {
    message = proto::RequestResponse::Reason_Name(response.reason());
  }
  ErrorKind kind = response.reason() == proto::RequestResponse::NOT_ALLOWED
                       ? ErrorKind::NotAllowed
                       : ErrorKind::InvalidArgument;
  return Error{kind, message, std::nullopt};
}

}  // namespace

SignalRoom::SignalRoom(asio::any_io_executor caller, Params params)
    : caller_(caller),
      strand_(asio::make_strand(caller)),
      params_(std::move(params)),
      events_(std::make_shared<RoomEvents>(caller, kMaxQueuedRoomEvents)) {}

// The session task starts only after a successful join, as it reads from signal_ at once. After a
// failed join no task is left behind.
asio::awaitable<Result<void>> SignalRoom::join() {
  auto joined = co_await asio::co_spawn(
      strand_, join_on_strand(shared_from_this(), std::nullopt, false), asio::use_awaitable);
  if (joined) {
    asio::co_spawn(strand_, session(shared_from_this()), asio::detached);
  }
  co_return joined;
}

// Serves three cases: the first join (no sid, no announce), a resume (our participant sid), and a
// full rejoin (no sid, announce). Announce reports the differences from the room known before as
// events. On failure it is the caller that decides whether the room is finished.
asio::awaitable<Result<void>> SignalRoom::join_on_strand(
    [[maybe_unused]] std::shared_ptr<SignalRoom> self, std::optional<std::string> resume_sid,
    bool announce) {
  ORVIX_DCHECK_RUN_ON(strand_);
  SignalOptions options;
  options.query.auto_subscribe = params_.options.auto_subscribe;
  options.query.adaptive_stream = params_.options.adaptive_stream;
  options.query.version = params_.settings.version;
  options.query.resume_sid = resume_sid;
  options.connect_timeout = params_.settings.connect_timeout;
  options.protocol_second = params_.settings.protocol_second;
  options.resume_ping_interval = ping_interval_;
  options.resume_ping_timeout = ping_timeout_;
  // A fresh session makes its media connections while the server prepares its answer to the
  // join (once it has taken the token: a refused join makes none).
  std::shared_ptr<RtcSession::Prepared> preparing;
  if (!resume_sid) {
    // Capturing `preparing` by reference works because connect() calls this before it returns,
    // while this frame is suspended but alive.
    options.on_accepted = [this, &preparing] {
      preparing = RtcSession::prepare_in_background(strand_, params_.options, media_callbacks());
    };
  }
  // A join that ends without taking the prepared connections lets them go.
  auto let_preparation_go = [&preparing] {
    if (preparing) {
      preparing->close();
    }
  };
  auto opened = co_await SignalClient::connect(params_.url, params_.token, options);
  if (!opened) {
    let_preparation_go();
    co_return std::unexpected(opened.error());
  }
  // The room may have been finished while connect() was waiting. finish() could only abort the
  // client in signal_ at that time, so the new one has to be aborted here.
  if (finished_) {
    let_preparation_go();
    opened->client->abort();
    co_return std::unexpected(closed_room_error());
  }
  // Set before the media starts, so that requests sent through its callbacks go out on the new
  // connection.
  signal_ = opened->client;
  if (opened->first.has_join()) {
    const auto& join = opened->first.join();
    ping_interval_ = join.ping_interval();
    ping_timeout_ = join.ping_timeout();
    resume_disabled_ = join.client_configuration().resume_connection() == proto::DISABLED;
    // Filled under the lock and emitted after it. The unsubscribes come before table_.reset(),
    // because find_track() needs the old table to name the participant and publication.
    std::vector<RoomEvent> events;
    {
      std::lock_guard lock(mutex_);
      if (announce) {
        // A full reconnect makes new connections: every remote track ends.
        for (auto& [sid, track] : remote_tracks_) {
          if (auto found = table_.find_track(sid)) {
            events.emplace_back(TrackUnsubscribed{found->first, found->second, track});
          }
          // Only bridge tracks have an end() to call; other implementations are just dropped from
          // the map.
          if (auto* bridge = dynamic_cast<RemoteBridgeTrack*>(track.get())) {
            bridge->end();
          }
        }
        remote_tracks_.clear();
        early_tracks_.clear();
      }
      table_.reset(join.participant(), join.other_participants(), announce, events);
      room_name_ = join.room().name();
      std::optional<std::string> sid;
      if (!join.room().sid().empty()) {
        sid = join.room().sid();
      }
      // Only a rejoin that lands in a room with another sid is announced. The first join just
      // stores the sid, and an empty one from the server is stored as no value.
      if (announce && sid && sid != room_sid_) {
        events.emplace_back(RoomSidChanged{*sid});
      }
      room_sid_ = sid;
    }
    emit(events);
    auto prepared = co_await media_for_join(preparing);
    if (auto media = start_media(join, std::move(prepared)); !media) {
      // Without media the join counts as failed, so the signalling connection that did succeed is
      // dropped as well.
      signal_->abort();
      co_return std::unexpected(media.error());
    }
    log()->info("joined room {} as {}", join.room().name(), join.participant().identity());
  } else if (rtc_) {
    let_preparation_go();
    // A reconnect without a configuration leaves the earlier answer about resuming in force.
    if (opened->first.reconnect().has_client_configuration()) {
      resume_disabled_ =
          opened->first.reconnect().client_configuration().resume_connection() == proto::DISABLED;
    }
    // A resumed session: restart ICE on the publisher and tell the server
    // what we hold.
    rtc_->use_ice_servers(opened->first.reconnect(), params_.options);
    rtc_->restart_ice();
    proto::SignalRequest request;
    auto* sync = request.mutable_sync_state();
    // The media session fills in its part without mutex_ held; the lock below covers only the
    // track maps.
    rtc_->fill_sync_state(*sync);
    // Together with the sids below this reads as: stay subscribed to exactly the remote tracks we
    // still hold.
    sync->mutable_subscription()->set_subscribe(true);
    {
      std::lock_guard lock(mutex_);
      for (const auto& [sid, track] : remote_tracks_) {
        sync->mutable_subscription()->add_track_sids(sid);
      }
      for (const auto& [sid, published] : local_tracks_) {
        auto* entry = sync->add_publish_tracks();
        // Both ids go along: the cid is our name for the track, the sid is the server's.
        entry->set_cid(published.cid);
        entry->mutable_track()->set_sid(sid);
        entry->mutable_track()->set_name(published.publication.name);
        entry->mutable_track()->set_muted(published.publication.muted);
        entry->mutable_track()->set_type(
            published.publication.kind == TrackKind::Video ? proto::VIDEO : proto::AUDIO);
        entry->mutable_track()->set_source(
            static_cast<proto::TrackSource>(published.publication.source));
      }
    }
    send(std::move(request));
  }
  co_return Result<void>{};
}

// Hands over the connections begun while the server was answering, waiting if they aren't ready,
// or makes them now if none were begun. An ended queue without a result is reported as an internal
// error.
asio::awaitable<Result<std::shared_ptr<RtcSession>>> SignalRoom::media_for_join(
    std::shared_ptr<RtcSession::Prepared> preparing) {
  ORVIX_DCHECK_RUN_ON(strand_);
  if (!preparing) {
    co_return RtcSession::prepare(strand_, params_.options, media_callbacks());
  }
  auto made = co_await preparing->next();
  if (!made) {
    co_return make_error(ErrorKind::Internal, "couldn't start the media engine");
  }
  co_return std::move(*made);
}

// The old media session is closed first, whatever becomes of the new one. rtc_ is replaced only
// after start() succeeds; a session that fails to start is closed here, as nobody else will take
// it.
Result<void> SignalRoom::start_media(const proto::JoinResponse& join,
                                     Result<std::shared_ptr<RtcSession>> prepared) {
  ORVIX_DCHECK_RUN_ON(strand_);
  if (rtc_) {
    rtc_->close();
  }
  if (!prepared) {
    return std::unexpected(prepared.error());
  }
  if (auto started = (*prepared)->start(join, params_.options); !started) {
    (*prepared)->close();
    return std::unexpected(started.error());
  }
  rtc_ = std::move(*prepared);
  return {};
}

// The callbacks hold the room weakly: the room owns the media session, which stores them, so a
// strong pointer would form a cycle. They must be called on strand_, which send() and emit()
// check; once the room is gone they do nothing.
RtcSession::Callbacks SignalRoom::media_callbacks() {
  std::weak_ptr<SignalRoom> weak = weak_from_this();
  RtcSession::Callbacks callbacks;
  callbacks.send = [weak](proto::SignalRequest request) {
    if (auto self = weak.lock()) {
      self->send(std::move(request));
    }
  };
  callbacks.emit = [weak](RoomEvent event) {
    if (auto self = weak.lock()) {
      std::vector<RoomEvent> events;
      events.push_back(std::move(event));
      self->emit(events);
    }
  };
  callbacks.remote_track = [weak](std::string sid, std::shared_ptr<RemoteTrack> track) {
    if (auto self = weak.lock()) {
      self->remote_track(std::move(sid), std::move(track));
    }
  };
  // A failed connection resumes the session: dropping the socket leads the
  // session task there.
  callbacks.failed = [weak] {
    // When we are already leaving, a failed connection is expected and must not start a recovery.
    if (auto self = weak.lock(); self && self->signal_ && !self->finished_ && !self->closing_) {
      self->signal_->abort();
    }
  };
  callbacks.identity_of_sid = [weak](std::string_view sid) -> std::optional<std::string> {
    if (auto self = weak.lock()) {
      std::lock_guard lock(self->mutex_);
      return self->table_.identity_of_sid(sid);
    }
    return std::nullopt;
  };
  return callbacks;
}

// Lives as long as the room does, across reconnects. A lost socket or a RESUME leave tries to
// resume, a DISCONNECT leave finishes the room, and any other leave action asks for a fresh join.
asio::awaitable<void> SignalRoom::session([[maybe_unused]] std::shared_ptr<SignalRoom> self) {
  ORVIX_DCHECK_RUN_ON(strand_);
  {
    std::lock_guard lock(mutex_);
    // Set directly and not through set_state(), so the first join raises no ConnectionStateChanged
    // event.
    state_ = ConnectionState::Connected;
  }
  for (;;) {
    // Fetched anew on each turn, because recover() puts another client with its own queue into
    // signal_.
    auto messages = signal_->messages();
    auto message = co_await messages->next();
    if (finished_ || closing_) {
      co_return;
    }
    std::optional<bool> resume;
    if (message && std::holds_alternative<proto::SignalResponse>(*message)) {
      auto& response = std::get<proto::SignalResponse>(*message);
      if (!response.has_leave()) {
        handle(std::move(response));
        continue;
      }
      const auto& leave = response.leave();
      auto reason = disconnect_reason_from_wire(leave.reason());
      log()->info("the media server asks us to leave ({}, action {})",
                 disconnect_reason_name(reason), static_cast<int>(leave.action()));
      // Drops this connection before another is made. The SignalClosed it leaves in the old queue
      // is not read, as the next turn uses the new client's queue.
      signal_->abort();
      if (leave.action() == proto::LeaveRequest::DISCONNECT) {
        finish(reason);
        co_return;
      }
      resume = leave.action() == proto::LeaveRequest::RESUME;
    } else {
      std::string why = message ? std::get<SignalClosed>(*message).error.message : "closed";
      log()->warn("signalling lost: {}", why);
      resume = true;
    }
    if (!co_await recover(*resume)) {
      // Has no effect when recover() has already finished the room with a more exact reason.
      finish(DisconnectReason::SignalClose);
      co_return;
    }
  }
}

// Makes at most one resume attempt and one fresh join, with no retry after that. On false, either
// finish() has run with the server's reason, the room is closing, or the caller finishes it.
asio::awaitable<bool> SignalRoom::recover(bool resume) {
  ORVIX_DCHECK_RUN_ON(strand_);
  set_state(ConnectionState::Reconnecting);
  std::vector<RoomEvent> events{Reconnecting{}};
  emit(events);
  if (resume && resume_disabled_) {
    log()->info("the media server does not resume sessions: joining afresh");
    resume = false;
  }
  if (resume) {
    std::string sid;
    {
      std::lock_guard lock(mutex_);
      // Copied so that the lock isn't held while the coroutine is suspended.
      sid = table_.local().sid;
    }
    auto resumed = co_await join_on_strand(shared_from_this(), sid, false);
    if (resumed) {
      set_state(ConnectionState::Connected);
      events = {Reconnected{}};
      emit(events);
      co_return true;
    }
    log()->warn("resume failed: {}", resumed.error().message);
    // Only a lost session state calls for a fresh join; any other leave (we
    // were removed, the room is gone) ends the session.
    if (auto reason = resumed.error().leave_reason;
        reason && *reason != DisconnectReason::StateMismatch) {
      finish(*reason);
      co_return false;
    }
  }
  // A leave or a finish may have come during the failed resume; a fresh join would then bring the
  // user back into the room.
  if (finished_ || closing_) {
    co_return false;
  }
  auto rejoined = co_await join_on_strand(shared_from_this(), std::nullopt, true);
  if (!rejoined) {
    log()->warn("reconnect failed: {}", rejoined.error().message);
    if (auto reason = rejoined.error().leave_reason) {
      finish(*reason);
    }
    co_return false;
  }
  // Spawned: its answers arrive through the session task, which must go on.
  asio::co_spawn(strand_, republish_local_tracks(shared_from_this()), asio::detached);
  set_state(ConnectionState::Connected);
  events = {Reconnected{}};
  emit(events);
  co_return true;
}

// Applies one server message. Each case takes mutex_ for itself where it touches shared data, and
// the calls into rtc_ are made without it. Messages for tracks or requests we don't know are
// ignored.
void SignalRoom::handle(proto::SignalResponse response) {
  ORVIX_DCHECK_RUN_ON(strand_);
  std::vector<RoomEvent> events;
  // Only our own record in an `update` confirms attribute changes: any other
  // message could come before the server's refusal of values we already hold.
  bool own_update = false;
  switch (response.message_case()) {
    case proto::SignalResponse::kUpdate: {
      std::lock_guard lock(mutex_);
      for (const auto& participant : response.update().participants()) {
        table_.apply(participant, events);
        own_update = own_update || participant.identity() == table_.local().identity;
      }
      break;
    }
    case proto::SignalResponse::kSpeakersChanged: {
      std::lock_guard lock(mutex_);
      table_.apply(response.speakers_changed(), events);
      break;
    }
    case proto::SignalResponse::kRoomUpdate: {
      std::lock_guard lock(mutex_);
      const auto& room = response.room_update().room();
      // Repeated and empty sids raise no event.
      if (!room.sid().empty() && room.sid() != room_sid_) {
        room_sid_ = room.sid();
        events.emplace_back(RoomSidChanged{room.sid()});
      }
      break;
    }
    case proto::SignalResponse::kRequestResponse: {
      const auto& answer = response.request_response();
      // Erased once answered, so a later update of our record can't complete the same request
      // again.
      auto it = pending_attributes_.find(answer.request_id());
      if (it != pending_attributes_.end()) {
        it->second.done->push(answer.reason() == proto::RequestResponse::OK
                                  ? Result<void>{}
                                  : Result<void>(std::unexpected(refusal(answer))));
        pending_attributes_.erase(it);
      }
      break;
    }
    case proto::SignalResponse::kOffer:
      if (rtc_) {
        rtc_->on_offer(response.offer());
      }
      break;
    case proto::SignalResponse::kAnswer:
      if (rtc_) {
        rtc_->on_answer(response.answer());
      }
      break;
    case proto::SignalResponse::kTrickle:
      if (rtc_) {
        rtc_->on_trickle(response.trickle());
      }
      break;
    case proto::SignalResponse::kTrackPublished: {
      const auto& published = response.track_published();
      // Matched by cid, the id our publish request was filed under; the waiting publisher receives
      // the server's track record.
      if (auto it = pending_publish_.find(published.cid()); it != pending_publish_.end()) {
        it->second->push(published.track());
      }
      break;
    }
    case proto::SignalResponse::kMute: {
      // The server mutes one of our tracks. It never switches our
      // microphone or camera on: that is the user's alone.
      std::lock_guard lock(mutex_);
      auto it = local_tracks_.find(response.mute().sid());
      if (it == local_tracks_.end()) {
        break;
      }
      if (!response.mute().muted()) {
        log()->info("the media server asked to unmute a track; left muted");
        break;
      }
      it->second.track->set_enabled(false);
      it->second.publication.muted = true;
      break;
    }
    case proto::SignalResponse::kTrackUnpublished: {
      // Moved out of the map under the lock and dealt with after it, so remove_local_track() runs
      // with mutex_ free.
      std::optional<LocalPublished> gone;
      {
        std::lock_guard lock(mutex_);
        if (auto it = local_tracks_.find(response.track_unpublished().track_sid());
            it != local_tracks_.end()) {
          gone = std::move(it->second);
          local_tracks_.erase(it);
        }
      }
      if (gone) {
        if (rtc_) {
          rtc_->remove_local_track(gone->cid);
        }
        events.emplace_back(LocalTrackUnpublished{gone->publication});
      }
      break;
    }
    case proto::SignalResponse::kTrackSubscribed: {
      std::lock_guard lock(mutex_);
      if (auto it = local_tracks_.find(response.track_subscribed().track_sid());
          it != local_tracks_.end()) {
        events.emplace_back(LocalTrackSubscribed{it->second.publication, it->second.track});
      }
      break;
    }
    case proto::SignalResponse::kSubscriptionResponse: {
      const auto& failed = response.subscription_response();
      std::lock_guard lock(mutex_);
      if (auto found = table_.find_track(failed.track_sid())) {
        events.emplace_back(TrackSubscriptionFailed{
            found->first, failed.track_sid(),
            failed.err() == proto::SE_CODEC_UNSUPPORTED ? "codec not supported"
            : failed.err() == proto::SE_TRACK_NOTFOUND  ? "track not found"
                                                        : "subscription failed"});
      }
      break;
    }
    case proto::SignalResponse::kRefreshToken:
      // The next join or resume sends this token. An empty one or one over 16384 bytes is ignored
      // and the current token stays.
      if (!response.refresh_token().empty() && response.refresh_token().size() <= kMaxTokenBytes) {
        params_.token = response.refresh_token();
      }
      break;
    case proto::SignalResponse::kConnectionQuality: {
      std::lock_guard lock(mutex_);
      for (const auto& update : response.connection_quality().updates()) {
        // Updates for participants not in the table are skipped. The quality is clamped before the
        // cast, so a 7 from a newer server becomes 3 and not a value outside the enum.
        if (auto identity = table_.identity_of_sid(update.participant_sid())) {
          events.emplace_back(ConnectionQualityChanged{
              *identity, static_cast<ConnectionQuality>(std::clamp<int>(update.quality(), 0, 3))});
        }
      }
      break;
    }
    default:
      log()->debug("signalling: message {} not handled", static_cast<int>(response.message_case()));
      break;
  }
  // Has to come before emit(), which moves the events out and empties the vector.
  follow_remote_tracks(events);
  emit(events);
  // Done after emit(), so the events of the update are queued before a waiting attribute call is
  // told that it succeeded.
  if (own_update) {
    settle_attributes();
  }
}

// Completes each pending change whose wanted values all show in our record; an empty value means
// the key must be gone. Wanting a=1 and b empty is met by {a=1} but not by {a=1, b=2}, which keeps
// waiting for a later update or a refusal.
void SignalRoom::settle_attributes() {
  ORVIX_DCHECK_RUN_ON(strand_);
  AttributeMap held;
  {
    std::lock_guard lock(mutex_);
    held = table_.local().attributes;
  }
  for (auto it = pending_attributes_.begin(); it != pending_attributes_.end();) {
    bool done = std::ranges::all_of(it->second.wanted, [&](const auto& entry) {
      auto found = held.find(entry.first);
      return entry.second.empty() ? found == held.end()
                                  : found != held.end() && found->second == entry.second;
    });
    if (done) {
      it->second.done->push(Result<void>{});
      it = pending_attributes_.erase(it);
    } else {
      ++it;
    }
  }
}

// Stops at the first event the queue refuses and discards the rest, so the vector is empty
// afterwards in every case and can be reused. The warning appears only when the drop count has
// grown since the last one: 3 and again 3 warns once, a later 5 warns again.
void SignalRoom::emit(std::vector<RoomEvent>& events) {
  ORVIX_DCHECK_RUN_ON(strand_);
  for (auto& event : events) {
    if (!events_->push(std::move(event))) {
      break;
    }
  }
  events.clear();
  if (auto dropped = events_->dropped(); dropped > reported_drops_) {
    reported_drops_ = dropped;
    log()->warn("room events dropped: {} so far, the reader fell behind", dropped);
  }
}

// Setting the current state again raises no event. The lock ends before the push, so the queue is
// never entered with mutex_ held.
void SignalRoom::set_state(ConnectionState state) {
  ORVIX_DCHECK_RUN_ON(strand_);
  {
    std::lock_guard lock(mutex_);
    if (state_ == state) {
      return;
    }
    state_ = state;
  }
  events_->push(ConnectionStateChanged{state});
}

// Runs once; the first reason wins. finished_ is set first, so the session task, send() and the
// media's failure callback see it when the closing below reaches them. Waiting attribute calls are
// failed, since no answer can come any more, and Disconnected must go in before the queue closes.
void SignalRoom::finish(DisconnectReason reason) {
  ORVIX_DCHECK_RUN_ON(strand_);
  if (finished_) {
    return;
  }
  finished_ = true;
  set_state(ConnectionState::Disconnected);
  for (auto& [id, pending] : pending_attributes_) {
    pending.done->push(std::unexpected(closed_room_error()));
  }
  pending_attributes_.clear();
  if (signal_) {
    signal_->abort();
  }
  if (rtc_) {
    rtc_->close();
  }
  log()->info("left the room ({})", disconnect_reason_name(reason));
  events_->push(Disconnected{reason});
  events_->close();
}

// Requests are silently dropped before the first connection and after the end. During a reconnect
// signal_ may still be the old client, which discards what it is given once it has finished.
void SignalRoom::send(proto::SignalRequest request) {
  ORVIX_DCHECK_RUN_ON(strand_);
  if (signal_ && !finished_) {
    signal_->send(std::move(request));
  }
}

}  // namespace livekit
