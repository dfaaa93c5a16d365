// The transcribing half of a speech session, the body of the thread "stt-transcribe": takes
// utterances off the queue, runs the speech model on each and hands the lines to the sink.
// Each voice is decoded as it speaks, by a decoder of its own made from the one shared model
// when that voice first speaks: an interim goes on with the running decode of its utterance
// (only the samples heard since are new to the recogniser) and the final ends it, so everyone
// speaking at once is captioned live and every sample is decoded once. A decoder costs memory
// (the recogniser's search and the words it knows), so at most `max_decoders` are kept; a voice
// beyond them takes over the decoder used longest ago, best one with no utterance open, and an
// utterance that lost its decoder that way is decoded again from its start when it goes on.
// A failing run costs that utterance only. Ends, releasing the models, when the queue is
// closed and empty.
//
// Owns everything it is given; runs on "stt-transcribe" only.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/speech/engine.h"
#include "stt/types.h"
#include "stt/utterance_queue.h"

namespace orvix_stt {

// Decoders kept at most: a call where more people than this speak at once is rare, and each
// decoder of the English recogniser holds about 40 MB (its language model's tables are most of
// it, and pocketsphinx cannot share them between decoders: a second search on the same tables
// spoils the first one's).
inline constexpr std::size_t kMaxVoiceDecoders = 3;

struct WorkerContext {
  std::shared_ptr<speech::Model> model;              // makes the other voices' decoders
  std::unique_ptr<speech::DecodingSession> session;  // the first voice's, warmed up
  speech::RunOptions options;
  std::shared_ptr<UtteranceQueue> queue;
  std::uint64_t base_wall = 0;  // 100-nanosecond units since 1601
  LineSink sink;
  std::size_t max_decoders = kMaxVoiceDecoders;
};

void run_transcription_worker(WorkerContext context);

// The text without leading and trailing white space.
[[nodiscard]] std::string_view trim_text(std::string_view text);

}  // namespace orvix_stt
