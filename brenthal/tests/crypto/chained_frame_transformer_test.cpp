// Encryption and the packet trailer in one transformer slot: a receiver takes the trailer off
// before decrypting, a sender appends it after encrypting, so the trailer stays readable.

#include "brenthal/src/crypto/chained_frame_transformer.h"

#include <gtest/gtest.h>

#include <vector>

#include "api/make_ref_counted.h"
#include "brenthal/src/crypto/packet_trailer.h"
#include "brenthal/src/crypto/packet_trailer_format.h"
#include "brenthal/src/crypto/packet_trailer_transformer.h"
#include "brenthal/testing/frame_collector.h"

namespace brenthal {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::FrameCollector;

class Frame final : public webrtc::TransformableFrameInterface {
 public:
  explicit Frame(Bytes data) : data_(std::move(data)) {}
  rtc::ArrayView<const uint8_t> GetData() const override { return data_; }
  void SetData(rtc::ArrayView<const uint8_t> d) override { data_.assign(d.begin(), d.end()); }
  uint8_t GetPayloadType() const override { return 96; }
  uint32_t GetSsrc() const override { return 1; }
  uint32_t GetTimestamp() const override { return 90; }

 private:
  Bytes data_;
};

// A stand-in for encryption (XOR), or any step that edits a frame and hands it on.
class Step : public webrtc::FrameTransformerInterface {
 public:
  explicit Step(std::function<void(Bytes&)> edit) : edit_(std::move(edit)) {}
  void Transform(std::unique_ptr<webrtc::TransformableFrameInterface> frame) override {
    auto d = frame->GetData();
    Bytes bytes(d.begin(), d.end());
    edit_(bytes);
    frame->SetData(bytes);
    if (callback_) callback_->OnTransformedFrame(std::move(frame));
  }
  void RegisterTransformedFrameCallback(
      rtc::scoped_refptr<webrtc::TransformedFrameCallback> c) override {
    callback_ = std::move(c);
  }
  void UnregisterTransformedFrameCallback() override { callback_ = nullptr; }

 private:
  std::function<void(Bytes&)> edit_;
  rtc::scoped_refptr<webrtc::TransformedFrameCallback> callback_;
};

void xor_all(Bytes& b) {
  for (auto& x : b) x ^= 0x5A;
}

TEST(ChainedFrameTransformer, TheTrailerStaysOutsideTheCiphertext) {
  const Bytes plain{1, 2, 3, 4};
  const Bytes trailer = build_trailer_payload(77, 5, {});
  auto out = rtc::make_ref_counted<FrameCollector>();

  // Sending: encrypt, then append (a step appending the trailer stands in for the sender's).
  auto send = chain_with_packet_trailer(rtc::make_ref_counted<Step>(xor_all),
                                        rtc::make_ref_counted<Step>([&](Bytes& b) {
                                          b.insert(b.end(), trailer.begin(), trailer.end());
                                        }),
                                        /*sender=*/true);
  send->RegisterTransformedFrameCallback(out);
  send->Transform(std::make_unique<Frame>(plain));
  ASSERT_EQ(out->frames.size(), 1u);
  const Bytes wire = out->frames[0];
  send->UnregisterTransformedFrameCallback();
  auto readable = strip_trailer(wire);
  ASSERT_TRUE(readable);  // readable without the key
  EXPECT_EQ(readable->metadata.user_timestamp, 77u);

  // Receiving: the trailer comes off first, then the rest is decrypted.
  auto trailer_in = rtc::make_ref_counted<PacketTrailerTransformer>(TrailerDirection::Receive);
  auto receive = chain_with_packet_trailer(rtc::make_ref_counted<Step>(xor_all), trailer_in,
                                           /*sender=*/false);
  receive->RegisterTransformedFrameCallback(out);
  receive->Transform(std::make_unique<Frame>(wire));
  ASSERT_EQ(out->frames.size(), 2u);
  EXPECT_EQ(out->frames[1], plain);
  PacketTrailerHandler handler(nullptr, trailer_in.get());
  EXPECT_EQ(handler.lookup_timestamp(90), 77u);

  // Unregistering reaches both; nothing is delivered afterwards.
  receive->UnregisterTransformedFrameCallback();
  receive->Transform(std::make_unique<Frame>(wire));
  EXPECT_EQ(out->frames.size(), 2u);
}

}  // namespace
}  // namespace brenthal
