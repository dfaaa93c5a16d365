// The decoders of a transcription worker, one per voice that speaks: a voice keeps its decoder
// between utterances; a new voice gets a new one from the model until there are `most`, then
// takes over the one used longest ago, best one with no utterance open.
//
// Owned by the worker and used on "stt-transcribe" only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/speech/engine.h"

namespace orvix_stt {

class VoiceDecoders {
 public:
  // `first` is the warmed-up decoder of the first voice; `model` (may be null) makes the others.
  VoiceDecoders(std::shared_ptr<speech::Model> model,
                std::unique_ptr<speech::DecodingSession> first, std::size_t most);

  struct Decoder {
    std::string speaker;  // empty: not given to a voice yet
    std::unique_ptr<speech::DecodingSession> session;
    std::optional<std::uint64_t> open;  // the utterance its running decode belongs to
    std::uint64_t used = 0;             // when it last decoded, in calls to `for_voice`
  };

  // The decoder of `speaker`; none only when there is none at all (no first and no model).
  [[nodiscard]] Decoder* for_voice(const std::string& speaker);

  [[nodiscard]] std::size_t size() const { return decoders_.size(); }

 private:
  const std::shared_ptr<speech::Model> model_;
  const std::size_t most_;
  std::vector<Decoder> decoders_;
  std::uint64_t calls_ = 0;
  bool making_failed_ = false;  // making a decoder failed once: share the ones there are
};

}  // namespace orvix_stt
