#include "stt/segment.h"

#include <algorithm>

namespace orvix_stt {
namespace {

// 512 samples at 16 kHz as a single-precision duration, as the cut advances the start.
const auto kFrameDuration =
    single_precision_secs(static_cast<float>(kFrameSamples) / static_cast<float>(kModelRate));

// Takes the current buffer and makes the final utterance of it, following the rule shared by
// the end of speech, the cut and the flush: fewer than 8 held frames is nothing, or an empty
// final when an interim already went out; otherwise the quiet tail beyond 6 frames goes.
std::optional<Utterance> finish(Segmenter& s) {
  std::vector<float> samples = std::move(*s.current);
  s.current.reset();
  if (s.voiced < kMinVoicedFrames) {
    if (!s.interim_sent) return std::nullopt;
    return Utterance{{}, s.start, s.id, true};
  }
  if (s.quiet >= kKeptQuietFrames) {
    const std::size_t drop = std::size_t(s.quiet - kKeptQuietFrames) * kFrameSamples;
    samples.resize(samples.size() - std::min(drop, samples.size()));
  }
  return Utterance{std::move(samples), s.start, s.id, true};
}

void begin(Segmenter& s, std::uint64_t id, SteadyTime start) {
  s.current.emplace();
  s.current->reserve(kUtteranceCapacity);
  s.id = id;
  s.start = start;
  s.quiet = 0;
  s.since_interim = 0;
  s.interim_sent = false;
}

}  // namespace

std::optional<Utterance> segment_frame(Segmenter& s, std::span<const float, kFrameSamples> frame,
                                       float p, SteadyTime t,
                                       const std::function<std::uint64_t()>& next_id) {
  if (!s.current) {
    if (p < kStartProbability) {
      PrerollFrame kept;
      std::copy(frame.begin(), frame.end(), kept.samples.begin());
      kept.time = t;
      s.preroll.push_back(kept);
      if (s.preroll.size() > kPrerollFrames) s.preroll.pop_front();
      return std::nullopt;
    }
    const SteadyTime start = s.preroll.empty() ? t : s.preroll.front().time;
    begin(s, next_id(), start);
    for (const auto& kept : s.preroll) {
      s.current->insert(s.current->end(), kept.samples.begin(), kept.samples.end());
    }
    s.current->insert(s.current->end(), frame.begin(), frame.end());
    s.preroll.clear();
    s.voiced = 1;
    return std::nullopt;
  }

  s.current->insert(s.current->end(), frame.begin(), frame.end());
  ++s.since_interim;
  if (p >= kHoldProbability) {
    ++s.voiced;
    s.quiet = 0;
  } else {
    ++s.quiet;
  }

  if (s.quiet > kEndQuietFrames) return finish(s);
  if (s.current->size() > kMaxUtteranceSamples) {
    auto taken = finish(s);
    // The speech goes on under a new id without losing a frame.
    begin(s, next_id(), t + kFrameDuration);
    s.voiced = 0;
    return taken;
  }
  if (s.since_interim >= kInterimFrames && p >= kHoldProbability &&
      s.current->size() >= kMinInterimSamples) {
    s.since_interim = 0;
    s.interim_sent = true;
    return Utterance{*s.current, s.start, s.id, false};
  }
  return std::nullopt;
}

std::optional<Utterance> flush_segmenter(Segmenter& s) {
  s.preroll.clear();
  if (!s.current) return std::nullopt;
  return finish(s);
}

}  // namespace orvix_stt
