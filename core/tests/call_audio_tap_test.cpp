// The call's audio tap: what a capture frame or a remote frame becomes, how chunks reach
// subscribers, and the subscription rules (capture hook and remote feeds follow the first and
// the last subscriber).
#include "core/call/audio_tap.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "brenthal/src/audio/capture_switches.h"
#include "core/call/engine.h"
#include "core/call/tap_subscription.h"
#include "core/runtime/testing/fake_clock.h"
#include "core/testing/call_test_support.h"
#include "core/tests/call_engine_fixture.h"
#include "platform/livekit/testing/fake_room.h"
#include "platform/livekit/testing/fake_tracks.h"

namespace orvix_core::call {
namespace {

using orvix_core::testing::eventually;
// Each case checks the output size and a few chosen indexes within 1e-5, because the resampled
// values carry float rounding.
TEST(CallAudioTap, CaptureFramesBecome48kHzChunksAtFullScaleOne) {
  struct Case {
    const char* name;
    std::int32_t rate;
    std::vector<float> in;
    std::size_t out_size;
    std::vector<std::pair<std::size_t, float>> expected;  // (index, value)
  };
  std::vector<float> ramp160(160);
  // Neighbouring inputs differ by 300, so tripling the rate must step by 100: output 1 is 100,
  // output 3 is input 1 at 300, and outputs 477 to 479 stay at input 159, which has no later
  // neighbour to move towards.
  for (std::size_t i = 0; i < ramp160.size(); ++i) ramp160[i] = float(i) * 300.0f;
  const std::vector<Case> cases = {
      {"48 kHz is scaled only",
       48000,
       {32768.0f, 16384.0f, -32768.0f},
       3,
       {{0, 1.0f}, {1, 0.5f}, {2, -1.0f}}},
      {"rate 0 is taken as 48 kHz", 0, {16384.0f}, 1, {{0, 0.5f}}},
      {"a negative rate too", -8000, {16384.0f, 0.0f}, 2, {{0, 0.5f}, {1, 0.0f}}},
      // i interpolates between input i/3 and the next; the last samples repeat the last input.
      {"16 kHz triples",
       16000,
       ramp160,
       480,
       {{0, 0.0f},
        {1, 100.0f / 32768.0f},
        {3, 300.0f / 32768.0f},
        {477, 159 * 300.0f / 32768.0f},
        {479, 159 * 300.0f / 32768.0f}}},
      {"44.1 kHz gives floor(441 * 48000 / 44100)",
       44100,
       std::vector<float>(441, 3276.8f),
       480,
       {{0, 0.1f}, {479, 0.1f}}},
      {"nothing in, nothing out", 16000, {}, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = capture_frame_to_tap(c.in, c.rate);
    // The size is asserted before the lookups, since an expected index past a short result would
    // read out of bounds.
    ASSERT_EQ(out.size(), c.out_size);
    for (const auto& [index, value] : c.expected) EXPECT_NEAR(out[index], value, 1e-5f) << index;
  }
  // Remote samples are 16-bit and are divided by 32768, so -32768 becomes exactly -1.0 while 32767
  // stops just short of 1.0. A division by a power of two is exact here, which is why the vectors
  // can be compared without a tolerance.
  const auto remote = remote_samples_to_tap(std::vector<std::int16_t>{-32768, 16384, 0, 32767});
  EXPECT_EQ(remote, (std::vector<float>{-1.0f, 0.5f, 0.0f, 32767.0f / 32768.0f}));
}

// Both queues have the same limit and differ only in whether they are read, so a loss in one and
// not in the other comes from the reading alone.
TEST(CallAudioTap, ASubscriberThatNeverReadsLosesChunksAndHoldsUpNobody) {
  AudioTap tap;
  auto idle = std::make_shared<TapQueue>(kTapQueueChunks);
  auto reader = std::make_shared<TapQueue>(kTapQueueChunks);
  const auto idle_id = tap.add(idle);
  tap.add(reader);
  std::size_t read = 0;
  for (int i = 0; i < 300; ++i) {
    // The result stays true for all 300 chunks, also after the idle queue is full: a chunk dropped
    // for one subscriber does not count as having no subscriber.
    EXPECT_TRUE(tap.broadcast({{float(i)}, "bob"}, true));
    // The reader is emptied after each broadcast, so its queue never comes near its limit. The
    // value of each chunk is its number, which shows up a gap or a swap in order.
    while (auto chunk = reader->try_receive()) {
      EXPECT_EQ(chunk->samples.front(), float(read));
      EXPECT_EQ(chunk->speaker, "bob");
      ++read;
    }
  }
  EXPECT_EQ(read, 300u) << "the reading subscriber gets every chunk";
  std::size_t kept = 0;
  while (auto chunk = idle->try_receive()) {
    // Numbers that start at 0 and have no gap show that a full queue refuses the new chunk and
    // does not push out an old one.
    EXPECT_EQ(chunk->samples.front(), float(kept));
    ++kept;
  }
  EXPECT_EQ(kept, kTapQueueChunks) << "the idle one keeps the first 200 and loses the rest";

  EXPECT_FALSE(tap.remove(idle_id)) << "one subscriber is left";
  // The queue was drained above, so no kept chunk can be returned here.
  EXPECT_FALSE(idle->receive()) << "a removed subscriber's queue is closed";
  EXPECT_EQ(tap.subscriber_count(), 1u);
}

// The capture hook's frames, handed to a tap: only while it has a subscriber, with no speaker,
// at 48 kHz and full scale 1.0, stamped with when they were handed over; a chunk that comes
// with a time keeps it.
TEST(CallAudioTap, CaptureFramesGoToTheTapsSubscribers) {
  AudioTap tap;
  // 16384 is half of full scale and must come out as 0.5. The buffer holds 480 samples, but each
  // call below passes its own count.
  const std::vector<float> frame(480, 16384.0f);
  on_audio_tap_samples(tap, frame.data(), frame.size(), 48000);  // nobody listens: nothing
  auto queue = std::make_shared<TapQueue>(kTapQueueChunks);
  tap.add(queue);
  on_audio_tap_samples(tap, frame.data(), 0, 48000);  // an empty frame: nothing
  const auto before = std::chrono::steady_clock::now();
  // Only the first 160 samples are handed over, and at 16 kHz they become 160 * 3 = 480 samples at
  // 48 kHz. The two clock readings around the call bound the time stamp it may put on the chunk.
  on_audio_tap_samples(tap, frame.data(), 160, 16000);
  const auto after = std::chrono::steady_clock::now();
  // A fixed point five seconds after the clock's epoch cannot be mistaken for the time of the
  // broadcast, so finding it again shows that the chunk was not stamped anew.
  const std::chrono::steady_clock::time_point given{std::chrono::seconds(5)};
  EXPECT_TRUE(tap.broadcast({{0.25f}, "bob", given}, true));

  auto chunk = queue->try_receive();
  ASSERT_TRUE(chunk);
  EXPECT_FALSE(chunk->speaker);
  EXPECT_EQ(chunk->samples.size(), 480u);
  EXPECT_FLOAT_EQ(chunk->samples.front(), 0.5f);
  ASSERT_TRUE(chunk->heard);
  EXPECT_GE(*chunk->heard, before);
  EXPECT_LE(*chunk->heard, after);
  auto stamped = queue->try_receive();
  ASSERT_TRUE(stamped);
  EXPECT_EQ(stamped->heard, given);
  // Two chunks came from four calls, so the empty frame left nothing in the queue.
  EXPECT_FALSE(queue->try_receive());
}

// An engine in a call on the fake media server, with Carol's microphone received.
class CallTapSubscription : public test::EngineTest {
 protected:
  // Carol's microphone is published before the engine joins, so it is already received when a test
  // subscribes for the first time. Waiting for both events lets the tests count feeds from a
  // settled state.
  void SetUp() override {
    bus_->add_token("tok", {.room = "r1", .identity = "bob", .name = "Bob"});
    bus_->add_participant("r1", {.identity = "carol", .name = "Carol"});
    carol_mic_ = bus_->publish_remote_track(
        "r1", "carol",
        {.kind = livekit::TrackKind::Audio, .source = livekit::TrackSource::Microphone});
    start();
    engine_->join_room({.identity = "bob", .url = "wss://m.test", .token = "tok"});
    ASSERT_TRUE(events_->wait_for<event::MemberMuted>());  // Carol's microphone is received
    ASSERT_TRUE(events_->wait_for<event::MicChanged>());   // and Bob's is on
  }

  // Whether the capture hook hands Bob's microphone to the call's tap now.
  bool hook_listens() {
    auto hook = bus_->capture_switches()->tap();
    // A missing tap counts as not listening.
    return hook && hook->listening();
  }
  std::size_t voice_tasks() {
    // The state is shared with the engine's own threads, so the lock is held while the size is
    // read.
    auto lock = engine_->state_handle()->lock();
    return engine_->state_handle()->state().voice_tasks.size();
  }
  // Pushes a frame of Carol's voice until the subscriber's queue has a chunk.
  std::optional<TapChunk> carol_speaks(TapSubscription& subscription, std::int16_t value) {
    auto track = bus_->subscribed_track("r1", "bob", carol_mic_);
    if (!track) return std::nullopt;
    std::optional<TapChunk> chunk;
    // A chunk reaches the queue some time after the push, so each try pushes a new frame and looks
    // again. Later chunks may stay in the queue, and the result is empty when none arrives in
    // time.
    eventually([&] {
      track->push_audio({std::vector<std::int16_t>(480, value)});
      chunk = subscription.queue()->try_receive();
      return chunk.has_value();
    });
    return chunk;
  }

  // The id that the bus gave the track, needed to find Bob's subscribed copy of it.
  std::string carol_mic_;
};

TEST_F(CallTapSubscription, FirstSubscriberStartsFeedsAndTheHookLastOneStopsThem) {
  EXPECT_EQ(voice_tasks(), 0u) << "nobody listens yet";
  EXPECT_FALSE(hook_listens());

  // The returned object is the subscription itself: resetting it further down is what
  // unsubscribes.
  auto first = subscribe_audio_tap(engine_->context());
  EXPECT_TRUE(hook_listens());
  EXPECT_EQ(voice_tasks(), 1u) << "the microphone already received is fed";
  auto chunk = carol_speaks(*first, -32768);
  ASSERT_TRUE(chunk);
  EXPECT_EQ(chunk->speaker, "carol");
  EXPECT_EQ(chunk->samples.size(), 480u);
  EXPECT_EQ(chunk->samples.front(), -1.0f);

  auto second = subscribe_audio_tap(engine_->context());
  EXPECT_EQ(voice_tasks(), 1u) << "one feed per track, however many listen";
  first.reset();
  EXPECT_TRUE(hook_listens());
  EXPECT_EQ(voice_tasks(), 1u);
  second.reset();
  EXPECT_FALSE(hook_listens()) << "the hook stops with the last subscriber";
  EXPECT_EQ(voice_tasks(), 0u) << "and stops the remote feeds";

  // Subscribing after everyone has left must start the hook and the feed again, so the earlier
  // stop may not be final.
  auto again = subscribe_audio_tap(engine_->context());
  EXPECT_TRUE(hook_listens());
  EXPECT_EQ(voice_tasks(), 1u);
  EXPECT_TRUE(carol_speaks(*again, 16384));
}

TEST_F(CallTapSubscription, AMicrophoneArrivingWhileSomeoneListensIsFedUntilItGoes) {
  auto listening = subscribe_audio_tap(engine_->context());
  bus_->add_participant("r1", {.identity = "dave", .name = "Dave"});
  const auto dave_mic = bus_->publish_remote_track(
      "r1", "dave",
      {.kind = livekit::TrackKind::Audio, .source = livekit::TrackSource::Microphone});
  // Two feeds are Carol's and Dave's. The new track arrives in its own time, so the count is
  // polled.
  ASSERT_TRUE(eventually([&] { return voice_tasks() == 2; }));
  auto track = bus_->subscribed_track("r1", "bob", dave_mic);
  ASSERT_TRUE(track);
  std::optional<TapChunk> chunk;
  ASSERT_TRUE(eventually([&] {
    track->push_audio({std::vector<std::int16_t>(480, 8192)});
    // The queue is shared by all speakers, so it is emptied at each try and only a chunk marked as
    // Dave's is kept. His 8192 becomes 8192 / 32768 = 0.25.
    while (auto c = listening->queue()->try_receive()) {
      if (c->speaker == "dave") chunk = std::move(c);
    }
    return chunk.has_value();
  }));
  EXPECT_FLOAT_EQ(chunk->samples.back(), 0.25f);

  bus_->unpublish_remote_track("r1", "dave", dave_mic);
  // Only Dave's feed ends, and Carol's remains as the one task.
  EXPECT_TRUE(eventually([&] { return voice_tasks() == 1; }));
}

}  // namespace
}  // namespace orvix_core::call
