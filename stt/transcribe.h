// The transcribing half of a speech session, the body of the thread "stt-transcribe": takes
// utterances off the queue, runs the speech model on each and hands the lines to the sink.
// An utterance is decoded as it grows: each interim goes on with the running decode of its
// utterance (only the samples heard since are new to the recogniser) and the final ends it.
// While others speak at the same time, their utterances wait for it to end (or to fall silent
// for kOpenUtterancePatience), then are decoded in one pass each: every sample is decoded once,
// however many people speak, at the cost of later lines for those who spoke over someone.
// A failing run costs that utterance only. Ends, releasing the models, when the queue is
// closed and empty.
//
// Owns everything it is given; runs on "stt-transcribe" only.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "platform/speech/engine.h"
#include "stt/types.h"
#include "stt/utterance_queue.h"

namespace orvix_stt {

// How long the worker waits for the next entry of the utterance it is decoding before it goes
// over to another one: interims come about once a second while someone speaks.
inline constexpr std::chrono::milliseconds kOpenUtterancePatience{2000};

struct WorkerContext {
  std::shared_ptr<speech::Model> model;
  std::unique_ptr<speech::DecodingSession> session;
  speech::RunOptions options;
  std::shared_ptr<UtteranceQueue> queue;
  std::uint64_t base_wall = 0;  // 100-nanosecond units since 1601
  LineSink sink;
};

void run_transcription_worker(WorkerContext context);

// The text without leading and trailing white space.
[[nodiscard]] std::string_view trim_text(std::string_view text);

}  // namespace orvix_stt
