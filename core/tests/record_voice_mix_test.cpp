// Where the mix puts a voice's chunks on the recording's clock: unbroken through the few
// milliseconds of jitter in when chunks are heard, whole when a held-up thread hands on at once
// what it had, at the time heard after a pause, moved back when the voice runs ahead of its
// time, and never held up or buffered without bound by a chunk stamped far off.
#include "core/record/voice_mix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace orvix_core::record {
namespace {

constexpr std::int64_t kMs = 48;  // samples in a millisecond

// One chunk of "bob", `count` samples heard just before `heard_end`, added once the mix has
// been taken up to `taken_first`.
struct Chunk {
  std::int64_t heard_end;
  std::size_t count = 480;
  std::int64_t taken_first = 0;
};
// Where a chunk's samples were put: the position of the first one kept, and how many were.
struct Placed {
  std::int64_t at;
  std::size_t kept;
};
struct MixCase {
  const char* name;
  std::vector<Chunk> chunks;
  std::vector<Placed> placed;  // one for each chunk
  std::size_t max_backlog = 24000;
};

// Five chunks in time, then nothing for 150 ms, then the fifteen chunks of those 150 ms heard at
// once: the first after the wait where it was heard, the others after it, none lost.
MixCase held_up_voice() {
  MixCase c{"AHeldUpVoiceCatchesUpWhole", {}, {}};
  for (std::int64_t i = 0; i < 5; ++i) {
    c.chunks.push_back({480 * (i + 1)});
    c.placed.push_back({480 * i, 480});
  }
  const std::int64_t at_once = 2400 + 150 * kMs;
  for (std::int64_t i = 0; i < 15; ++i) {
    c.chunks.push_back({at_once});
    c.placed.push_back({at_once - 480 + 480 * i, 480});
  }
  return c;
}

// A sender whose clock runs twice as fast: a 10 ms chunk every 5 ms. Once its chunks come 200 ms
// earlier than its queue ends, the voice moves back to their time, the queued samples from then
// on making way.
MixCase fast_sender() {
  MixCase c{"AVoiceAheadOfItsTimeMovesBack", {}, {}};
  for (std::int64_t i = 0; i < 42; ++i) c.chunks.push_back({480 + 240 * i});
  for (std::int64_t i = 0; i < 20; ++i) c.placed.push_back({480 * i, 480});
  c.placed.push_back({9600, 240});
  for (std::int64_t i = 21; i < 41; ++i) c.placed.push_back({0, 0});
  c.placed.push_back({9840, 480});
  return c;
}

class VoiceMixPlacement : public ::testing::TestWithParam<MixCase> {};

TEST_P(VoiceMixPlacement, EachChunkLandsWhereItWasHeard) {
  const MixCase& c = GetParam();
  ASSERT_EQ(c.chunks.size(), c.placed.size());
  VoiceMix mix(c.max_backlog);
  // Bob's samples as the mix gives them; chunk i is made of the value i + 1.
  std::vector<float> heard;
  const auto take_until = [&](std::int64_t position) {
    while (mix.taken() < position) {
      const MixedBlock block =
          mix.take(std::size_t(std::min<std::int64_t>(position - mix.taken(), 480)));
      const auto bob = std::find_if(block.voices.begin(), block.voices.end(),
                                    [](const auto& v) { return v.first == "bob"; });
      if (bob == block.voices.end()) {
        heard.insert(heard.end(), block.mix.size(), 0.0f);
      } else {
        heard.insert(heard.end(), bob->second.begin(), bob->second.end());
      }
    }
  };
  std::int64_t last = 0;
  for (std::size_t i = 0; i < c.chunks.size(); ++i) {
    take_until(c.chunks[i].taken_first);
    mix.add("bob", std::vector<float>(c.chunks[i].count, float(i + 1)), c.chunks[i].heard_end);
    last = std::max(last, std::min<std::int64_t>(c.chunks[i].heard_end, 10 * 48000));
  }
  take_until(last + 200 * kMs);

  for (std::size_t i = 0; i < c.chunks.size(); ++i) {
    SCOPED_TRACE("chunk " + std::to_string(i));
    const auto first = std::find(heard.begin(), heard.end(), float(i + 1));
    const auto kept = std::size_t(std::count(heard.begin(), heard.end(), float(i + 1)));
    EXPECT_EQ(kept, c.placed[i].kept);
    if (kept > 0) {
      EXPECT_EQ(first - heard.begin(), c.placed[i].at);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Voices, VoiceMixPlacement,
    ::testing::Values(
        // Heard up to 42 ms late or 8 ms early: the voice goes on without a break.
        MixCase{"JitterKeepsAVoiceUnbroken",
                {{480}, {960 + 25 * kMs}, {1440 - 8 * kMs}, {1920 + 42 * kMs}, {2400}},
                {{0, 480}, {480, 480}, {960, 480}, {1440, 480}, {1920, 480}}},
        // 100 ms of nothing: the voice comes back at its time, the pause silent.
        MixCase{"APauseIsKept",
                {{480}, {960}, {960 + 100 * kMs + 480}},
                {{0, 480}, {480, 480}, {960 + 100 * kMs, 480}}},
        // A voice first heard 1 s into the recording starts there.
        MixCase{"ALateVoiceStartsWhenHeard",
                {{48000 + 480}, {48000 + 960}},
                {{48000, 480}, {48480, 480}}},
        held_up_voice(), fast_sender(),
        // Heard 5 ms before what was already taken: that part is lost, the rest in place.
        MixCase{"WhatWasAlreadyWrittenIsLost",
                {{1200, 480, 960}, {1680, 480, 960}},
                {{960, 240}, {1200, 480}}},
        // A chunk stamped an hour ahead: nothing of that hour is buffered (what was queued
        // goes, being further back than the backlog), and the voice is not held up by it.
        MixCase{"AStampFarAheadDoesNotHoldTheVoiceUp",
                {{480}, {3'600 * 48000}, {960}, {1440}},
                {{0, 0}, {0, 0}, {480, 480}, {960, 480}}},
        // Two seconds heard at once are more than the backlog: the oldest go, the newest keep
        // their time.
        MixCase{"TheBacklogIsBounded", {{2 * 48000, 2 * 48000}}, {{48000 + 24000, 24000}}}),
    [](const auto& info) { return std::string(info.param.name); });

// What the last of a voice's chunks cost its queue, as the recorder logs it.
struct LossCase {
  const char* name;
  std::vector<Chunk> chunks;  // taken_first unused: nothing is taken
  VoiceMix::Loss last;
};

class VoiceMixLoss : public ::testing::TestWithParam<LossCase> {};

TEST_P(VoiceMixLoss, TheLastChunkReportsWhatItsVoiceLost) {
  const LossCase& c = GetParam();
  VoiceMix mix;
  VoiceMix::Loss loss;
  for (const Chunk& chunk : c.chunks) {
    loss = mix.add("bob", std::vector<float>(chunk.count, 0.5f), chunk.heard_end);
  }
  EXPECT_EQ(loss.ahead_by, c.last.ahead_by);
  EXPECT_EQ(loss.made_way, c.last.made_way);
  EXPECT_EQ(loss.cut, c.last.cut);
  EXPECT_EQ(loss.reach, c.last.reach);
}

INSTANTIATE_TEST_SUITE_P(
    Voices, VoiceMixLoss,
    ::testing::Values(
        // In time, after jitter or after a pause: nothing queued is lost.
        LossCase{"InTime", {{480}, {960 + 25 * kMs}, {960 + 100 * kMs + 480}}, {}},
        // 20000 samples queued, then a chunk heard at 480: the voice moves back 19520 samples
        // and what it had queued from there makes way.
        LossCase{"MovedBack", {{20000, 20000}, {960}}, {19520, 19520, 0, 0}},
        // Two seconds at once: all but the backlog's 24000 go, the queue reaching 2 s ahead.
        LossCase{"CutAtTheBound", {{2 * 48000, 2 * 48000}}, {0, 0, 72000, 96000}},
        // Heard an hour on: the 480 samples queued are further back than the backlog and go.
        LossCase{"FarAhead", {{480}, {3'600 * 48000}}, {0, 0, 480, 3'600 * 48000}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvix_core::record
