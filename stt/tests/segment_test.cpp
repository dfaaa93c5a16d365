#include <gtest/gtest.h>

#include <vector>

#include "stt/segment.h"

namespace orvix_stt {
namespace {

constexpr auto kFrame = std::chrono::milliseconds(32);

// What one run of the segmenter gave: each utterance with the frame that produced it.
struct Cut {
  std::size_t at_frame;
  std::uint64_t id;
  bool done;
  std::size_t frames;       // length in whole frames
  float first_frame;        // which input frame the samples begin with
  std::size_t start_frame;  // the utterance's start time, in frames
  bool operator==(const Cut&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Cut& c) {
  return out << "{at " << c.at_frame << " id " << c.id << (c.done ? " final " : " interim ")
             << c.frames << " frames from " << c.first_frame << " start " << c.start_frame << "}";
}

// Runs the probabilities as frames numbered 0, 1, 2 ... (every sample of frame i is i).
// `finals`, when given, gets the start time of every final utterance.
std::vector<Cut> run(const std::vector<float>& probabilities, bool flush_at_end = false,
                     std::vector<SteadyTime>* finals = nullptr) {
  Segmenter segmenter;
  std::uint64_t ids = 100;
  std::vector<Cut> cuts;
  const SteadyTime zero{};
  auto record = [&](std::size_t i, const Utterance& u) {
    EXPECT_EQ(u.samples.size() % kFrameSamples, 0u);
    cuts.push_back({i, u.id, u.done, u.samples.size() / kFrameSamples,
                    u.samples.empty() ? -1.0f : u.samples[0],
                    static_cast<std::size_t>((u.start - zero) / kFrame)});
    if (finals && u.done) finals->push_back(u.start);
  };
  for (std::size_t i = 0; i < probabilities.size(); ++i) {
    std::array<float, kFrameSamples> frame;
    frame.fill(static_cast<float>(i));
    auto u =
        segment_frame(segmenter, frame, probabilities[i], zero + i * kFrame, [&] { return ++ids; });
    if (u) record(i, *u);
  }
  if (flush_at_end) {
    if (auto u = flush_segmenter(segmenter)) record(probabilities.size(), *u);
  }
  return cuts;
}

std::vector<float> frames(std::initializer_list<std::pair<std::size_t, float>> runs) {
  std::vector<float> out;
  for (auto [count, p] : runs) out.insert(out.end(), count, p);
  return out;
}

struct Case {
  const char* what;
  std::vector<float> probabilities;
  bool flush;
  std::vector<Cut> expected;
};

TEST(Segmenter, CutsScriptedProbabilitySequences) {
  // A pattern that holds an utterance with few voiced frames: 17 quiet, then one at 0.4.
  std::vector<float> sparse = {0.6f};
  for (int cycle = 0; cycle < 2; ++cycle) {
    sparse.insert(sparse.end(), 17, 0.1f);
    sparse.push_back(0.4f);
  }
  sparse.insert(sparse.end(), 19, 0.1f);

  const std::vector<Case> cases = {
      {"silence never starts", frames({{200, 0.0f}}), true, {}},
      {"a probability of 0.4 cannot start", frames({{200, 0.4f}}), true, {}},
      {"a cough of five frames is dropped", frames({{5, 0.9f}, {19, 0.1f}}), false, {}},
      // 20 quiet frames, speech from frame 20 to 50, 19 quiet: the ten newest quiet frames
      // lead, the 19th quiet frame ends it, and 6 of the quiet frames stay as the tail.
      {"speech after quiet keeps ten frames of pre-roll",
       frames({{20, 0.1f}, {31, 0.9f}, {19, 0.1f}}),
       false,
       {{69, 101, true, 10 + 31 + 6, 10.0f, 10}}},
      {"18 quiet frames do not end it",
       frames({{10, 0.9f}, {18, 0.1f}, {10, 0.9f}, {19, 0.1f}}),
       false,
       {{31, 101, false, 32, 0.0f, 0}, {56, 101, true, 10 + 18 + 10 + 6, 0.0f, 0}}},
      {"a probability of 0.4 holds a started utterance, with an interim every 31 frames",
       frames({{1, 0.6f}, {70, 0.4f}, {19, 0.1f}}),
       false,
       {{31, 101, false, 32, 0.0f, 0},
        {62, 101, false, 63, 0.0f, 0},
        {89, 101, true, 71 + 6, 0.0f, 0}}},
      {"an interim waits for a voiced frame",
       frames({{1, 0.9f}, {29, 0.9f}, {5, 0.1f}, {1, 0.9f}, {19, 0.1f}}),
       false,
       {{35, 101, false, 36, 0.0f, 0}, {54, 101, true, 36 + 6, 0.0f, 0}}},
      {"an utterance with an interim but under 8 voiced frames ends as an empty final",
       sparse,
       false,
       {{36, 101, false, 37, 0.0f, 0}, {55, 101, true, 0, -1.0f, 0}}},
      {"flushing mid-word keeps every frame",
       frames({{40, 0.9f}}),
       true,
       {{31, 101, false, 32, 0.0f, 0}, {40, 101, true, 40, 0.0f, 0}}},
      {"flushing a short utterance drops it", frames({{5, 0.9f}}), true, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.probabilities, c.flush), c.expected) << c.what;
  }
}

TEST(Segmenter, LongSpeechIsCutEvery399872SamplesWithoutLosingAFrame) {
  // 30 s of unbroken speech (938 frames), then silence.
  std::vector<SteadyTime> starts;
  auto cuts = run(frames({{938, 0.9f}, {19, 0.1f}}), false, &starts);
  std::vector<Cut> finals;
  std::vector<std::size_t> interims_of_first;
  std::vector<std::size_t> interims_of_second;
  for (const auto& c : cuts) {
    if (c.done)
      finals.push_back(c);
    else if (c.id == 101)
      interims_of_first.push_back(c.at_frame);
    else
      interims_of_second.push_back(c.at_frame);
  }
  ASSERT_EQ(finals.size(), 2u);
  // 781 frames make 399,872 samples: the first cut comes with frame 780, untrimmed.
  EXPECT_EQ(finals[0], (Cut{780, 101, true, 781, 0.0f, 0}));
  // The next utterance starts with the very next frame, 512 samples in single precision after
  // the cut's time.
  EXPECT_EQ(finals[1], (Cut{956, 102, true, 938 - 781 + 6, 781.0f, 781}));
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[1] - starts[0], 780 * kFrame + std::chrono::nanoseconds(32'000'002));
  ASSERT_FALSE(interims_of_first.empty());
  EXPECT_EQ(interims_of_first.front(), 31u);
  for (std::size_t i = 1; i < interims_of_first.size(); ++i) {
    EXPECT_EQ(interims_of_first[i] - interims_of_first[i - 1], 31u);
  }
  // Interims of the new id count from zero again: 31 frames after the cut.
  ASSERT_FALSE(interims_of_second.empty());
  EXPECT_EQ(interims_of_second.front(), 780u + 31u);
}

}  // namespace
}  // namespace orvix_stt
