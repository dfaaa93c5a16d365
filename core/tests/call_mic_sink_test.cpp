// The process-wide microphone-sink slot and its reset at the end of a call.
#include "core/call/mic_sink.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/call/engine_state.h"

namespace orvix_core::call {
namespace {

class MicSinkSlot : public ::testing::Test {
 protected:
  void TearDown() override { set_current_mic_sink(nullptr, true); }  // the slot outlives tests
  std::shared_ptr<AudioTap> first_ = std::make_shared<AudioTap>();
  std::shared_ptr<AudioTap> second_ = std::make_shared<AudioTap>();
};

TEST_F(MicSinkSlot, OnReplacesAndOffClearsOnlyTheSameTap) {
  set_current_mic_sink(first_, true);
  EXPECT_EQ(current_mic_sink_nowait(), first_);

  set_current_mic_sink(second_, true);
  EXPECT_EQ(current_mic_sink_nowait(), second_) << "the newest microphone is the current one";
  EXPECT_EQ(first_.use_count(), 1) << "the previous tap is released";

  set_current_mic_sink(first_, false);
  EXPECT_EQ(current_mic_sink_nowait(), second_) << "another call's off leaves the slot alone";

  set_current_mic_sink(second_, false);
  EXPECT_EQ(current_mic_sink_nowait(), nullptr);
}

TEST_F(MicSinkSlot, EndingACallTakesItsTapOutAndGivesTheNextCallAFreshOne) {
  EngineState ended;
  const auto ended_tap = ended.mic_sink;
  set_current_mic_sink(ended_tap, true);
  drop_call_state(ended);
  EXPECT_EQ(current_mic_sink_nowait(), nullptr);
  EXPECT_NE(ended.mic_sink, nullptr);
  EXPECT_NE(ended.mic_sink, ended_tap) << "the next call does not reuse the old subscribers";

  // Ending a call whose microphone is not the current one keeps the other call's tap.
  EngineState other;
  set_current_mic_sink(first_, true);
  drop_call_state(other);
  EXPECT_EQ(current_mic_sink_nowait(), first_);
}

}  // namespace
}  // namespace orvix_core::call
