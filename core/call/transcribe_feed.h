// The call's transcription threads: the speech session opened for a call, and the thread
// "transcribe-feed" that moves every chunk of the call's tap into it, each voice under its own
// name (the local microphone under this member's identity).
//
//   auto session = open_call_transcriber(open, request, identity, lines, events);  // blocking
//   auto feed = spawn_transcribe_feed(std::move(subscription), std::move(*session), identity,
//                                     generation);
//   feed->close_input();      // the feed drains what is queued and closes the session
//   feed->finish_blocking();  // waits for it: the last final lines have been delivered
//
// Every line the session hears goes both to the line channel (for the engine to keep and send)
// and, without waiting, to the desktop as a `Line` event; once the engine has closed the line
// channel (a start that lost), to neither.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "core/call/call_parts.h"
#include "core/call/event_channel.h"
#include "core/call/speech_transcriber.h"
#include "core/call/tap_subscription.h"
#include "core/call/transcript_message.h"
#include "core/runtime/channel.h"

namespace orvix_core::call {

using LineChannel = runtime::Channel<TranscriptLine>;

// Milliseconds since 1970 of a time in 100-nanosecond units since 1601 (truncated; 0 before
// 1970).
[[nodiscard]] std::uint64_t unix_ms_from_ticks_1601(std::uint64_t ticks);

// Opens the session with a sink that makes each heard line a `TranscriptLine` made `by`
// `identity`. Blocking: runs on the engine's blocking pool.
[[nodiscard]] std::expected<std::unique_ptr<SpeechTranscriber>, std::string> open_call_transcriber(
    const OpenSpeechTranscriber& open, const TranscriberRequest& request, std::string identity,
    std::shared_ptr<LineChannel> lines, EventSender events);

// Starts "transcribe-feed" on the subscription and the session; it owns both from then on.
// Fails with "transcription thread: ..." when the thread cannot be started.
[[nodiscard]] std::expected<std::unique_ptr<RunningTranscriber>, std::string> spawn_transcribe_feed(
    std::unique_ptr<TapSubscription> subscription, std::unique_ptr<SpeechTranscriber> session,
    std::string identity, std::uint64_t generation);

}  // namespace orvix_core::call
