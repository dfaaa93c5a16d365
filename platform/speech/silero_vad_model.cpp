/*
 * Turns loaded Silero weights into voice-activity streams: the model holds one shared copy of the
 * weights, and a stream pairs it with a recurrent state of its own that silero_step updates on
 * each feed, so the frames of one voice must reach the same stream in order.
 */
#include "platform/speech/silero_vad_model.h"

#include "platform/speech/silero_network.h"

namespace speech {
namespace {

class SileroVadStream final : public VadStream {
 public:
  explicit SileroVadStream(std::shared_ptr<const SileroWeights> weights)
      : weights_(std::move(weights)) {}

  std::expected<std::vector<float>, EngineError> feed(std::span<const float> frame) override {
    // The fixed-size span taken below needs exactly this length. A refused frame leaves the
    // stream's state as it was.
    if (frame.size() != kVadFrameSamples) {
      return std::unexpected(EngineError{"vad stream feed", Status::InvalidInput});
    }
    return std::vector<float>{silero_step(*weights_, state_, frame.first<kVadFrameSamples>())};
  }

 private:
  const std::shared_ptr<const SileroWeights> weights_;
  SileroState state_;
};

}  // namespace

SileroVadModel::SileroVadModel(std::string name, SileroWeights weights)
    : name_(std::move(name)), weights_(std::make_shared<const SileroWeights>(std::move(weights))) {}

std::expected<std::unique_ptr<DecodingSession>, EngineError> SileroVadModel::make_session() {
  return std::unexpected(EngineError{"session init", Status::WrongModelKind});
}

std::expected<std::unique_ptr<VadStream>, EngineError> SileroVadModel::make_vad_stream() {
  return std::make_unique<SileroVadStream>(weights_);
}

}  // namespace speech
