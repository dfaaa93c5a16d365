// Ending this member's transcript: the user's stop, a stop asked by another member, or a
// member whose claim wins taking it over.
//
//   co_await announce_transcribing(context, std::nullopt, false, generation);  // user's stop
//   co_await announce_transcribing(context, "bob", true, generation);          // bob takes over
//
// Takes the running transcription out of the state, ends it (its last lines are still
// delivered), clears "yantcall.transcribing" and reports `TranscriptStopped`. A stop without
// take-over while a start is still getting ready turns that start into a stopped one, and the
// members this member asked to take over (and the one it handed over to in the last 15 s) are
// told to stop too. Nothing runs and nothing starts: no attribute write, no event.
// Runs as a task on the engine runtime; the state lock is held only for short steps.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/call/engine_context.h"

namespace orvix_core::call {

// A handover is remembered this long: a stop within it is passed on to the new transcriber.
inline constexpr std::chrono::seconds kHandoverMemory{15};

// `by`: the member the stop came from, or the one taking over (`takeover`). `generation`: the
// call it was decided for; a stale call does nothing.
runtime::Awaitable<void> announce_transcribing(Context context, std::optional<std::string> by,
                                               bool takeover, std::uint64_t generation);

// Under the caller's lock: takes `asked` and the pending handover out of the state and returns
// who is told to stop: the asked members, then the handover target when it is under 15 s old
// (or lies ahead of `now`) and not listed yet, without `leave_out`.
[[nodiscard]] std::vector<std::string> take_stop_recipients(
    EngineState& state, std::chrono::steady_clock::time_point now,
    const std::optional<std::string>& leave_out);

}  // namespace orvix_core::call
