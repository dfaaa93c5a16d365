/*
 * Gives the engine a handle on one packet trailer transformer: most calls are passed straight on
 * to it, with true or false choosing the publish or subscribe side. The handler itself keeps only
 * the frame id and user data of the last successful lookup, under its own mutex. So a caller first
 * asks lookup_timestamp for a frame and then reads last_frame_id and last_user_data. The two
 * factory functions create the transformer, install it in the sender or receiver and wrap it in a
 * handler.
 */
#include "brenthal/src/crypto/packet_trailer.h"

#include "api/make_ref_counted.h"
#include "api/rtp_receiver_interface.h"
#include "api/rtp_sender_interface.h"
#include "brenthal/src/crypto/packet_trailer_transformer.h"
#include "brenthal/src/rtp/rtp_sender.h"
#include "brenthal/src/rtp/rtp_transceiver.h"

namespace brenthal {

PacketTrailerHandler::PacketTrailerHandler(std::shared_ptr<RtcRuntime> runtime,
                                           PacketTrailerTransformer* transformer)
    : runtime_(std::move(runtime)), transformer_(transformer) {}

// Defined here, where PacketTrailerTransformer is a complete type; the header only declares it.
PacketTrailerHandler::~PacketTrailerHandler() = default;

void PacketTrailerHandler::set_enabled(bool enabled) { transformer_->set_enabled(enabled); }

uint64_t PacketTrailerHandler::lookup_timestamp(uint32_t rtp_timestamp) {
  // Removes the entry, so a second lookup of the same RTP timestamp finds nothing. The
  // transformer's lock is released before mutex_ is taken, so the two are not nested.
  auto found = transformer_->take_received(rtp_timestamp);
  // A miss leaves the last frame id and user data as they were. It differs from a result of 0,
  // which means a trailer came without a timestamp.
  if (!found) return ~uint64_t{0};
  std::lock_guard lock(mutex_);
  last_frame_id_ = found->frame_id;
  last_user_data_ = std::move(found->user_data);
  return found->user_timestamp;
}

uint32_t PacketTrailerHandler::last_frame_id() const {
  std::lock_guard lock(mutex_);
  return last_frame_id_;
}

std::vector<uint8_t> PacketTrailerHandler::last_user_data() const {
  std::lock_guard lock(mutex_);
  return last_user_data_;
}

void PacketTrailerHandler::set_publish_timing_observer(
    std::shared_ptr<VideoTimingObserver> observer) {
  transformer_->set_observer(true, std::move(observer));
}
void PacketTrailerHandler::clear_publish_timing_observer() {
  transformer_->set_observer(true, nullptr);
}
void PacketTrailerHandler::set_subscribe_timing_observer(
    std::shared_ptr<VideoTimingObserver> observer) {
  transformer_->set_observer(false, std::move(observer));
}
void PacketTrailerHandler::clear_subscribe_timing_observer() {
  transformer_->set_observer(false, nullptr);
}
void PacketTrailerHandler::report_subscribe_timing(uint32_t phase, uint64_t user_timestamp,
                                                   uint32_t frame_id) {
  transformer_->report(false, phase, user_timestamp, frame_id);
}

void PacketTrailerHandler::store_frame_metadata(int64_t capture_time_us, uint64_t user_timestamp,
                                                uint32_t frame_id,
                                                std::span<const uint8_t> user_data) {
  transformer_->store_frame_metadata(capture_time_us, user_timestamp, frame_id, user_data);
}

void PacketTrailerHandler::report_publish_timing(uint32_t phase, uint64_t user_timestamp,
                                                 uint32_t frame_id) {
  transformer_->report(true, phase, user_timestamp, frame_id);
}

std::shared_ptr<PacketTrailerHandler> new_packet_trailer_for_sender(
    std::shared_ptr<RtcRuntime> runtime, const RtpSender& sender) {
  // The local reference keeps the transformer alive until the handler has been built from the raw
  // pointer.
  auto transformer = rtc::make_ref_counted<PacketTrailerTransformer>(TrailerDirection::Send);
  sender.native()->SetEncoderToPacketizerFrameTransformer(transformer);
  return std::make_shared<PacketTrailerHandler>(std::move(runtime), transformer.get());
}

std::shared_ptr<PacketTrailerHandler> new_packet_trailer_for_receiver(
    std::shared_ptr<RtcRuntime> runtime, const RtpReceiver& receiver) {
  auto transformer = rtc::make_ref_counted<PacketTrailerTransformer>(TrailerDirection::Receive);
  receiver.native()->SetDepacketizerToDecoderFrameTransformer(transformer);
  return std::make_shared<PacketTrailerHandler>(std::move(runtime), transformer.get());
}

}  // namespace brenthal
