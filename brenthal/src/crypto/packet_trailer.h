// The packet trailer on a video sender or receiver: values of the sender's choice (a user
// timestamp, a frame id, user data) that travel with each encoded frame, end to end, and the
// timing of each frame at fixed phases of the publish and subscribe paths.
//
//   auto trailer = new_packet_trailer_for_receiver(runtime, receiver);
//   ...  // on each decoded frame the room client delivers:
//   uint64_t ts = trailer->lookup_timestamp(frame.rtp_timestamp());   // all ones: none
//   uint32_t id = trailer->last_frame_id();
//
// The handler installs its transformer (packet_trailer_transformer.h) in the sender or
// receiver at once; libwebrtc keeps the transformer as long as it uses it, also after the
// handler is gone. Shared; every operation may come from any thread.

#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "brenthal/src/runtime/native_ref.h"

namespace brenthal {

class PacketTrailerTransformer;
class RtcRuntime;
class RtpReceiver;
class RtpSender;

// One frame at one phase: publish 0 captured frame delivered to the track, 1 encoded frame
// reached the trailer, 2 handed on to packetisation; subscribe 0 received frame reached the
// trailer, 1 handed on toward the decoder, 2 decoded frame delivered (the room client's).
struct FrameTimingReport {
  uint32_t phase = 0;
  int64_t time_us = 0;  // wall clock, microseconds since 1970
  uint64_t user_timestamp = 0;
  uint32_t frame_id = 0;
  friend bool operator==(const FrameTimingReport&, const FrameTimingReport&) = default;
};

// Engine-side observers of frame timing; called on libwebrtc's media threads, quickly.
class VideoTimingObserver {
 public:
  virtual ~VideoTimingObserver() = default;
  virtual void on_timing(FrameTimingReport report) = 0;
};

class PacketTrailerHandler {
 public:
  // Bridge-internal: use new_packet_trailer_for_sender / _for_receiver.
  PacketTrailerHandler(std::shared_ptr<RtcRuntime> runtime, PacketTrailerTransformer* transformer);
  ~PacketTrailerHandler();
  PacketTrailerHandler(const PacketTrailerHandler&) = delete;
  PacketTrailerHandler& operator=(const PacketTrailerHandler&) = delete;

  // Sending: stops or resumes appending. Receiving: off passes frames on untouched.
  void set_enabled(bool enabled);

  // The user timestamp of the received frame with this RTP timestamp, taken out of the store;
  // all ones when none is stored. On success last_frame_id and last_user_data change too.
  [[nodiscard]] uint64_t lookup_timestamp(uint32_t rtp_timestamp);
  [[nodiscard]] uint32_t last_frame_id() const;
  [[nodiscard]] std::vector<uint8_t> last_user_data() const;

  void set_publish_timing_observer(std::shared_ptr<VideoTimingObserver> observer);
  void clear_publish_timing_observer();
  void set_subscribe_timing_observer(std::shared_ptr<VideoTimingObserver> observer);
  void clear_subscribe_timing_observer();
  // Reports a subscribe phase now, when an observer is set.
  void report_subscribe_timing(uint32_t phase, uint64_t user_timestamp, uint32_t frame_id);

  // Bridge-internal, for the video track source: the values of a captured frame, keyed by its
  // capture time in microseconds, and phase 0 of its publishing.
  void store_frame_metadata(int64_t capture_time_us, uint64_t user_timestamp, uint32_t frame_id,
                            std::span<const uint8_t> user_data);
  void report_publish_timing(uint32_t phase, uint64_t user_timestamp, uint32_t frame_id);
  [[nodiscard]] PacketTrailerTransformer* transformer() const { return transformer_.get(); }

 private:
  const std::shared_ptr<RtcRuntime> runtime_;
  const NativeRef<PacketTrailerTransformer> transformer_;
  mutable std::mutex mutex_;
  uint32_t last_frame_id_ = 0;           // guarded by mutex_
  std::vector<uint8_t> last_user_data_;  // guarded by mutex_
};

// A handler whose transformer appends trailers to `sender`'s encoded frames.
[[nodiscard]] std::shared_ptr<PacketTrailerHandler> new_packet_trailer_for_sender(
    std::shared_ptr<RtcRuntime> runtime, const RtpSender& sender);
// A handler whose transformer takes trailers off `receiver`'s received frames.
[[nodiscard]] std::shared_ptr<PacketTrailerHandler> new_packet_trailer_for_receiver(
    std::shared_ptr<RtcRuntime> runtime, const RtpReceiver& receiver);

}  // namespace brenthal
