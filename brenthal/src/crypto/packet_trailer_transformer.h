// Bridge-internal: the libwebrtc frame transformer behind a PacketTrailerHandler. In the send
// direction it sits between encoder and packetiser and appends the trailer of each frame's
// stored values; in the receive direction, between depacketiser and decoder, it takes the
// trailer off and keeps its values by RTP timestamp until they are looked up.
//
// Called by libwebrtc on its media threads and by the handler from any thread. Five mutexes
// (callbacks, send store, receive store, publish and subscribe observers) each guard only their
// own fields and are never held together; callbacks and observers are called after the lock is
// released, so they may call back in. Each store holds at most 300 frames, oldest out first.

#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>

#include "api/frame_transformer_interface.h"
#include "api/scoped_refptr.h"
#include "brenthal/src/crypto/callback_frame_transformer.h"
#include "brenthal/src/crypto/packet_trailer.h"
#include "brenthal/src/crypto/packet_trailer_format.h"
#include "rtc_base/synchronization/mutex.h"

namespace brenthal {

enum class TrailerDirection : int32_t { Send = 0, Receive = 1 };

class PacketTrailerTransformer : public CallbackFrameTransformer {
 public:
  static constexpr std::size_t kMaxStoredFrames = 300;

  explicit PacketTrailerTransformer(TrailerDirection direction) : direction_(direction) {}

  void Transform(std::unique_ptr<webrtc::TransformableFrameInterface> frame) override;

  void set_enabled(bool enabled) { enabled_.exchange(enabled); }
  void store_frame_metadata(int64_t capture_time_us, uint64_t user_timestamp, uint32_t frame_id,
                            std::span<const uint8_t> user_data);
  // Takes the values stored for a received frame out of the store.
  [[nodiscard]] std::optional<FrameMetadata> take_received(uint32_t rtp_timestamp);
  [[nodiscard]] std::size_t received_count();

  void set_observer(bool publish, std::shared_ptr<VideoTimingObserver> observer);
  void report(bool publish, uint32_t phase, uint64_t user_timestamp, uint32_t frame_id);

 private:
  void transform_send(std::unique_ptr<webrtc::TransformableFrameInterface> frame);
  void transform_receive(std::unique_ptr<webrtc::TransformableFrameInterface> frame);
  std::optional<int64_t> capture_time_us(const webrtc::TransformableFrameInterface& frame);

  const TrailerDirection direction_;
  std::atomic<bool> enabled_{true};

  webrtc::Mutex send_mutex_;
  std::unordered_map<int64_t, FrameMetadata> send_metadata_ RTC_GUARDED_BY(send_mutex_);
  std::deque<int64_t> send_order_ RTC_GUARDED_BY(send_mutex_);

  webrtc::Mutex receive_mutex_;
  std::unordered_map<uint32_t, FrameMetadata> receive_metadata_ RTC_GUARDED_BY(receive_mutex_);
  std::deque<uint32_t> receive_order_ RTC_GUARDED_BY(receive_mutex_);
  uint32_t last_ssrc_ RTC_GUARDED_BY(receive_mutex_) = 0;

  webrtc::Mutex publish_mutex_;
  std::atomic<bool> has_publish_observer_{false};
  std::shared_ptr<VideoTimingObserver> publish_observer_ RTC_GUARDED_BY(publish_mutex_);
  webrtc::Mutex subscribe_mutex_;
  std::atomic<bool> has_subscribe_observer_{false};
  std::shared_ptr<VideoTimingObserver> subscribe_observer_ RTC_GUARDED_BY(subscribe_mutex_);

  std::atomic<bool> warned_no_capture_time_{false};
};

}  // namespace brenthal
