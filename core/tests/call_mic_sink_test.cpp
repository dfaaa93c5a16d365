// The microphone path's sink (which call's tap hears the microphone), its muted-speech watch, and
// their reset at the end of a call.
#include "core/call/mic_sink.h"

#include <gtest/gtest.h>

#include <memory>

#include "brenthal/src/audio/capture_switches.h"
#include "core/call/engine_state.h"

namespace orvix_core::call {
namespace {

class MicSinkSlot : public ::testing::Test {
 protected:
  std::shared_ptr<brenthal::CaptureSwitches> switches_ =
      std::make_shared<brenthal::CaptureSwitches>();
  std::shared_ptr<AudioTap> first_ = std::make_shared<AudioTap>();
  std::shared_ptr<AudioTap> second_ = std::make_shared<AudioTap>();
};

TEST_F(MicSinkSlot, OnReplacesAndOffClearsOnlyTheSameTap) {
  EXPECT_FALSE(switches_->silenced()) << "no call has used the microphone yet";
  set_current_mic_sink(*switches_, first_, true);
  EXPECT_EQ(current_mic_sink(*switches_), first_);
  EXPECT_FALSE(switches_->silenced());

  set_current_mic_sink(*switches_, second_, true);
  EXPECT_EQ(current_mic_sink(*switches_), second_) << "the newest microphone is the current one";
  EXPECT_EQ(first_.use_count(), 1) << "the previous tap is released";

  set_current_mic_sink(*switches_, first_, false);
  EXPECT_EQ(current_mic_sink(*switches_), second_) << "another call's off leaves it alone";

  set_current_mic_sink(*switches_, second_, false);
  EXPECT_EQ(current_mic_sink(*switches_), nullptr);
  EXPECT_TRUE(switches_->silenced()) << "no microphone on: silence";
}

// The capture thread's side: frames reach the current tap only while it has a subscriber.
TEST_F(MicSinkSlot, TheCaptureHookHearsTheCurrentTapOnlyWhileSomeoneListens) {
  set_current_mic_sink(*switches_, first_, true);
  auto hook = switches_->tap();
  ASSERT_TRUE(hook);
  EXPECT_FALSE(hook->listening()) << "nobody subscribed";
  auto queue = std::make_shared<TapQueue>(kTapQueueChunks);
  const auto id = first_->add(queue);
  EXPECT_TRUE(hook->listening());
  const std::vector<float> frame(480, 16384.0f);
  hook->samples(frame.data(), frame.size(), 48000);
  auto chunk = queue->try_receive();
  ASSERT_TRUE(chunk);
  EXPECT_FALSE(chunk->speaker) << "the local microphone has no speaker";
  EXPECT_FLOAT_EQ(chunk->samples.front(), 0.5f);
  first_->remove(id);
  EXPECT_FALSE(hook->listening());
}

TEST_F(MicSinkSlot, EndingACallTakesItsTapAndWatchOutAndGivesTheNextCallAFreshTap) {
  EngineState ended;
  ended.capture = switches_;
  ended.muted_speech = std::make_shared<MutedSpeechWatch>([] {});
  const auto ended_tap = ended.mic_sink;
  switch_microphone_listeners(ended, true);
  EXPECT_EQ(current_mic_sink(*switches_), ended_tap);
  EXPECT_FALSE(switches_->voice()) << "a microphone on is not watched for muted speech";
  switch_microphone_listeners(ended, false);
  EXPECT_EQ(current_mic_sink(*switches_), nullptr);
  EXPECT_TRUE(switches_->voice()) << "a muted one is";
  set_current_mic_sink(*switches_, ended_tap, true);
  drop_call_state(ended);
  EXPECT_EQ(current_mic_sink(*switches_), nullptr);
  EXPECT_FALSE(switches_->voice());
  EXPECT_NE(ended.mic_sink, nullptr);
  EXPECT_NE(ended.mic_sink, ended_tap) << "the next call does not reuse the old subscribers";

  // Ending a call whose microphone is not the current one keeps the other call's tap.
  EngineState other;
  other.capture = switches_;
  set_current_mic_sink(*switches_, first_, true);
  drop_call_state(other);
  EXPECT_EQ(current_mic_sink(*switches_), first_);

  // An engine whose call never had a microphone path touches nothing.
  EngineState never;
  drop_call_state(never);
  switch_microphone_listeners(never, false);
  EXPECT_EQ(current_mic_sink(*switches_), first_);
}

}  // namespace
}  // namespace orvix_core::call
