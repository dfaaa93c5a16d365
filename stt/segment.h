// The per-voice utterance segmenter: turns one voice's stream of 32 ms frames and their speech
// probabilities into utterances, interim ones while the voice speaks and a final one when it
// stops (or every 399,872 samples of unbroken speech).
//
// Pure logic: a `Segmenter` belongs to one voice and is used by the "stt-listen" thread only.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "stt/types.h"

namespace orvix_stt {

// Probability that starts an utterance, and the lower one that holds it.
inline constexpr float kStartProbability = 0.5f;
inline constexpr float kHoldProbability = 0.35f;
inline constexpr std::size_t kPrerollFrames = 10;
inline constexpr unsigned kEndQuietFrames = 18;  // the 19th quiet frame in a row ends it
inline constexpr unsigned kKeptQuietFrames = 6;  // quiet tail kept on a final
inline constexpr unsigned kMinVoicedFrames = 8;  // shorter utterances are coughs
inline constexpr unsigned kInterimFrames = 31;   // about one interim per second
inline constexpr std::size_t kMinInterimSamples = 15872;
inline constexpr std::size_t kMaxUtteranceSamples = 399871;  // a longer one is cut
inline constexpr std::size_t kUtteranceCapacity = 32768;

struct PrerollFrame {
  std::array<float, kFrameSamples> samples;
  SteadyTime time;
};

struct Segmenter {
  std::deque<PrerollFrame> preroll;           // oldest first
  std::optional<std::vector<float>> current;  // the utterance being heard
  std::uint64_t id = 0;
  SteadyTime start;
  unsigned voiced = 0;
  unsigned quiet = 0;
  unsigned since_interim = 0;
  bool interim_sent = false;
};

// Feeds one frame with its probability and time; `next_id` draws a new utterance id.
[[nodiscard]] std::optional<Utterance> segment_frame(Segmenter& segmenter,
                                                     std::span<const float, kFrameSamples> frame,
                                                     float probability, SteadyTime time,
                                                     const std::function<std::uint64_t()>& next_id);

// Ends the current utterance when a voice goes silent or the input ends: the final to queue,
// if any. The pre-roll is dropped.
[[nodiscard]] std::optional<Utterance> flush_segmenter(Segmenter& segmenter);

}  // namespace orvix_stt
