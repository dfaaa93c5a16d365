// The Silero voice-activity model as an engine `Model`: makes one `VadStream` per voice.
// Immutable once made; shared between threads. Its streams keep the weights alive.
#pragma once

#include <memory>
#include <string>

#include "platform/speech/engine.h"
#include "platform/speech/silero_weights.h"

namespace speech {

class SileroVadModel final : public Model {
 public:
  SileroVadModel(std::string name, SileroWeights weights);

  [[nodiscard]] std::string name() const override { return name_; }
  [[nodiscard]] std::string device_name() const override { return "CPU"; }
  [[nodiscard]] std::vector<std::string> languages() const override { return {}; }
  [[nodiscard]] std::expected<std::unique_ptr<DecodingSession>, EngineError> make_session()
      override;
  [[nodiscard]] std::expected<std::unique_ptr<VadStream>, EngineError> make_vad_stream() override;

 private:
  const std::string name_;
  const std::shared_ptr<const SileroWeights> weights_;
};

}  // namespace speech
