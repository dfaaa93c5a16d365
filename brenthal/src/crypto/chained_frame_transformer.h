// Bridge-internal: two frame transformers run one after the other in the one transformer slot a
// sender or receiver has, so that encryption and the packet trailer both act on its frames.
// Frames flow first -> chain -> second -> the callback the sender or receiver registered.
//
// A sender chains (encryption, trailer): the trailer goes after the ciphertext and stays
// readable without the key. A receiver chains (trailer, encryption): the trailer comes off
// before the rest is decrypted. Keeps no state of its own; any thread, as libwebrtc calls it.

#pragma once

#include <cstdint>
#include <memory>

#include <atomic>

#include "api/frame_transformer_interface.h"
#include "api/scoped_refptr.h"

namespace brenthal {

class ChainedFrameTransformer final : public webrtc::FrameTransformerInterface,
                                      public webrtc::TransformedFrameCallback {
 public:
  ChainedFrameTransformer(rtc::scoped_refptr<webrtc::FrameTransformerInterface> first,
                          rtc::scoped_refptr<webrtc::FrameTransformerInterface> second)
      : first_(std::move(first)), second_(std::move(second)) {}

  // FrameTransformerInterface: what the sender or receiver sees.
  void Transform(std::unique_ptr<webrtc::TransformableFrameInterface> frame) override {
    first_->Transform(std::move(frame));
  }
  void RegisterTransformedFrameCallback(
      rtc::scoped_refptr<webrtc::TransformedFrameCallback> callback) override {
    second_->RegisterTransformedFrameCallback(std::move(callback));
    first_->RegisterTransformedFrameCallback(rtc::scoped_refptr<TransformedFrameCallback>(this));
  }
  void RegisterTransformedFrameSinkCallback(
      rtc::scoped_refptr<webrtc::TransformedFrameCallback> callback, uint32_t ssrc) override {
    second_->RegisterTransformedFrameSinkCallback(std::move(callback), ssrc);
    first_->RegisterTransformedFrameSinkCallback(rtc::scoped_refptr<TransformedFrameCallback>(this),
                                                 ssrc);
  }
  void UnregisterTransformedFrameCallback() override {
    first_->UnregisterTransformedFrameCallback();
    second_->UnregisterTransformedFrameCallback();
  }
  void UnregisterTransformedFrameSinkCallback(uint32_t ssrc) override {
    first_->UnregisterTransformedFrameSinkCallback(ssrc);
    second_->UnregisterTransformedFrameSinkCallback(ssrc);
  }

  // TransformedFrameCallback: what the first transformer has finished goes to the second.
  void OnTransformedFrame(std::unique_ptr<webrtc::TransformableFrameInterface> frame) override {
    second_->Transform(std::move(frame));
  }

  // Both bases count references; the object counts once, for both.
  void AddRef() const override { refs_.fetch_add(1); }
  rtc::RefCountReleaseStatus Release() const override {
    if (refs_.fetch_sub(1) == 1) {
      delete this;
      return rtc::RefCountReleaseStatus::kDroppedLastRef;
    }
    return rtc::RefCountReleaseStatus::kOtherRefsRemained;
  }

 private:
  ~ChainedFrameTransformer() override = default;

  // Released second first, then first, as the members are declared in this order.
  const rtc::scoped_refptr<webrtc::FrameTransformerInterface> first_;
  const rtc::scoped_refptr<webrtc::FrameTransformerInterface> second_;
  mutable std::atomic<int> refs_{0};
};

// The chain of an encryption transformer and a packet trailer in the order that keeps the
// trailer readable: a sender encrypts, then appends; a receiver takes the trailer off, then
// decrypts.
[[nodiscard]] inline rtc::scoped_refptr<ChainedFrameTransformer> chain_with_packet_trailer(
    rtc::scoped_refptr<webrtc::FrameTransformerInterface> encryption,
    rtc::scoped_refptr<webrtc::FrameTransformerInterface> trailer, bool sender) {
  auto* chain = sender ? new ChainedFrameTransformer(std::move(encryption), std::move(trailer))
                       : new ChainedFrameTransformer(std::move(trailer), std::move(encryption));
  return rtc::scoped_refptr<ChainedFrameTransformer>(chain);
}

}  // namespace brenthal
