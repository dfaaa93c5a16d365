// Bridge-internal: AES-GCM sealing and opening of one message (OpenSSL's EVP), with a 12-byte IV
// and a 16-byte tag appended to the ciphertext. The key is 16 bytes (AES-128) or 32 (AES-256).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace brenthal::crypto {

inline constexpr std::size_t kGcmIvSize = 12;
inline constexpr std::size_t kGcmTagSize = 16;

// A fresh random IV; nothing when the system's random source fails.
[[nodiscard]] std::optional<std::vector<uint8_t>> random_gcm_iv();

// Ciphertext followed by the tag; nothing for a key or IV of the wrong size.
[[nodiscard]] std::optional<std::vector<uint8_t>> gcm_seal(std::span<const uint8_t> key,
                                                           std::span<const uint8_t> iv,
                                                           std::span<const uint8_t> aad,
                                                           std::span<const uint8_t> plaintext);
// The plaintext; nothing when the tag does not match (wrong key, IV, AAD or altered bytes).
[[nodiscard]] std::optional<std::vector<uint8_t>> gcm_open(std::span<const uint8_t> key,
                                                           std::span<const uint8_t> iv,
                                                           std::span<const uint8_t> aad,
                                                           std::span<const uint8_t> sealed);

}  // namespace brenthal::crypto
