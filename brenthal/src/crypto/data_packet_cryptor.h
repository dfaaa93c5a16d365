// End-to-end encryption of data packets: a participant's packet is encrypted with one of the
// keys of its key ring, and decrypted by the others with the same ring.
//
//   auto cryptor = new_data_packet_cryptor(0, key_provider);
//   auto packet = cryptor->encrypt("alice", 0, bytes);   // or "Failed to encrypt data packet: …"
//   auto plain = cryptor->decrypt("alice", *packet);
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace brenthal {

namespace crypto {
class DataPacketCipher;
class FrameKeyProvider;
}  // namespace crypto

struct EncryptedPacket {
  std::vector<uint8_t> data;  // the ciphertext
  std::vector<uint8_t> iv;    // chosen for this packet
  uint8_t key_index = 0;
  friend bool operator==(const EncryptedPacket&, const EncryptedPacket&) = default;
};

class DataPacketCryptor {
 public:
  explicit DataPacketCryptor(std::shared_ptr<const crypto::DataPacketCipher> cipher);

  [[nodiscard]] std::expected<EncryptedPacket, std::string> encrypt(
      const std::string& participant_id, uint32_t key_index, std::span<const uint8_t> data) const;
  [[nodiscard]] std::expected<std::vector<uint8_t>, std::string> decrypt(
      const std::string& participant_id, const EncryptedPacket& packet) const;

 private:
  const std::shared_ptr<const crypto::DataPacketCipher> cipher_;
};

[[nodiscard]] std::shared_ptr<DataPacketCryptor> new_data_packet_cryptor(
    uint32_t algorithm, std::shared_ptr<crypto::FrameKeyProvider> key_provider);

}  // namespace brenthal
