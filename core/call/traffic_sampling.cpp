/*
 * Reads a room's transport statistics within a time limit and adds them to the traffic meter if
 * the call, the connection state and the sid are still what they were before the wait. The
 * periodic loop and the single extra sample share this one bounded read. The generation number
 * ties each coroutine to its call.
 */
#include "core/call/traffic_sampling.h"
#include "core/call/shielded.h"

#include "core/call/deadline.h"
#include "core/call/traffic_meter.h"

namespace orvix_core::call {
namespace {

// Keeps the room alive for as long as the request runs, also after a deadline gave up on it.
runtime::Awaitable<livekit::Result<livekit::RoomStats>> room_stats(
    std::shared_ptr<livekit::Room> room) {
  auto asking = shielded(std::move(room), [](livekit::Room& r) { return r.stats(); });
  co_return co_await std::move(asking);
}

bool is_current(const Context& context, std::uint64_t generation) {
  auto lock = context->state->lock();
  return context->state->state().call_generation == generation;
}

}  // namespace

runtime::Awaitable<void> sample_traffic_with_timeout(Context context,
                                                     std::shared_ptr<livekit::Room> room,
                                                     std::uint64_t generation,
                                                     std::chrono::milliseconds limit) {
  const auto before = room->connection_state();
  if (before == livekit::ConnectionState::Reconnecting) co_return;
  const auto sid_before = room->sid();
  auto& clock = *context->clock;
  // Fixed before the request is made, so the time to set it up counts against the limit.
  const auto deadline = clock.now() + limit;
  auto request = room_stats(room);
  auto stats = co_await with_deadline(clock, deadline, std::move(request));
  if (!stats || !*stats) co_return;
  // The figures belong to the connection and the room instance they were asked of.
  if (room->connection_state() != before || room->sid() != sid_before) co_return;
  // The generation is compared under the same lock that covers the addition, so the call cannot
  // change between the two.
  auto lock = context->state->lock();
  EngineState& state = context->state->state();
  if (state.call_generation != generation || !state.traffic) co_return;
  add_traffic_sample(*state.traffic, sid_before, **stats);
}

runtime::Awaitable<void> sample_call_traffic(Context context, std::shared_ptr<livekit::Room> room,
                                             std::uint64_t generation) {
  {
    auto lock = context->state->lock();
    EngineState& state = context->state->state();
    if (state.call_generation != generation || !state.traffic) co_return;
    // Learned before sampling, so the segment has its sid even if the sample is then dropped.
    if (auto sid = room->sid()) learn_segment_sid(*state.traffic, *sid);
  }
  auto sampling = sample_traffic_with_timeout(context, room, generation, kExtraSampleLimit);
  co_await std::move(sampling);
}

runtime::Awaitable<void> run_traffic_sampling(Context context, std::shared_ptr<livekit::Room> room,
                                              std::uint64_t generation) {
  auto& clock = *context->clock;
  auto next = clock.now();
  while (true) {
    co_await clock.sleep_until(next);
    // Taken before the sample, so the time the sample needs does not lengthen the period.
    const auto tick = clock.now();
    if (!is_current(context, generation)) co_return;
    // Without a connection only this tick is skipped; the loop goes on and samples again after a
    // reconnect.
    if (room->connection_state() == livekit::ConnectionState::Connected) {
      auto sampling = sample_traffic_with_timeout(
          context, room, generation,
          std::chrono::duration_cast<std::chrono::milliseconds>(kTrafficSamplePeriod));
      co_await std::move(sampling);
    }
    // A tick due at 6 s that runs at 10 s puts the next at max(9, 13) = 13 s.
    next = std::max(next + kTrafficSamplePeriod, tick + kTrafficSamplePeriod);
  }
}

}  // namespace orvix_core::call
