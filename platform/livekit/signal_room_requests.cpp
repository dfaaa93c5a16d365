// SignalRoom's requests from its users: what the room holds now, attribute
// changes and their confirmation, data packets, statistics and closing.
#include "platform/livekit/log.h"
#include "platform/livekit/signal_room.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace livekit {

namespace asio = boost::asio;

// Getters copy the room's state out under mutex_. Requests hop to strand_ through co_spawn and
// await an _on_strand twin there, so the twin uses the strand's fields without a lock. An
// attribute change leaves a queue in pending_attributes_ and takes the first result to land in it,
// at the latest the timer's. Closing sets closing_ first and calls finish() last; attribute
// changes and data packets are turned away from the first step on.
std::string SignalRoom::name() const {
  std::lock_guard lock(mutex_);
  return room_name_;
}

std::optional<std::string> SignalRoom::sid() const {
  std::lock_guard lock(mutex_);
  return room_sid_;
}

ConnectionState SignalRoom::connection_state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

// Takes mutex_ itself, and std::mutex is not recursive: don't call it with the lock held.
Participant SignalRoom::local() const {
  std::lock_guard lock(mutex_);
  return table_.local();
}

std::map<std::string, Participant> SignalRoom::remote() const {
  std::lock_guard lock(mutex_);
  return table_.remote();
}

// The body runs only once awaited, so shared_from_this() needs the room still owned at that point,
// not just when the call is made.
asio::awaitable<Result<void>> SignalRoom::set_attributes(AttributeMap changes,
                                                         std::chrono::milliseconds timeout) {
  co_return co_await asio::co_spawn(
      strand_, set_attributes_on_strand(shared_from_this(), std::move(changes), timeout),
      asio::use_awaitable);
}

asio::awaitable<Result<void>> SignalRoom::set_attributes_on_strand(
    [[maybe_unused]] std::shared_ptr<SignalRoom> self, AttributeMap changes,
    std::chrono::milliseconds timeout) {
  ORVIX_DCHECK_RUN_ON(strand_);
  if (finished_ || closing_) {
    co_return std::unexpected(closed_room_error());
  }
  Participant local_now = local();
  // The merge serves the size check alone. With {a:1, b:2} held and {b:3} asked for, {a:1, b:3} is
  // measured and only {b:3} is sent.
  AttributeMap merged = local_now.attributes;
  for (const auto& [key, value] : changes) {
    merged[key] = value;
  }
  if (attribute_bytes(merged) > kMaxAttributeBytes) {
    co_return make_error(ErrorKind::InvalidArgument, "attributes too large");
  }
  uint32_t id = next_request_id_++;
  // Ids start at 1 and skip 0 when the counter wraps: after 4294967295 comes 1.
  if (next_request_id_ == 0) {
    next_request_id_ = 1;
  }
  proto::SignalRequest request;
  auto* update = request.mutable_update_metadata();
  update->set_name(local_now.name);
  update->set_metadata(local_now.metadata);
  update->set_request_id(id);
  for (const auto& [key, value] : changes) {
    (*update->mutable_attributes())[key] = value;
  }
  auto done = std::make_shared<AsyncQueue<Result<void>>>(strand_, 2);
  pending_attributes_[id] = PendingAttributes{std::move(changes), done};
  send(std::move(request));

  asio::steady_timer timer(strand_, timeout);
  // A cancelled timer runs this with an error and pushes nothing. The handler shares the queue, so
  // one that fires just as an answer arrives still has a live queue to push to.
  timer.async_wait([done](boost::system::error_code ec) {
    if (!ec) {
      done->push(make_error(ErrorKind::Timeout, "request timeout"));
    }
  });
  auto result = co_await done->next();
  timer.cancel();
  pending_attributes_.erase(id);
  if (!result) {
    co_return std::unexpected(closed_room_error());
  }
  co_return *result;
}

asio::awaitable<Result<void>> SignalRoom::publish_data(std::vector<uint8_t> payload,
                                                       DataPacketOptions options) {
  co_return co_await asio::co_spawn(
      strand_, publish_data_on_strand(shared_from_this(), std::move(payload), std::move(options)),
      asio::use_awaitable);
}

asio::awaitable<Result<void>> SignalRoom::publish_data_on_strand(
    [[maybe_unused]] std::shared_ptr<SignalRoom> self, std::vector<uint8_t> payload,
    DataPacketOptions options) {
  ORVIX_DCHECK_RUN_ON(strand_);
  // The local copy keeps this media session alive across the await even if rtc_ is replaced
  // meanwhile.
  auto rtc = rtc_;
  if (finished_ || closing_ || !rtc) {
    co_return std::unexpected(closed_room_error());
  }
  co_return co_await rtc->publish_data(std::move(payload), options,
                                       params_.settings.request_timeout);
}

asio::awaitable<Result<RoomStats>> SignalRoom::stats() {
  co_return co_await asio::co_spawn(strand_, stats_on_strand(shared_from_this()),
                                    asio::use_awaitable);
}

asio::awaitable<Result<RoomStats>> SignalRoom::stats_on_strand(
    [[maybe_unused]] std::shared_ptr<SignalRoom> self) {
  ORVIX_DCHECK_RUN_ON(strand_);
  auto rtc = rtc_;
  // No media session means empty statistics, not an error; closing_ alone doesn't stop the query.
  if (finished_ || !rtc) {
    co_return RoomStats{};
  }
  co_return co_await rtc->stats();
}

asio::awaitable<void> SignalRoom::close() {
  co_await asio::co_spawn(strand_, close_on_strand(shared_from_this()), asio::use_awaitable);
}

asio::awaitable<void> SignalRoom::close_on_strand(
    [[maybe_unused]] std::shared_ptr<SignalRoom> self) {
  ORVIX_DCHECK_RUN_ON(strand_);
  if (finished_ || closing_) {
    co_return;
  }
  // Set before the await, because other work runs on the strand while leave() is suspended. A
  // second close() then returns at once, without waiting for the first.
  closing_ = true;
  if (signal_) {
    co_await signal_->leave(DisconnectReason::ClientInitiated);
  }
  finish(DisconnectReason::ClientInitiated);
}

void SignalRoom::close_detached() {
  asio::co_spawn(strand_, close_on_strand(shared_from_this()), asio::detached);
}

}  // namespace livekit
