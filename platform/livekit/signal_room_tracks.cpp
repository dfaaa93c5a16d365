// SignalRoom's tracks: publishing ours, following and subscribing to remote
// ones, mutes and video quality.
#include "platform/livekit/bridge_tracks.h"
#include "platform/livekit/log.h"
#include "platform/livekit/signal_room.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>

namespace livekit {

namespace asio = boost::asio;

// Remote media is matched to participant records by sid: a track with a record is announced at
// once, one without waits in early_tracks_ (at most 64, further ones are dropped) until
// follow_remote_tracks finds its record. Local tracks are announced to the server, added to the
// media session once accepted, and kept in local_tracks_ so that republish_local_tracks can
// announce them again after a full reconnect. Callers' old sids are then led to the new ones by
// current_sid. The track maps for remote media belong to strand_, the table and local tracks to
// mutex_.
void SignalRoom::remote_track(std::string sid, std::shared_ptr<RemoteTrack> track) {
  ORVIX_DCHECK_RUN_ON(strand_);
  constexpr std::size_t kMaxEarlyTracks = 64;
  std::vector<RoomEvent> events;
  {
    std::lock_guard lock(mutex_);
    if (auto found = table_.find_track(sid)) {
      found->second.subscribed = true;
      remote_tracks_[sid] = track;
      events.emplace_back(TrackSubscribed{found->first, found->second, track});
    } else if (early_tracks_.size() < kMaxEarlyTracks) {
      early_tracks_[sid] = std::move(track);
    }
  }
  emit(events);
}

// Rebuilds the list in order: for a subscribed track A, [TrackUnpublished A] becomes
// [TrackUnsubscribed A, TrackUnpublished A]. A track already unsubscribed through set_subscribed
// is no longer in remote_tracks_, so it gets no second TrackUnsubscribed.
void SignalRoom::follow_remote_tracks(std::vector<RoomEvent>& events) {
  ORVIX_DCHECK_RUN_ON(strand_);
  std::vector<RoomEvent> out;
  for (auto& event : events) {
    if (auto* gone = std::get_if<TrackUnpublished>(&event)) {
      if (auto it = remote_tracks_.find(gone->publication.sid); it != remote_tracks_.end()) {
        if (auto* bridge = dynamic_cast<RemoteBridgeTrack*>(it->second.get())) {
          bridge->end();
        }
        out.emplace_back(TrackUnsubscribed{gone->identity, gone->publication, it->second});
        remote_tracks_.erase(it);
      }
    }
    // Moved only now, since `gone` points into this event.
    out.push_back(std::move(event));
  }
  // Waiting tracks are added after all the given events, so a listener hears of a track's record
  // before its subscription.
  std::lock_guard lock(mutex_);
  for (auto it = early_tracks_.begin(); it != early_tracks_.end();) {
    if (auto found = table_.find_track(it->first)) {
      found->second.subscribed = true;
      remote_tracks_[it->first] = it->second;
      out.emplace_back(TrackSubscribed{found->first, found->second, it->second});
      it = early_tracks_.erase(it);
    } else {
      ++it;
    }
  }
  events = std::move(out);
}

// Success means the sid is known and the request is queued, not that the server has acted.
// Subscribing only sends the request; TrackSubscribed follows when the media arrives.
// Unsubscribing also ends and forgets the track here, on the strand, where remote_tracks_ may be
// touched.
Result<void> SignalRoom::set_subscribed(std::string_view track_sid, bool subscribed) {
  {
    std::lock_guard lock(mutex_);
    if (!table_.find_track(track_sid)) {
      return make_error(ErrorKind::InvalidArgument, "no such remote track");
    }
  }
  proto::SignalRequest request;
  request.mutable_subscription()->add_track_sids(std::string(track_sid));
  request.mutable_subscription()->set_subscribe(subscribed);
  asio::post(strand_, [self = shared_from_this(), request = std::move(request),
                       sid = std::string(track_sid), subscribed]() mutable {
    self->send(std::move(request));
    if (subscribed) {
      return;
    }
    // Unsubscribing drops the track at once; the server stops its media.
    auto it = self->remote_tracks_.find(sid);
    if (it == self->remote_tracks_.end()) {
      return;
    }
    std::vector<RoomEvent> events;
    {
      std::lock_guard lock(self->mutex_);
      // The record may have gone between the check above and this handler; the track is then ended
      // and dropped without an event.
      if (auto found = self->table_.find_track(sid)) {
        found->second.subscribed = false;
        events.emplace_back(TrackUnsubscribed{found->first, found->second, it->second});
      }
    }
    if (auto* bridge = dynamic_cast<RemoteBridgeTrack*>(it->second.get())) {
      bridge->end();
    }
    self->remote_tracks_.erase(it);
    self->emit(events);
  });
  return {};
}

// The sid is not looked up, so an unknown one is still sent and reported as success. The quality
// is cast by number, so both enums must keep the same values; Off also sets the disabled flag.
Result<void> SignalRoom::set_video_quality(std::string_view track_sid, VideoQuality quality) {
  proto::SignalRequest request;
  request.mutable_track_setting()->add_track_sids(std::string(track_sid));
  request.mutable_track_setting()->set_quality(static_cast<proto::VideoQuality>(quality));
  request.mutable_track_setting()->set_disabled(quality == VideoQuality::Off);
  asio::post(strand_, [self = shared_from_this(), request = std::move(request)]() mutable {
    self->send(std::move(request));
  });
  return {};
}

Result<void> SignalRoom::set_track_muted(std::string_view track_sid, bool muted) {
  {
    std::lock_guard lock(mutex_);
    auto it = local_tracks_.find(current_sid(track_sid));
    if (it == local_tracks_.end()) {
      return make_error(ErrorKind::InvalidArgument, "no such local track");
    }
    // Applied even when the publication already has this mute state, so the track itself is
    // brought into line; only a change is sent to the server.
    it->second.track->set_enabled(!muted);
    if (it->second.publication.muted == muted) {
      return {};
    }
    it->second.publication.muted = muted;
  }
  proto::SignalRequest request;
  {
    std::lock_guard lock(mutex_);
    request.mutable_mute()->set_sid(current_sid(track_sid));
  }
  request.mutable_mute()->set_muted(muted);
  asio::post(strand_, [self = shared_from_this(), request = std::move(request)]() mutable {
    self->send(std::move(request));
  });
  return {};
}

std::vector<TrackPublication> SignalRoom::local_tracks() const {
  std::lock_guard lock(mutex_);
  std::vector<TrackPublication> out;
  for (const auto& [sid, published] : local_tracks_) {
    out.push_back(published.publication);
  }
  return out;
}

asio::awaitable<Result<TrackPublication>> SignalRoom::publish_track(
    std::shared_ptr<LocalTrack> track, TrackPublishOptions options) {
  co_return co_await asio::co_spawn(
      strand_, publish_track_on_strand(shared_from_this(), std::move(track), options),
      asio::use_awaitable);
}

asio::awaitable<Result<TrackPublication>> SignalRoom::publish_track_on_strand(
    [[maybe_unused]] std::shared_ptr<SignalRoom> self, std::shared_ptr<LocalTrack> track,
    TrackPublishOptions options) {
  ORVIX_DCHECK_RUN_ON(strand_);
  co_return co_await announce_local_track(std::move(track), options);
}

// Shared by first publication and republication, so LocalTrackPublished is emitted for both. The
// request goes out first, the coroutine waits on a queue filed under the track's cid, and only an
// accepted track is added to the media session and then to local_tracks_. A failure at any step
// leaves local_tracks_ unchanged.
asio::awaitable<Result<TrackPublication>> SignalRoom::announce_local_track(
    std::shared_ptr<LocalTrack> track, TrackPublishOptions options) {
  ORVIX_DCHECK_RUN_ON(strand_);
  const TrackSource source = options.source;
  auto rtc = rtc_;
  if (finished_ || closing_ || !rtc) {
    co_return std::unexpected(closed_room_error());
  }
  if (!track) {
    co_return make_error(ErrorKind::InvalidArgument, "no track to publish");
  }
  auto cid = RtcSession::track_cid(*track);
  if (!cid) {
    co_return std::unexpected(cid.error());
  }
  proto::SignalRequest request;
  auto* add = request.mutable_add_track();
  add->set_cid(*cid);
  add->set_name(track->name());
  add->set_type(track->kind() == TrackKind::Video ? proto::VIDEO : proto::AUDIO);
  add->set_source(static_cast<proto::TrackSource>(source));
  add->set_muted(!track->enabled());
  const VideoDimensions size = track->dimensions();
  if (track->kind() == TrackKind::Video) {
    // One layer at full size: we send no simulcast.
    add->set_width(size.width);
    add->set_height(size.height);
    // A source that has no size yet is announced as 0x0 without a layer; the resize listener below
    // reports the size later.
    if (size.width > 0 && size.height > 0) {
      auto* layer = add->add_layers();
      layer->set_quality(proto::HIGH);
      layer->set_width(size.width);
      layer->set_height(size.height);
    }
  }
  auto done = std::make_shared<AsyncQueue<Result<proto::TrackInfo>>>(strand_, 2);
  pending_publish_[*cid] = done;
  send(std::move(request));
  asio::steady_timer timer(strand_, params_.settings.request_timeout);
  timer.async_wait([done](boost::system::error_code ec) {
    if (!ec) {
      done->push(make_error(ErrorKind::Timeout, "the media server did not take the track"));
    }
  });
  auto info = co_await done->next();
  timer.cancel();
  pending_publish_.erase(*cid);
  if (!info) {
    co_return std::unexpected(closed_room_error());
  }
  if (!*info) {
    co_return std::unexpected(info->error());
  }
  // The room may have finished or reconnected during the wait. The answer then belongs to an
  // earlier session, and the track must not be added to it.
  if (finished_ || rtc != rtc_) {
    co_return std::unexpected(closed_room_error());
  }
  if (auto added = rtc->add_local_track(track, options); !added) {
    co_return std::unexpected(added.error());
  }
  TrackPublication publication = track_from_proto(**info);
  // The server's answer may not name a source; the one asked for is kept then.
  if (publication.source == TrackSource::Unknown) {
    publication.source = source;
  }
  publication.muted = !track->enabled();
  {
    std::lock_guard lock(mutex_);
    local_tracks_[publication.sid] = LocalPublished{publication, track, *cid, options};
  }
  // The listener holds the room weakly, so a video source doesn't keep it alive, and has its own
  // copy of the strand so it can post even when the room is gone. Posting is needed because
  // local_video_resized must run on the strand.
  if (auto* bridge = dynamic_cast<BridgeLocalTrack*>(track.get()); bridge && bridge->source()) {
    bridge->source()->set_resize_listener(
        [weak = weak_from_this(), strand = strand_, cid = *cid](VideoDimensions resized) {
          asio::post(strand, [weak, cid, resized] {
            if (auto room = weak.lock()) {
              room->local_video_resized(cid, resized);
            }
          });
        },
        size);
  }
  std::vector<RoomEvent> events{LocalTrackPublished{publication, track}};
  emit(events);
  co_return publication;
}

void SignalRoom::local_video_resized(const std::string& cid, VideoDimensions size) {
  ORVIX_DCHECK_RUN_ON(strand_);
  if (finished_) {
    return;
  }
  proto::SignalRequest request;
  {
    std::lock_guard lock(mutex_);
    // The listener knows only the cid while the map is keyed by sid, hence the search. A resize
    // for a track since unpublished finds nothing and is ignored.
    auto it = std::ranges::find_if(local_tracks_,
                                   [&](const auto& entry) { return entry.second.cid == cid; });
    if (it == local_tracks_.end()) {
      return;
    }
    it->second.publication.width = size.width;
    it->second.publication.height = size.height;
    auto* update = request.mutable_update_video_track();
    update->set_track_sid(it->first);
    update->set_width(size.width);
    update->set_height(size.height);
  }
  send(std::move(request));
}

asio::awaitable<void> SignalRoom::republish_local_tracks(
    [[maybe_unused]] std::shared_ptr<SignalRoom> self) {
  ORVIX_DCHECK_RUN_ON(strand_);
  std::map<std::string, LocalPublished> held;
  {
    std::lock_guard lock(mutex_);
    // Swapped out first because announce_local_track inserts into local_tracks_ during the loop,
    // and other work can change that map at each await. Iterating over `held` is unaffected by
    // either.
    held.swap(local_tracks_);
  }
  for (auto& [old_sid, published] : held) {
    TrackPublishOptions options = published.options;
    options.source = published.publication.source;
    auto again = co_await announce_local_track(published.track, options);
    if (!again) {
      log()->warn("couldn't publish {} again: {}", published.publication.name,
                 again.error().message);
      continue;
    }
    std::lock_guard lock(mutex_);
    // An unchanged sid must not be recorded: an alias to itself would send current_sid round until
    // its hop limit.
    if (again->sid != old_sid) {
      sid_aliases_[old_sid] = again->sid;
    }
  }
}

// Each republication can add a link, so the chain is followed to its end: with A -> B and B -> C,
// A gives B, then C, which has no alias and is returned. The hop limit ends the walk even on a
// cycle. An unknown sid comes back unchanged, and the caller's own lookup then rejects it.
std::string SignalRoom::current_sid(std::string_view track_sid) const {
  std::string sid(track_sid);
  for (int hops = 0; hops < 16; ++hops) {
    auto it = sid_aliases_.find(sid);
    if (it == sid_aliases_.end()) {
      break;
    }
    sid = it->second;
  }
  return sid;
}

asio::awaitable<Result<void>> SignalRoom::unpublish_track(std::string track_sid) {
  co_return co_await asio::co_spawn(
      strand_, unpublish_track_on_strand(shared_from_this(), std::move(track_sid)),
      asio::use_awaitable);
}

// Accepts a sid from before a reconnect. The entry is moved out under the lock because its cid and
// publication are still needed after the erase. Without a media session only the record goes, and
// the event is emitted all the same.
asio::awaitable<Result<void>> SignalRoom::unpublish_track_on_strand(
    [[maybe_unused]] std::shared_ptr<SignalRoom> self, std::string track_sid) {
  ORVIX_DCHECK_RUN_ON(strand_);
  LocalPublished gone;
  {
    std::lock_guard lock(mutex_);
    auto it = local_tracks_.find(current_sid(track_sid));
    if (it == local_tracks_.end()) {
      co_return make_error(ErrorKind::InvalidArgument, "no such local track");
    }
    gone = std::move(it->second);
    local_tracks_.erase(it);
  }
  if (rtc_) {
    rtc_->remove_local_track(gone.cid);
  }
  std::vector<RoomEvent> events{LocalTrackUnpublished{gone.publication}};
  emit(events);
  co_return Result<void>{};
}

}  // namespace livekit
