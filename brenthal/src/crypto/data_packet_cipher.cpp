/*
 * Encrypts and decrypts packets by looking up the participant's key and passing it to the AES-GCM
 * functions. Both directions refuse another algorithm first, then share key_for(), and turn each
 * empty result into a sentence. The IV and key index travel in the SealedPacket, since decrypt()
 * needs both.
 */
#include "brenthal/src/crypto/data_packet_cipher.h"

#include "brenthal/src/crypto/aes_gcm.h"

namespace brenthal::crypto {
namespace {

std::expected<std::vector<uint8_t>, std::string> key_for(const FrameKeyProvider& keys,
                                                         const std::string& participant_id,
                                                         uint32_t key_index) {
  // Checked before the lookup, so that an index out of range and a missing key give different
  // errors.
  if (key_index > FrameKeyProvider::kMaxKeyIndex) {
    return std::unexpected("key index " + std::to_string(key_index) + " is out of range");
  }
  auto key = keys.key(participant_id, key_index);
  if (!key) return std::unexpected("no key at index " + std::to_string(key_index));
  return std::move(*key);
}

}  // namespace

std::expected<SealedPacket, std::string> DataPacketCipher::encrypt(
    const std::string& participant_id, uint32_t key_index, std::span<const uint8_t> data) const {
  if (algorithm_ != CryptorAlgorithm::AesGcm) return std::unexpected("unsupported algorithm");
  auto key = key_for(*keys_, participant_id, key_index);
  if (!key) return std::unexpected(key.error());
  auto iv = random_gcm_iv();
  if (!iv) return std::unexpected("no random IV");
  // No additional data goes in, and decrypt() must pass none either, or the tags would differ.
  auto sealed = gcm_seal(*key, *iv, {}, data);
  if (!sealed) return std::unexpected("the cipher refused the key");
  return SealedPacket{std::move(*sealed), std::move(*iv), static_cast<uint8_t>(key_index)};
}

std::expected<std::vector<uint8_t>, std::string> DataPacketCipher::decrypt(
    const std::string& participant_id, const SealedPacket& packet) const {
  if (algorithm_ != CryptorAlgorithm::AesGcm) return std::unexpected("unsupported algorithm");
  auto key = key_for(*keys_, participant_id, packet.key_index);
  if (!key) return std::unexpected(key.error());
  if (packet.iv.size() != kGcmIvSize) return std::unexpected("the IV is not 12 bytes");
  auto opened = gcm_open(*key, packet.iv, {}, packet.data);
  // Also reached when the data is shorter than a tag or the key has a wrong size.
  if (!opened) return std::unexpected("the packet does not match its key");
  return std::move(*opened);
}

}  // namespace brenthal::crypto
