// Bridge-internal: encryption of data packets with a participant's keys (AES-GCM, a fresh IV
// per packet). Failures are sentences for the caller to wrap. Thread-safe.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "brenthal/src/crypto/frame_cryptor_transformer.h"
#include "brenthal/src/crypto/frame_key_provider.h"

namespace brenthal::crypto {

struct SealedPacket {
  std::vector<uint8_t> data;  // ciphertext and tag
  std::vector<uint8_t> iv;
  uint8_t key_index = 0;
};

class DataPacketCipher {
 public:
  DataPacketCipher(CryptorAlgorithm algorithm, std::shared_ptr<FrameKeyProvider> keys)
      : algorithm_(algorithm), keys_(std::move(keys)) {}

  [[nodiscard]] std::expected<SealedPacket, std::string> encrypt(
      const std::string& participant_id, uint32_t key_index, std::span<const uint8_t> data) const;
  [[nodiscard]] std::expected<std::vector<uint8_t>, std::string> decrypt(
      const std::string& participant_id, const SealedPacket& packet) const;

 private:
  const CryptorAlgorithm algorithm_;
  const std::shared_ptr<FrameKeyProvider> keys_;
};

}  // namespace brenthal::crypto
