// Taking data-usage samples of a call's room: one bounded read of the room's transport
// statistics, added to the engine's traffic meter only while the call that asked is current.
//
//   co_await sample_call_traffic(context, room, generation);     // at a drop and at the leave
//   tasks.spawn(run_traffic_sampling(context, room, generation)); // every 3 s while connected
//
// Runs on the engine runtime; the state lock is taken only to check the generation and to
// change the meter, never across the statistics request. Nothing here logs or fails: a sample
// that is late, fails, or races with a change of connection state, sid or generation is
// dropped and the next one tries again.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "core/call/engine_context.h"

namespace orvix_core::call {

inline constexpr std::chrono::seconds kTrafficSamplePeriod{3};
inline constexpr std::chrono::milliseconds kExtraSampleLimit{200};

// One sample, waiting at most `limit` for the statistics. No sample while the room reconnects.
runtime::Awaitable<void> sample_traffic_with_timeout(Context context,
                                                     std::shared_ptr<livekit::Room> room,
                                                     std::uint64_t generation,
                                                     std::chrono::milliseconds limit);

// Fills in the running segment's missing sid, then one sample with a limit of 200 ms.
runtime::Awaitable<void> sample_call_traffic(Context context, std::shared_ptr<livekit::Room> room,
                                             std::uint64_t generation);

// Samples every 3 s (the first at once) while the room is connected; ends when a tick finds
// that `generation` is no longer the engine's current call. A late tick moves the following
// ones on instead of catching up.
runtime::Awaitable<void> run_traffic_sampling(Context context, std::shared_ptr<livekit::Room> room,
                                              std::uint64_t generation);

}  // namespace orvix_core::call
