#include "platform/speech/cepstral_mean.h"

#include <algorithm>

namespace speech {
namespace {

// How many frames of an utterance weigh as much as the voice's earlier utterances: three
// seconds. The mean of a short stretch says more of the few sounds in it than of the voice and
// the room, so the voice's earlier mean steadies it; past a few seconds the utterance's own
// mean, which is what the model was taught with, takes over. On the word-error benchmark one
// second of weight missed 1-2 points more words live, and five seconds as many as three.
constexpr double kVoiceFrames = 300.0;

}  // namespace

CepstralMean::CepstralMean(std::span<const float> initial)
    : voice_(initial.begin(), initial.end()),
      sum_(initial.size()),
      mean_(initial.begin(), initial.end()) {}

void CepstralMean::begin_utterance() {
  std::fill(sum_.begin(), sum_.end(), 0.0);
  frames_ = 0;
  mean_ = voice_;
}

void CepstralMean::add(std::span<const float> cepstrum) {
  if (cepstrum.size() != sum_.size() || cepstrum.empty() || !(cepstrum[0] >= 0.0f)) return;
  for (std::size_t i = 0; i < sum_.size(); ++i) sum_[i] += cepstrum[i];
  ++frames_;
  update();
}

void CepstralMean::end_utterance() {
  if (frames_ == 0) return;
  voice_ = mean_;
  voice_heard_ = true;
  begin_utterance();
}

void CepstralMean::update() {
  const double voice_weight = voice_heard_ ? kVoiceFrames : 0.0;
  const double total = voice_weight + double(frames_);
  for (std::size_t i = 0; i < mean_.size(); ++i) {
    mean_[i] = static_cast<float>((voice_weight * voice_[i] + sum_[i]) / total);
  }
}

}  // namespace speech
