/*
 * Finds a decoder for a speaker by trying, in order, the one it already has, one not yet given
 * out, a new one from the model and finally another voice's. The count of calls serves as the
 * clock for how recently each was used.
 */
#include "stt/voice_decoders.h"

#include <algorithm>
#include <utility>

#include "platform/speech/log.h"

namespace orvix_stt {

VoiceDecoders::VoiceDecoders(std::shared_ptr<speech::Model> model,
                             std::unique_ptr<speech::DecodingSession> first, std::size_t most)
    : model_(std::move(model)), most_(std::max<std::size_t>(most, 1)) {
  if (first) decoders_.push_back(Decoder{.session = std::move(first)});
}

// The result points into a vector that a later call may grow, so use it before calling again.
VoiceDecoders::Decoder* VoiceDecoders::for_voice(const std::string& speaker) {
  ++calls_;
  const auto mark = [&](Decoder& decoder) {
    decoder.used = calls_;
    return &decoder;
  };
  for (auto& decoder : decoders_) {
    if (decoder.speaker == speaker && !decoder.speaker.empty()) return mark(decoder);
  }
  for (auto& decoder : decoders_) {
    if (decoder.speaker.empty()) {
      decoder.speaker = speaker;
      return mark(decoder);
    }
  }
  if (decoders_.size() < most_ && model_ && !making_failed_) {
    if (auto session = model_->make_session()) {
      decoders_.push_back(Decoder{.speaker = speaker, .session = std::move(*session)});
      return mark(decoders_.back());
    } else {
      speech::log().warn("a decoder for another voice: {}", session.error().message());
      // One failure ends all further attempts; later voices share what exists.
      making_failed_ = true;
    }
  }
  if (decoders_.empty()) return nullptr;
  // Take over the least recently used decoder, best one whose voice is not in mid-utterance.
  const auto older = [](const Decoder& a, const Decoder& b) {
    // Having no open utterance outweighs age: an idle decoder used at call 5 is taken before a
    // busy one used at call 1.
    if (a.open.has_value() != b.open.has_value()) return !a.open.has_value();
    return a.used < b.used;
  };
  Decoder& taken = *std::min_element(decoders_.begin(), decoders_.end(), older);
  taken.speaker = speaker;
  taken.open.reset();
  return mark(taken);
}

}  // namespace orvix_stt
