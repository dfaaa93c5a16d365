/*
 * Turns local state into attribute values, reads other members' values, and writes one key with a
 * time limit. A write passes the same timeout to the room client and to a deadline on the caller's
 * clock, so whichever ends first releases the caller.
 */
#include "core/call/attributes.h"
#include "core/call/shielded.h"

#include "core/call/deadline.h"

namespace orvix_core::call {
namespace {

// Keeps the room alive for as long as the write runs, also after a deadline gave up on it.
runtime::Awaitable<livekit::Result<void>> write_attributes(std::shared_ptr<livekit::Room> room,
                                                           livekit::AttributeMap change,
                                                           std::chrono::milliseconds timeout) {
  // Made apart from its co_await: g++ 12 mishandles temporaries (here the request's closure)
  // that live across a suspension.
  auto writing = shielded(std::move(room), [change = std::move(change),
                                            timeout](livekit::Room& r) mutable {
    // Moves the map out of the closure, which therefore has to be mutable and serves for one call.
    return r.local_participant().set_attributes(std::move(change), timeout);
  });
  co_return co_await std::move(writing);
}

}  // namespace

std::string recording_value(bool recording, bool screen) {
  if (!recording) return {};
  return screen ? "screen" : "audio";
}

std::string away_value(bool away) { return away ? "1" : ""; }

// An event with the key set to "" returns "", so the caller sees that the claim ended; in a full
// map an empty value and a missing key both give nothing. When `changed` is given, `all` is not
// consulted.
std::optional<std::string> participant_attribute(const livekit::AttributeMap* changed,
                                                 const livekit::AttributeMap& all,
                                                 std::string_view key) {
  if (changed != nullptr) {
    auto it = changed->find(std::string(key));
    if (it == changed->end()) return std::nullopt;
    return it->second;
  }
  auto it = all.find(std::string(key));
  if (it == all.end() || it->second.empty()) return std::nullopt;
  return it->second;
}

runtime::Awaitable<livekit::Result<void>> set_attribute_with_timeout(
    std::shared_ptr<livekit::Room> room, std::string key, std::string value,
    runtime::SteadyClock& clock, std::chrono::milliseconds timeout) {
  const auto deadline = clock.now() + timeout;
  livekit::AttributeMap change;
  change.emplace(std::move(key), std::move(value));
  auto write = write_attributes(std::move(room), std::move(change), timeout);
  auto result = co_await with_deadline(clock, deadline, std::move(write));
  // A missed deadline becomes an ordinary error, so callers have one failure path. It does not
  // prove the value was not set, as the write may still be running.
  if (!result) co_return livekit::make_error(livekit::ErrorKind::Timeout, "request timeout");
  co_return std::move(*result);
}

}  // namespace orvix_core::call
