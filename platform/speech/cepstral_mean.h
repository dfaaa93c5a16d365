// The mean of one voice's cepstra that its live decode normalises them by.
//
// The English model learnt its sounds from cepstra less their utterance's own mean, which a
// decode of a whole utterance takes in one pass before it hears a frame. A live decode has to
// normalise each piece of an utterance as it arrives: it takes the mean of the utterance so far,
// the arriving piece included, leaned on the voice's earlier utterances while the utterance is
// short. A voice's first utterance stands on its own frames, so a voice far quieter or louder
// than the model's recordings is heard right from its first piece.
//
// Arithmetic only; owned by one decoder and used on its thread.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace speech {

class CepstralMean {
 public:
  // `initial`: the mean to use while the voice has given no frame to count (its size is a
  // cepstrum's).
  explicit CepstralMean(std::span<const float> initial);

  // Starts counting the frames of another utterance of the voice.
  void begin_utterance();
  // Counts one frame of the utterance. A frame of next to no energy (its first coefficient, the
  // log energy, below zero) is left out, as the whole pass leaves it out.
  void add(std::span<const float> cepstrum);
  // The mean for the utterance's frames counted so far.
  [[nodiscard]] std::span<const float> mean() const { return mean_; }
  // Keeps what the utterance said of the voice for its next utterance.
  void end_utterance();

 private:
  void update();

  std::vector<float> voice_;  // the voice's mean after its last utterance
  bool voice_heard_ = false;
  std::vector<double> sum_;  // of the utterance's counted frames
  std::size_t frames_ = 0;
  std::vector<float> mean_;
};

}  // namespace speech
