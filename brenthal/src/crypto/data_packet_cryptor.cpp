/*
 * Wraps the internal packet cipher for callers, converting between EncryptedPacket and the
 * cipher's SealedPacket and prefixing its errors with the operation that failed. The cryptor holds
 * just a shared pointer to a const cipher, so calls change nothing in it.
 */
#include "brenthal/src/crypto/data_packet_cryptor.h"

#include "brenthal/src/crypto/data_packet_cipher.h"
#include "brenthal/src/crypto/frame_cryptor.h"

namespace brenthal {

DataPacketCryptor::DataPacketCryptor(std::shared_ptr<const crypto::DataPacketCipher> cipher)
    : cipher_(std::move(cipher)) {}

std::expected<EncryptedPacket, std::string> DataPacketCryptor::encrypt(
    const std::string& participant_id, uint32_t key_index, std::span<const uint8_t> data) const {
  const std::vector<uint8_t> copy(data.begin(), data.end());
  auto sealed = cipher_->encrypt(participant_id, key_index, copy);
  if (!sealed) return std::unexpected("Failed to encrypt data packet: " + sealed.error());
  return EncryptedPacket{std::move(sealed->data), std::move(sealed->iv), sealed->key_index};
}

std::expected<std::vector<uint8_t>, std::string> DataPacketCryptor::decrypt(
    const std::string& participant_id, const EncryptedPacket& packet) const {
  // The braces build a SealedPacket from copies, which leaves the caller's packet unchanged.
  auto opened = cipher_->decrypt(participant_id, {packet.data, packet.iv, packet.key_index});
  if (!opened) return std::unexpected("Failed to decrypt data packet: " + opened.error());
  return std::move(*opened);
}

std::shared_ptr<DataPacketCryptor> new_data_packet_cryptor(
    uint32_t algorithm, std::shared_ptr<crypto::FrameKeyProvider> key_provider) {
  // Creation does not reject an algorithm: with 1 (AES-CBC) a cryptor is still returned, and each
  // encrypt or decrypt then fails with "unsupported algorithm".
  return std::make_shared<DataPacketCryptor>(std::make_shared<const crypto::DataPacketCipher>(
      to_frame_cryptor_algorithm(algorithm), std::move(key_provider)));
}

}  // namespace brenthal
