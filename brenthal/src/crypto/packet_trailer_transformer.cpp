/*
 * Sits in a video frame path, adding trailers to outgoing frames or taking them off incoming ones,
 * and reports when frames pass. On the send side store_frame_metadata files values under a capture
 * time, where transform_send looks them up. On the receive side transform_receive files them under
 * the RTP timestamp until take_received collects them. Each side has its own lock and a map paired
 * with a queue of keys in order of arrival; both must change together, because the queue decides
 * which entry is evicted. Frames are handed on with neither lock held.
 */
#include "brenthal/src/crypto/packet_trailer_transformer.h"

#include <algorithm>
#include <chrono>

#include "rtc_base/logging.h"

namespace brenthal {
namespace {

// Wall clock rather than a steady clock, as reports carry time since 1970; it can jump when the
// system time is set.
int64_t now_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// This libwebrtc's transformable frames carry no MIME type, and it has no AV1 codec: frames
// are never AV1 here, and the AV1 carriage serves peers that send it.
constexpr bool kAv1Frames = false;

}  // namespace

std::optional<int64_t> PacketTrailerTransformer::capture_time_us(
    const webrtc::TransformableFrameInterface&) {
  // The transformable frames of this libwebrtc do not tell their capture time.
  return std::nullopt;
}

void PacketTrailerTransformer::Transform(
    std::unique_ptr<webrtc::TransformableFrameInterface> frame) {
  // Sending takes the same path even when switched off, because its timing is still reported; only
  // the appending is skipped.
  if (direction_ == TrailerDirection::Send) {
    transform_send(std::move(frame));
    return;
  }
  if (enabled_.load()) {
    transform_receive(std::move(frame));
    return;
  }
  const uint32_t ssrc = frame->GetSsrc();
  if (auto callback = callback_for(ssrc)) {
    callback->OnTransformedFrame(std::move(frame));
    return;
  }
  RTC_LOG(LS_WARNING) << "PacketTrailerTransformer::Transform (disabled) has no callback"
                      << " direction="
                      << "recv"
                      << " ssrc=" << ssrc << " rtp_ts=" << frame->GetTimestamp();
}

void PacketTrailerTransformer::transform_send(
    std::unique_ptr<webrtc::TransformableFrameInterface> frame) {
  const uint32_t ssrc = frame->GetSsrc();
  const uint32_t rtp_timestamp = frame->GetTimestamp();
  FrameMetadata metadata;
  if (auto capture = capture_time_us(*frame)) {
    webrtc::MutexLock lock(&send_mutex_);
    // Copied, not taken out, so the entry stays until eviction. Without a match the values stay
    // zero and empty, which yields no trailer, and the reports carry zeros.
    if (auto it = send_metadata_.find(*capture); it != send_metadata_.end()) metadata = it->second;
  } else if (!warned_no_capture_time_.exchange(true)) {
    // Once per transformer: every frame of this libwebrtc lacks it.
    RTC_LOG(LS_WARNING) << "PacketTrailerTransformer::TransformSend CaptureTime() not available"
                        << " ssrc=" << ssrc << " rtp_ts=" << rtp_timestamp;
  }
  report(true, 1, metadata.user_timestamp, metadata.frame_id);
  if (enabled_.load()) {
    auto trailer =
        build_trailer_payload(metadata.user_timestamp, metadata.frame_id, metadata.user_data);
    if (!trailer.empty()) {
      auto data = frame->GetData();
      frame->SetData(append_trailer({data.data(), data.size()}, trailer, kAv1Frames));
    }
  }
  if (auto callback = callback_for(ssrc)) {
    // Phase 2 is reported only when there is a callback to take the frame, and just before the
    // handover.
    report(true, 2, metadata.user_timestamp, metadata.frame_id);
    callback->OnTransformedFrame(std::move(frame));
    return;
  }
  RTC_LOG(LS_WARNING) << "PacketTrailerTransformer::TransformSend has no callback"
                      << " ssrc=" << ssrc << " rtp_ts=" << rtp_timestamp;
}

void PacketTrailerTransformer::transform_receive(
    std::unique_ptr<webrtc::TransformableFrameInterface> frame) {
  const uint32_t ssrc = frame->GetSsrc();
  const uint32_t rtp_timestamp = frame->GetTimestamp();
  auto data = frame->GetData();
  const std::span<const uint8_t> bytes(data.data(), data.size());
  auto found = kAv1Frames ? extract_trailer_obu(bytes) : strip_trailer(bytes);
  uint64_t user_timestamp = 0;
  uint32_t frame_id = 0;
  // A frame without a trailer keeps its bytes and stores nothing, but is still reported, with
  // zeros.
  if (found) {
    found->metadata.ssrc = ssrc;
    user_timestamp = found->metadata.user_timestamp;
    frame_id = found->metadata.frame_id;
    {
      webrtc::MutexLock lock(&receive_mutex_);
      // 0 stands for no trailer seen yet, so the first one does not count as a switch.
      if (last_ssrc_ != 0 && last_ssrc_ != ssrc) {
        // A simulcast layer switch: the previous layer's frames will never be looked up.
        std::erase_if(receive_metadata_, [ssrc](const auto& e) { return e.second.ssrc != ssrc; });
        // Drops the keys whose entries were just erased, to keep queue and map in step.
        std::erase_if(receive_order_,
                      [this](uint32_t key) { return !receive_metadata_.contains(key); });
      }
      last_ssrc_ = ssrc;
      // Evicts the oldest before inserting, so the store stays within kMaxStoredFrames even if no
      // one looks frames up.
      while (receive_metadata_.size() >= kMaxStoredFrames && !receive_order_.empty()) {
        receive_metadata_.erase(receive_order_.front());
        receive_order_.pop_front();
      }
      // A repeated timestamp replaces the values but keeps its place in the queue, so no key is
      // queued twice.
      if (!receive_metadata_.contains(rtp_timestamp)) receive_order_.push_back(rtp_timestamp);
      receive_metadata_[rtp_timestamp] = found->metadata;
    }
    frame->SetData(found->frame);
  }
  report(false, 0, user_timestamp, frame_id);
  if (auto callback = callback_for(ssrc)) {
    report(false, 1, user_timestamp, frame_id);
    callback->OnTransformedFrame(std::move(frame));
    return;
  }
  RTC_LOG(LS_WARNING) << "PacketTrailerTransformer::TransformReceive has no callback"
                      << " ssrc=" << ssrc << " rtp_ts=" << rtp_timestamp;
}

// The key is cut to the millisecond: 1234567 becomes 1234000. Two captures within one millisecond
// share a key, and the later values replace the earlier.
void PacketTrailerTransformer::store_frame_metadata(int64_t capture_time_us,
                                                    uint64_t user_timestamp, uint32_t frame_id,
                                                    std::span<const uint8_t> user_data) {
  // Encoded frames tell their capture time in whole milliseconds.
  const int64_t key = capture_time_us / 1000 * 1000;
  webrtc::MutexLock lock(&send_mutex_);
  while (send_metadata_.size() >= kMaxStoredFrames && !send_order_.empty()) {
    send_metadata_.erase(send_order_.front());
    send_order_.pop_front();
  }
  if (!send_metadata_.contains(key)) send_order_.push_back(key);
  send_metadata_[key] = {user_timestamp, frame_id, 0, {user_data.begin(), user_data.end()}};
}

// Hands each entry out once, or nothing when it never came or was evicted.
std::optional<FrameMetadata> PacketTrailerTransformer::take_received(uint32_t rtp_timestamp) {
  webrtc::MutexLock lock(&receive_mutex_);
  auto it = receive_metadata_.find(rtp_timestamp);
  if (it == receive_metadata_.end()) return std::nullopt;
  FrameMetadata found = std::move(it->second);
  receive_metadata_.erase(it);
  if (auto at = std::find(receive_order_.begin(), receive_order_.end(), rtp_timestamp);
      at != receive_order_.end()) {
    // A key left behind would be queued twice if its timestamp came again, and the new entry could
    // then be evicted too early.
    receive_order_.erase(at);
  }
  return found;
}

std::size_t PacketTrailerTransformer::received_count() {
  webrtc::MutexLock lock(&receive_mutex_);
  return receive_metadata_.size();
}

void PacketTrailerTransformer::set_observer(bool publish,
                                            std::shared_ptr<VideoTimingObserver> observer) {
  auto& mutex = publish ? publish_mutex_ : subscribe_mutex_;
  webrtc::MutexLock lock(&mutex);
  const bool present = observer != nullptr;
  if (publish) {
    publish_observer_ = std::move(observer);
    // Set under the same lock as the pointer, so that concurrent calls cannot leave the flag and
    // the observer disagreeing.
    has_publish_observer_ = present;
  } else {
    subscribe_observer_ = std::move(observer);
    has_subscribe_observer_ = present;
  }
}

void PacketTrailerTransformer::report(bool publish, uint32_t phase, uint64_t user_timestamp,
                                      uint32_t frame_id) {
  // Lets frames pass without a lock or a clock reading when no one observes this side.
  if (!(publish ? has_publish_observer_ : has_subscribe_observer_).load()) return;
  // Taken before the lock, so waiting for it does not shift the reported time.
  const int64_t time = now_us();
  std::shared_ptr<VideoTimingObserver> observer;
  {
    webrtc::MutexLock lock(publish ? &publish_mutex_ : &subscribe_mutex_);
    observer = publish ? publish_observer_ : subscribe_observer_;
  }
  // Called outside the lock, so an observer may replace or clear itself from on_timing. The shared
  // pointer keeps it alive for this call, which may come just after it was cleared.
  if (observer) observer->on_timing({phase, time, user_timestamp, frame_id});
}

}  // namespace brenthal
