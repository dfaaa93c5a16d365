/*
 * Turns encoded frames into encrypted ones, or back, and hands each result to the callback
 * registered for its SSRC. Transform picks encrypt or decrypt by direction; both fetch the
 * participant's key anew for each frame, build the new bytes in a separate buffer and record the
 * outcome through set_state. When either fails, the frame keeps its old data and goes no further.
 * The switch starts off, so set_enabled(true) must come before anything is encrypted or decrypted.
 */
#include "brenthal/src/crypto/frame_cryptor_transformer.h"

#include <algorithm>
#include <vector>

#include "brenthal/src/crypto/aes_gcm.h"

namespace brenthal::crypto {
namespace {

constexpr std::size_t kTrailerSize = kGcmIvSize + 2;  // IV, its length, the key index

}  // namespace

FrameCryptorTransformer::FrameCryptorTransformer(std::string participant_id,
                                                 CryptorMediaType media_type,
                                                 CryptorAlgorithm algorithm,
                                                 std::shared_ptr<FrameKeyProvider> keys,
                                                 Direction direction)
    : participant_id_(std::move(participant_id)),
      media_type_(media_type),
      algorithm_(algorithm),
      keys_(std::move(keys)),
      direction_(direction) {}

void FrameCryptorTransformer::register_observer(
    rtc::scoped_refptr<FrameCryptionObserver> observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

void FrameCryptorTransformer::unregister_observer() {
  std::lock_guard lock(mutex_);
  observer_ = nullptr;
}

FrameCryptionState FrameCryptorTransformer::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

// Reports changes only: a run of frames that lack a key gives one MissingKey call, not one per
// frame.
void FrameCryptorTransformer::set_state(FrameCryptionState state) {
  rtc::scoped_refptr<FrameCryptionObserver> observer;
  {
    std::lock_guard lock(mutex_);
    if (state_ == state) return;
    state_ = state;
    observer = observer_;
  }
  // Called after the lock is released, so an observer may call state() or unregister itself
  // without deadlocking on mutex_. The local reference keeps it alive, and it may still get this
  // call just after being unregistered.
  if (observer) observer->on_frame_cryption_state_change(participant_id_, state);
}

std::size_t FrameCryptorTransformer::clear_prefix(
    const webrtc::TransformableFrameInterface& frame) const {
  if (media_type_ == CryptorMediaType::Audio) return 1;
  const auto* video = dynamic_cast<const webrtc::TransformableVideoFrameInterface*>(&frame);
  return video != nullptr && video->IsKeyFrame() ? 10 : 3;
}

bool FrameCryptorTransformer::encrypt(webrtc::TransformableFrameInterface& frame) {
  const auto data = frame.GetData();
  // Read once, so the key used here and the index written at the end of the frame agree even if
  // set_key_index runs meanwhile.
  const uint8_t index = key_index_.load();
  const auto key = keys_->key(participant_id_, index);
  if (!key) {
    set_state(FrameCryptionState::MissingKey);
    return false;
  }
  // A frame shorter than its clear prefix stays wholly in the clear; rest is then empty.
  const std::size_t prefix = std::min(clear_prefix(frame), data.size());
  const std::span<const uint8_t> clear(data.data(), prefix);
  const std::span<const uint8_t> rest(data.data() + prefix, data.size() - prefix);
  // A fresh IV for each frame: GCM loses its protection when an IV repeats under the same key.
  auto iv = random_gcm_iv();
  std::optional<std::vector<uint8_t>> sealed;
  if (iv && algorithm_ == CryptorAlgorithm::AesGcm) sealed = gcm_seal(*key, *iv, clear, rest);
  if (!sealed) {
    set_state(FrameCryptionState::EncryptionFailed);
    return false;
  }
  std::vector<uint8_t> out(clear.begin(), clear.end());
  out.insert(out.end(), sealed->begin(), sealed->end());
  out.insert(out.end(), iv->begin(), iv->end());
  out.push_back(static_cast<uint8_t>(iv->size()));
  out.push_back(index);
  frame.SetData(out);
  set_state(FrameCryptionState::Ok);
  return true;
}

bool FrameCryptorTransformer::decrypt(webrtc::TransformableFrameInterface& frame) {
  const auto data = frame.GetData();
  const std::size_t prefix = clear_prefix(frame);
  // This check must come first, as it keeps the subtractions and indexing below inside the frame.
  if (data.size() < prefix + kGcmTagSize + kTrailerSize || data[data.size() - 2] != kGcmIvSize) {
    set_state(FrameCryptionState::DecryptionFailed);
    return false;
  }
  const uint8_t index = data[data.size() - 1];
  const auto key = keys_->key(participant_id_, index);
  if (!key) {
    set_state(FrameCryptionState::MissingKey);
    return false;
  }
  // With a 12-byte IV, a 100-byte audio frame splits into clear byte 0, sealed bytes 1 to 85, IV
  // 86 to 97, IV length at 98 and key index at 99.
  const std::size_t iv_at = data.size() - kTrailerSize;
  const std::span<const uint8_t> clear(data.data(), prefix);
  const std::span<const uint8_t> iv(data.data() + iv_at, kGcmIvSize);
  const std::span<const uint8_t> sealed(data.data() + prefix, iv_at - prefix);
  std::optional<std::vector<uint8_t>> opened;
  if (algorithm_ == CryptorAlgorithm::AesGcm) opened = gcm_open(*key, iv, clear, sealed);
  if (!opened) {
    set_state(FrameCryptionState::DecryptionFailed);
    return false;
  }
  std::vector<uint8_t> out(clear.begin(), clear.end());
  out.insert(out.end(), opened->begin(), opened->end());
  frame.SetData(out);
  set_state(FrameCryptionState::Ok);
  return true;
}

void FrameCryptorTransformer::Transform(
    std::unique_ptr<webrtc::TransformableFrameInterface> frame) {
  // Read before the frame is moved into the callback.
  const uint32_t ssrc = frame->GetSsrc();
  if (enabled_.load() && !frame->GetData().empty()) {
    const bool done = direction_ == Direction::Send ? encrypt(*frame) : decrypt(*frame);
    // A frame that cannot be sent encrypted is not sent; one that cannot be read is dropped.
    if (!done) return;
  }
  if (auto callback = callback_for(ssrc)) callback->OnTransformedFrame(std::move(frame));
}

}  // namespace brenthal::crypto
