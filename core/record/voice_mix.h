// The call's voices lined up on the recording's clock: each voice's samples wait in a queue of
// their own until the recorder takes the next stretch of the call, which is then every voice's
// next samples (silence where a voice sent none) and their sum.
//
//   VoiceMix mix;
//   mix.add("bob", samples);          // a remote voice; "" is this computer's microphone
//   auto block = mix.take(480);       // the next 10 ms of the call
//
// A voice that runs further ahead than `max_backlog` samples (its sender's clock runs fast, or
// the recorder fell behind) loses its oldest samples. Pure: one thread at a time.
#pragma once

#include <cstddef>
#include <deque>
#include <span>
#include <string>
#include <vector>

namespace orvix_core::record {

struct MixedBlock {
  std::vector<float> mix;  // the sum of the voices, within [-1, 1]
  // Every voice heard so far, in order of first arrival, with its samples of this stretch.
  std::vector<std::pair<std::string, std::vector<float>>> voices;
};

class VoiceMix {
 public:
  explicit VoiceMix(std::size_t max_backlog = 24000) : max_backlog_(max_backlog) {}

  void add(const std::string& voice, std::span<const float> samples);
  // The next `count` samples of the call.
  [[nodiscard]] MixedBlock take(std::size_t count);

 private:
  struct Voice {
    std::string name;
    std::deque<float> samples;
  };
  std::size_t max_backlog_;
  std::vector<Voice> voices_;
};

}  // namespace orvix_core::record
