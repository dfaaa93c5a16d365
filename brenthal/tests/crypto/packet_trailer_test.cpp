// The packet trailer's transformer and handler: received frames lose their trailer and keep
// their values until looked up, the stores stay bounded, a layer switch forgets the old layer,
// and timing reaches the observers at each phase.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "api/make_ref_counted.h"
#include "brenthal/src/crypto/packet_trailer.h"
#include "brenthal/src/crypto/packet_trailer_transformer.h"
#include "brenthal/src/runtime/webrtc.h"
#include "brenthal/testing/frame_collector.h"

namespace brenthal {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::FrameCollector;

// A frame whose SSRC and RTP timestamp the test picks: the transformer files received values under
// the timestamp and recognises a layer switch by the SSRC.
class FakeFrame final : public webrtc::TransformableFrameInterface {
 public:
  FakeFrame(Bytes data, uint32_t ssrc, uint32_t timestamp)
      : data_(std::move(data)), ssrc_(ssrc), timestamp_(timestamp) {}
  rtc::ArrayView<const uint8_t> GetData() const override { return data_; }
  void SetData(rtc::ArrayView<const uint8_t> data) override {
    data_.assign(data.begin(), data.end());
  }
  uint8_t GetPayloadType() const override { return 96; }
  uint32_t GetSsrc() const override { return ssrc_; }
  uint32_t GetTimestamp() const override { return timestamp_; }

 private:
  Bytes data_;
  uint32_t ssrc_;
  uint32_t timestamp_;
};

// Keeps one entry per report, in order: phase, user timestamp, frame id.
class Timing final : public VideoTimingObserver {
 public:
  void on_timing(FrameTimingReport report) override {
    std::lock_guard lock(mutex);
    phases.push_back({report.phase, report.user_timestamp, report.frame_id});
    // The bound is in microseconds, so it stands for 1.6 billion seconds, far more than a clock
    // counting from boot would show.
    EXPECT_GT(report.time_us, 1'600'000'000'000'000);  // a wall-clock time
  }
  std::mutex mutex;
  std::vector<std::tuple<uint32_t, uint64_t, uint32_t>> phases;
};

// The user data is the same two bytes for each frame, while the timestamp and the id tell frames
// apart.
Bytes with_trailer(Bytes frame, uint64_t timestamp, uint32_t id) {
  auto trailer = build_trailer_payload(timestamp, id, Bytes{9, 9});
  frame.insert(frame.end(), trailer.begin(), trailer.end());
  return frame;
}

class PacketTrailer : public ::testing::Test {
 protected:
  // The handler is built from this transformer's pointer, so receive_ must stay declared before
  // handler_: members are initialised in order of declaration and destroyed in reverse.
  rtc::scoped_refptr<PacketTrailerTransformer> receive_ =
      rtc::make_ref_counted<PacketTrailerTransformer>(TrailerDirection::Receive);
  PacketTrailerHandler handler_{nullptr, receive_.get()};
  rtc::scoped_refptr<FrameCollector> out_ = rtc::make_ref_counted<FrameCollector>();

  void receive(Bytes data, uint32_t ssrc, uint32_t rtp) {
    receive_->Transform(std::make_unique<FakeFrame>(std::move(data), ssrc, rtp));
  }
};

TEST_F(PacketTrailer, ReceivedFramesLoseTheirTrailerAndKeepTheValuesUntilLookedUp) {
  receive_->RegisterTransformedFrameCallback(out_);
  auto timing = std::make_shared<Timing>();
  handler_.set_subscribe_timing_observer(timing);
  receive(with_trailer({1, 2, 3}, 77, 5), 1000, 9000);
  receive({4, 5, 6}, 1000, 9090);  // no trailer: unchanged, nothing stored
  ASSERT_EQ(out_->frames.size(), 2u);
  EXPECT_EQ(out_->frames[0], (Bytes{1, 2, 3}));
  EXPECT_EQ(out_->frames[1], (Bytes{4, 5, 6}));
  // Each frame gives phases 0 and 1. Phase 0 already carries 77 and 5, so the trailer is read
  // before the first report. A frame without a trailer is still reported, with zeros.
  EXPECT_EQ(timing->phases, (std::vector<std::tuple<uint32_t, uint64_t, uint32_t>>{
                                {0, 77, 5}, {1, 77, 5}, {0, 0, 0}, {1, 0, 0}}));

  // All bits set means not found. This miss comes first to show that it neither fills in the last
  // values nor uses up the entry stored under 9000.
  EXPECT_EQ(handler_.lookup_timestamp(9090), ~uint64_t{0});
  EXPECT_EQ(handler_.last_frame_id(), 0u);
  EXPECT_EQ(handler_.lookup_timestamp(9000), 77u);
  EXPECT_EQ(handler_.last_frame_id(), 5u);
  EXPECT_EQ(handler_.last_user_data(), (Bytes{9, 9}));
  EXPECT_EQ(handler_.lookup_timestamp(9000), ~uint64_t{0});  // taken out by the first lookup
  // A failed lookup leaves the last values as the previous successful one set them.
  EXPECT_EQ(handler_.last_frame_id(), 5u);

  handler_.clear_subscribe_timing_observer();
  handler_.set_enabled(false);  // a pass-through now: the trailer stays, nothing is stored
  const Bytes trailed = with_trailer({7}, 88, 6);
  receive(trailed, 1000, 9180);
  EXPECT_EQ(out_->frames.back(), trailed);
  // The count is zero because the first lookup removed the entry for 9000 and the pass-through
  // added none.
  EXPECT_EQ(receive_->received_count(), 0u);
  EXPECT_EQ(timing->phases.size(), 4u);
}

TEST_F(PacketTrailer, StoresStayBoundedAndALayerSwitchForgetsTheOldLayer) {
  // Callbacks are registered per SSRC. Both lead to one collector, so its count covers the two
  // layers together.
  receive_->RegisterTransformedFrameSinkCallback(out_, 1000);
  receive_->RegisterTransformedFrameSinkCallback(out_, 2000);
  // The frames get RTP times 10, 20 and so on up to 3010, one more than the store holds.
  for (uint32_t i = 1; i <= 301; ++i) receive(with_trailer({1}, i, i), 1000, i * 10);
  EXPECT_EQ(receive_->received_count(), PacketTrailerTransformer::kMaxStoredFrames);
  EXPECT_EQ(handler_.lookup_timestamp(10), ~uint64_t{0});  // the oldest went first
  // Time 10 is gone and 20 is still there, so exactly one entry was pushed out. This lookup takes
  // out another and leaves 299.
  EXPECT_EQ(handler_.lookup_timestamp(20), 2u);

  receive(with_trailer({1}, 500, 1), 2000, 5000);  // another simulcast layer
  // A count of 1 and not 300 shows that the first frame from a new SSRC empties the store before
  // its own values go in.
  EXPECT_EQ(receive_->received_count(), 1u);
  EXPECT_EQ(handler_.lookup_timestamp(5000), 500u);

  receive_->UnregisterTransformedFrameSinkCallback(2000);
  receive(with_trailer({1}, 501, 1), 2000, 5010);  // no callback left: dropped
  // That is 301 frames from the first layer and one from the second. The callback still registered
  // for 1000 does not receive frames of 2000.
  EXPECT_EQ(out_->frames.size(), 302u);
}

TEST_F(PacketTrailer, SendingReportsItsPhasesAndPassesFramesOn) {
  auto send = rtc::make_ref_counted<PacketTrailerTransformer>(TrailerDirection::Send);
  PacketTrailerHandler sender(nullptr, send.get());
  send->RegisterTransformedFrameCallback(out_);
  auto timing = std::make_shared<Timing>();
  sender.set_publish_timing_observer(timing);
  // The first argument is a capture time, under which the values wait for the encoded frame.
  sender.store_frame_metadata(1'234'567, 42, 3, Bytes{});
  // Phase 0 is reported by the caller, with its own values; phases 1 and 2 come from the
  // transformer as the frame goes through. The observer must be set before this call to see the
  // first one.
  sender.report_publish_timing(0, 42, 3);
  send->Transform(std::make_unique<FakeFrame>(Bytes{1, 2}, 7, 90));
  ASSERT_EQ(out_->frames.size(), 1u);
  // This libwebrtc's encoded frames carry no capture time, so none finds its values.
  EXPECT_EQ(out_->frames[0], (Bytes{1, 2}));
  EXPECT_EQ(timing->phases, (std::vector<std::tuple<uint32_t, uint64_t, uint32_t>>{
                                {0, 42, 3}, {1, 0, 0}, {2, 0, 0}}));
}

}  // namespace
}  // namespace brenthal
