/*
 * Puts an encrypting or decrypting transformer into the frame slot of one RTP sender or receiver
 * and controls it from there. The constructor builds and installs the transformer, and the switch
 * and the observer act on that same object later. Attaching a packet trailer swaps the slot's
 * content for a chain around it. The two factory functions at the end decide the direction by
 * passing either a sender or a receiver.
 */
#include "brenthal/src/crypto/frame_cryptor.h"

#include "api/make_ref_counted.h"
#include "api/rtp_receiver_interface.h"
#include "api/rtp_sender_interface.h"
#include "brenthal/src/crypto/chained_frame_transformer.h"
#include "brenthal/src/crypto/frame_cryptor_transformer.h"
#include "brenthal/src/crypto/native_frame_cryptor_observer.h"
#include "brenthal/src/crypto/packet_trailer.h"
#include "brenthal/src/crypto/packet_trailer_transformer.h"
#include "brenthal/src/rtp/rtp_sender.h"
#include "brenthal/src/rtp/rtp_transceiver.h"

namespace brenthal {
namespace {

// Audio only for the exact kind "audio"; anything else, a missing track included, is video.
crypto::CryptorMediaType media_type_of(const webrtc::MediaStreamTrackInterface* track) {
  return track != nullptr && track->kind() == "audio" ? crypto::CryptorMediaType::Audio
                                                      : crypto::CryptorMediaType::Video;
}

}  // namespace

crypto::CryptorAlgorithm to_frame_cryptor_algorithm(uint32_t algorithm) {
  return algorithm == 1 ? crypto::CryptorAlgorithm::AesCbc : crypto::CryptorAlgorithm::AesGcm;
}

// The media type is read from the track once, here, so a track set later does not change it. If
// both pointers were given, the sender would decide the media type, direction and slot.
FrameCryptor::FrameCryptor(std::shared_ptr<RtcRuntime> runtime, std::string participant_id,
                           uint32_t algorithm,
                           std::shared_ptr<crypto::FrameKeyProvider> key_provider,
                           webrtc::RtpSenderInterface* sender,
                           webrtc::RtpReceiverInterface* receiver)
    : runtime_(std::move(runtime)),
      participant_id_(std::move(participant_id)),
      media_type_(sender ? media_type_of(sender->track().get())
                         : media_type_of(receiver ? receiver->track().get() : nullptr)),
      key_provider_(std::move(key_provider)),
      sender_(sender),
      receiver_(receiver) {
  // Uses the members, not the parameters, for the id and key provider, because the parameters have
  // already been moved from.
  auto transformer = rtc::make_ref_counted<crypto::FrameCryptorTransformer>(
      participant_id_, media_type_, to_frame_cryptor_algorithm(algorithm), key_provider_,
      sender ? crypto::FrameCryptorTransformer::Direction::Send
             : crypto::FrameCryptorTransformer::Direction::Receive);
  transformer_ = NativeRef<crypto::FrameCryptorTransformer>(transformer.get());
  if (sender_) {
    sender_->SetEncoderToPacketizerFrameTransformer(transformer);
  } else if (receiver_) {
    receiver_->SetDepacketizerToDecoderFrameTransformer(transformer);
  }
  transformer_->set_enabled(false);
}

// The native observer was given `this`, and the transformer is not taken out of its slot here, so
// it may outlive the cryptor. It therefore has to be told to drop the observer.
FrameCryptor::~FrameCryptor() {
  std::lock_guard lock(mutex_);
  if (observer_) {
    observer_.reset();
    transformer_->unregister_observer();
  }
}

void FrameCryptor::set_enabled(bool enabled) {
  std::lock_guard lock(mutex_);
  transformer_->set_enabled(enabled);
}

bool FrameCryptor::enabled() const {
  std::lock_guard lock(mutex_);
  return transformer_->enabled();
}

void FrameCryptor::register_observer(std::unique_ptr<RtcFrameCryptorObserverWrapper> observer) {
  std::lock_guard lock(mutex_);
  // The native observer takes ownership of the caller's observer; this object and the transformer
  // each get a reference to it.
  auto native = rtc::make_ref_counted<NativeFrameCryptorObserver>(std::move(observer), this);
  observer_ = NativeRef<NativeFrameCryptorObserver>(native.get());
  transformer_->register_observer(native);
}

void FrameCryptor::attach_packet_trailer(const std::shared_ptr<PacketTrailerHandler>& handler) {
  if (!handler || handler->transformer() == nullptr) return;
  // Without a sender or receiver there is no slot to install a chain in.
  if (!sender_ && !receiver_) return;
  // The chain wraps the transformer already in use, so its enabled state, keys and observer carry
  // over.
  const rtc::scoped_refptr<webrtc::FrameTransformerInterface> encryption(transformer_.get());
  const rtc::scoped_refptr<webrtc::FrameTransformerInterface> trailer(handler->transformer());
  auto chain = chain_with_packet_trailer(encryption, trailer, sender_ ? true : false);
  chain_ = NativeRef<ChainedFrameTransformer>(chain.get());
  if (sender_) {
    // Takes the same slot the constructor filled, so frames now enter through the chain.
    sender_->SetEncoderToPacketizerFrameTransformer(chain);
  } else {
    receiver_->SetDepacketizerToDecoderFrameTransformer(chain);
  }
}

std::shared_ptr<FrameCryptor> new_frame_cryptor_for_rtp_sender(
    std::shared_ptr<RtcRuntime> runtime, std::string participant_id, uint32_t algorithm,
    std::shared_ptr<crypto::FrameKeyProvider> key_provider, const RtpSender& sender) {
  // The null receiver makes this cryptor a sending one.
  return std::make_shared<FrameCryptor>(std::move(runtime), std::move(participant_id), algorithm,
                                        std::move(key_provider), sender.native(), nullptr);
}

std::shared_ptr<FrameCryptor> new_frame_cryptor_for_rtp_receiver(
    std::shared_ptr<RtcRuntime> runtime, std::string participant_id, uint32_t algorithm,
    std::shared_ptr<crypto::FrameKeyProvider> key_provider, const RtpReceiver& receiver) {
  return std::make_shared<FrameCryptor>(std::move(runtime), std::move(participant_id), algorithm,
                                        std::move(key_provider), nullptr, receiver.native());
}

}  // namespace brenthal
